#pragma once
// libmosquitto, loaded when MQTT is first used rather than with the program:
// it links OpenSSL, and every command would otherwise start by mapping it.
// LazyMosquitto.cpp defines the mosquitto_* functions the client calls,
// each forwarding to the library opened here.
//
// Safe from any thread; the library is opened and initialised once and kept
// until the end.

#include "core/Result.h"

namespace nephelon {

// Success once the library and every function the client calls are there;
// otherwise why not, the same answer every time.
[[nodiscard]] Status openMosquitto();

}  // namespace nephelon

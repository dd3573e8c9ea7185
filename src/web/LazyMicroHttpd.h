#pragma once
// libmicrohttpd, loaded when a server of the web page first starts rather
// than with the program: it links GnuTLS, and every command would otherwise
// start by mapping both. LazyMicroHttpd.cpp defines the MHD_* functions the
// server calls, each forwarding to the library opened here.
//
// Safe from any thread; the library is opened once and kept until the end.

#include "core/Result.h"

namespace nephelon {

// Success once the library and every function the server calls are there;
// otherwise why not, the same answer every time.
[[nodiscard]] Status openMicroHttpd();

}  // namespace nephelon

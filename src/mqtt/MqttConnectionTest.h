#pragma once
// The preferences' Test button and `nephelon mqtt test`: connects to the
// broker of mqtt, publishes a test message on PREFIX/test (QoS 1) and says
// whether the broker took it, or why not (login refused, cannot be
// reached, TLS failure, no answer in time).
//
// Blocks its caller for at most timeoutMs; safe from any thread, as it
// needs no event loop.

#include "core/Result.h"
#include "prefs/Settings.h"

#include <QString>

namespace nephelon {

// What the test says on success: the broker and the topic.
[[nodiscard]] Result<QString> testMqttConnection(const MqttSettings& mqtt, int timeoutMs);

}  // namespace nephelon

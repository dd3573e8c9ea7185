#pragma once
// nephelon mqtt test: connects to the broker of [Mqtt], publishes a test
// message and says whether it was taken (exit 0) or why not (exit 1). And
// the publisher a run starts when [Mqtt] is on, and the preferences' test
// alarm through it.

#include "core/Result.h"

#include <functional>
#include <memory>

namespace nephelon {

struct AlarmEvent;
class Arguments;
class Main;
class MqttPublisher;
class RunContext;

[[nodiscard]] int mqttTestCommand(RunContext& context, const Arguments& args);

// For --headless, --once and the window: the publisher [Mqtt] asks for,
// told of main's readings and watching its sources' files; none when it is
// off or cannot start (reported). main outlives it.
[[nodiscard]] std::unique_ptr<MqttPublisher> startMqttOfSettings(RunContext& context, Main& main);

// The test alarm through the run's publisher: raised and at once cleared,
// so that the broker keeps no test alarm as on. answer is told from the
// event loop once the broker has taken those messages, or that it has not
// within timeoutMs. The publisher outlives the wait.
void tellTestAlarmOverMqtt(MqttPublisher& publisher, const AlarmEvent& test, std::function<void(const Status&)> answer,
                           int timeoutMs);

}  // namespace nephelon

#pragma once
// nephelon mqtt test: connects to the broker of [Mqtt], publishes a test
// message and says whether it was taken (exit 0) or why not (exit 1). And
// the publisher a run starts when [Mqtt] is on.

#include <memory>

namespace nephelon {

class Arguments;
class Main;
class MqttPublisher;
class RunContext;

[[nodiscard]] int mqttTestCommand(RunContext& context, const Arguments& args);

// For --headless, --once and the window: the publisher [Mqtt] asks for,
// told of main's readings and watching its sources' files; none when it is
// off or cannot start (reported). main outlives it.
[[nodiscard]] std::unique_ptr<MqttPublisher> startMqttOfSettings(RunContext& context, Main& main);

}  // namespace nephelon

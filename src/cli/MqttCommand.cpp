#include "cli/MqttCommand.h"

#include "alarm/AlarmState.h"

#include "app/Main.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "mqtt/MqttConnectionTest.h"
#include "mqtt/MqttPublisher.h"

namespace nephelon {

namespace {

constexpr int kTestTimeoutMs = 10 * 1000;

}  // namespace

int mqttTestCommand(RunContext& context, const Arguments&) {
  if (!context.loadSettings()) return kExitFailure;
  const Result<QString> tested = testMqttConnection(context.settings().mqtt(), kTestTimeoutMs);
  if (!tested) {
    printLine(stderr, QStringLiteral("nephelon mqtt test: ") + tested.error());
    return kExitFailure;
  }
  printLine(stdout, tested.value());
  return kExitSuccess;
}

std::unique_ptr<MqttPublisher> startMqttOfSettings(RunContext& context, Main& main) {
  if (!context.settings().mqtt().enabled) return nullptr;
  auto publisher = std::make_unique<MqttPublisher>(context.env(), context.settings());
  // What is on already, so the retained alarms topic agrees across --once runs.
  auto raised = readRaisedAlarms(alarmStatePath(context.store().fileName()));
  if (raised) publisher->setRaisedAlarms(raised.value());
  if (!publisher->start(main.sources())) return nullptr;
  main.addReadingObserver(*publisher);
  return publisher;
}

}  // namespace nephelon

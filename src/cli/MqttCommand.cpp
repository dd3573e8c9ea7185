#include "cli/MqttCommand.h"

#include "alarm/AlarmState.h"

#include "app/Main.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "mqtt/MqttConnectionTest.h"
#include "mqtt/MqttPublisher.h"

#include <QElapsedTimer>
#include <QTimer>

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

void tellTestAlarmOverMqtt(MqttPublisher& publisher, const AlarmEvent& test, std::function<void(const Status&)> answer,
                           int timeoutMs) {
  // The raise and the clear, each followed by the source's alarms: four
  // messages of QoS 1. Readings published meanwhile may count too, but only
  // while the broker takes messages, which is what is asked.
  constexpr int kMessages = 4;
  const int before = publisher.acknowledged();
  publisher.alarmChanged(test);
  AlarmEvent cleared = test;
  cleared.on = false;
  publisher.alarmChanged(cleared);
  auto* poll = new QTimer(&publisher);
  poll->setInterval(100);
  QElapsedTimer waited;
  waited.start();
  QObject::connect(poll, &QTimer::timeout, &publisher, [&publisher, poll, waited, before, timeoutMs, answer] {
    const bool taken = publisher.acknowledged() >= before + kMessages;
    if (!taken && !waited.hasExpired(timeoutMs)) return;
    poll->stop();
    poll->deleteLater();
    if (taken) {
      answer(success());
    } else {
      answer(Error(ErrorKind::Peer,
                   QStringLiteral("the broker did not take it within %1 s; it is sent once the broker is reached")
                       .arg(timeoutMs / 1000)));
    }
  });
  poll->start();
}

}  // namespace nephelon

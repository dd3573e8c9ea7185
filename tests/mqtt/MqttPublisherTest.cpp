// The publisher against a real broker (Debian's mosquitto on a loopback
// port of the test's own), in the process: the status with its discovery,
// each logged reading on the state topic, retained, and each rewrite of a
// current-data file on the current topic at most once every 10 s; each
// alarm raised or cleared, and a source's alarms that are on, retained.
#include "mqtt/MqttPublisher.h"

#include "cli/MqttCommand.h"
#include "mqtt/MqttBroker.h"
#include "mqtt/MqttSubscriber.h"
#include "support/StationFile.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::MqttBroker;
using testing::MqttSubscriber;

QByteArray stationFile(const char* temperature) {
  return testing::wholeSectionedFile(QByteArray("[outdoor_temperature]\r\ndeg_C =  ") + temperature + "\"\r\n");
}

// Runs this thread's events until done() or milliseconds pass.
bool spin(const std::function<bool()>& done, int milliseconds = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return done();
}

double temperatureOut(const QByteArray& payload) {
  return QJsonDocument::fromJson(payload).object().value(QStringLiteral("Temperature Out")).toDouble();
}

TEST(MqttPublisher, PublishesStatusDiscoveryStatesAndRewritesOfTheFile) {
  // The client's news comes queued to this thread's event loop.
  int argc = 1;
  char name[] = "mqtt_publisher_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  testing::TestEnv t;
  MqttBroker broker(t.dir.path());
  ASSERT_TRUE(broker.start()) << broker.log().toStdString();
  MqttSubscriber watcher;
  ASSERT_TRUE(watcher.follow(broker.port()));

  Source source;
  source.sourceID = 3;
  source.sourceName = QStringLiteral("Roof/North #1 + Shed");
  source.sourceFileName = t.writeFile(QStringLiteral("currdat.lst"), stationFile("10.0"));
  source.enabled = true;
  SourceCollection sources;
  sources.add(QStringLiteral("3"), source);
  Settings settings;
  settings.mqtt().enabled = true;
  settings.mqtt().host = QStringLiteral("127.0.0.1");
  settings.mqtt().port = broker.port();

  MqttPublisher publisher(t.env, settings);
  ASSERT_TRUE(publisher.start(sources));
  std::optional<testing::ReceivedMessage> online;
  ASSERT_TRUE(spin([&] { return (online = watcher.waitFor("nephelon/status", 0)).has_value(); }));
  EXPECT_EQ(online->payload, "online");
  const auto config = watcher.waitFor("homeassistant/sensor/nephelon_roof_north_1_shed_rain_total/config", 5000);
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(QJsonDocument::fromJson(config->payload).object().value(QStringLiteral("state_topic")).toString(),
            QStringLiteral("nephelon/roof_north_1_shed/state"));

  Reading reading;
  reading.readDate = testing::at(2026, 12, 18, 12, 0);
  reading.temperatureOut = -3.2;
  publisher.readingLogged(source, reading);
  std::optional<testing::ReceivedMessage> state;
  spin([&] { return (state = watcher.waitFor("nephelon/roof_north_1_shed/state", 0)).has_value(); });
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->payload, readingPayload(reading));

  // A rewrite is published at the next look; another within 10 s waits
  // for the pause to be over, and is published then.
  t.writeFile(QStringLiteral("currdat.lst"), stationFile("-4.5"));
  publisher.pollFiles();
  std::size_t first = 0;
  const auto current = watcher.waitFor("nephelon/roof_north_1_shed/current", 5000, 0, &first);
  ASSERT_TRUE(current.has_value());
  EXPECT_DOUBLE_EQ(temperatureOut(current->payload), -4.5);
  t.writeFile(QStringLiteral("currdat.lst"), stationFile("-14"));
  t.clock.advanceSeconds(9);
  publisher.pollFiles();
  EXPECT_FALSE(watcher.waitFor("nephelon/roof_north_1_shed/current", 1000, first + 1).has_value());
  t.clock.advanceSeconds(1);
  publisher.pollFiles();
  const auto later = watcher.waitFor("nephelon/roof_north_1_shed/current", 5000, first + 1);
  ASSERT_TRUE(later.has_value());
  EXPECT_DOUBLE_EQ(temperatureOut(later->payload), -14);

  // Whoever subscribes later gets the status, the configs and the state
  // kept by the broker, and no current.
  MqttSubscriber late;
  ASSERT_TRUE(late.follow(broker.port()));
  const auto kept = late.waitFor("nephelon/roof_north_1_shed/state", 5000);
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->retained);
  EXPECT_EQ(kept->payload, readingPayload(reading));
  // Retained messages come in no set order: all twelve configs, waited for.
  const auto countConfigs = [&] {
    int configs = 0;
    for (const auto& m : late.received()) {
      EXPECT_NE(m.topic, "nephelon/roof_north_1_shed/current");
      if (m.topic.startsWith("homeassistant/sensor/nephelon_roof_north_1_shed_") && m.topic.endsWith("/config")) {
        EXPECT_TRUE(m.retained);
        ++configs;
      }
    }
    return configs;
  };
  QElapsedTimer waited;
  waited.start();
  int configs = countConfigs();
  while (configs < 12 && waited.elapsed() < 5000) {
    QThread::msleep(20);
    configs = countConfigs();
  }
  EXPECT_EQ(configs, 12);

  // A clean stop says offline, and no error was reported on the way.
  publisher.finish(5000);
  std::size_t at = 0;
  ASSERT_TRUE(watcher.waitFor("nephelon/status", 0, 0, &at).has_value());
  const auto offline = watcher.waitFor("nephelon/status", 5000, at + 1);
  ASSERT_TRUE(offline.has_value());
  EXPECT_EQ(offline->payload, "offline");
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
}

QJsonObject objectOf(const std::optional<testing::ReceivedMessage>& message) {
  return message ? QJsonDocument::fromJson(message->payload).object() : QJsonObject();
}

// The rules of the alarms on, as published on the alarms topic.
std::vector<int> raisedRules(const QJsonObject& alarms) {
  std::vector<int> rules;
  for (const QJsonValue& a : alarms.value(QStringLiteral("raised")).toArray()) {
    rules.push_back(a.toObject().value(QStringLiteral("rule")).toInt());
  }
  return rules;
}

TEST(MqttPublisher, PublishesEachAlarmAndKeepsTheSourcesAlarmsThatAreOn) {
  int argc = 1;
  char name[] = "mqtt_publisher_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  testing::TestEnv t;
  MqttBroker broker(t.dir.path());
  ASSERT_TRUE(broker.start()) << broker.log().toStdString();
  MqttSubscriber watcher;
  ASSERT_TRUE(watcher.follow(broker.port()));

  Source source;
  source.sourceID = 4;
  source.sourceName = QStringLiteral("Back Garden");
  source.sourceFileName = t.writeFile(QStringLiteral("currdat.lst"), stationFile("10.0"));
  source.enabled = true;
  SourceCollection sources;
  sources.add(QStringLiteral("4"), source);
  Settings settings;
  settings.mqtt().host = QStringLiteral("127.0.0.1");
  settings.mqtt().port = broker.port();

  const auto alarm = [](int rule, bool on, std::optional<double> value) {
    return AlarmEvent{rule,
                      QStringLiteral("Back Garden"),
                      rule == 0 ? QStringLiteral("station silent") : QStringLiteral("Windspeed above 30"),
                      on,
                      value,
                      QStringLiteral("2026-12-18T12:00:00")};
  };
  // A silent station raised by an earlier run is on from the first connection.
  MqttPublisher publisher(t.env, settings);
  publisher.setRaisedAlarms({alarm(0, true, std::nullopt)});
  ASSERT_TRUE(publisher.start(sources));
  std::size_t at = 0;
  std::optional<testing::ReceivedMessage> first;
  ASSERT_TRUE(spin([&] { return (first = watcher.waitFor("nephelon/back_garden/alarms", 0, 0, &at)).has_value(); }));
  EXPECT_EQ(objectOf(first).value(u"state").toString(), u"on");
  EXPECT_EQ(raisedRules(objectOf(first)), std::vector<int>{0});
  const QJsonObject config =
      objectOf(watcher.waitFor("homeassistant/binary_sensor/nephelon_back_garden_alarm/config", 5000));
  EXPECT_EQ(config.value(u"state_topic").toString(), u"nephelon/back_garden/alarms");
  EXPECT_EQ(config.value(u"device_class").toString(), u"problem");
  EXPECT_EQ(config.value(u"device").toObject().value(u"identifiers").toArray(),
            QJsonArray{QStringLiteral("nephelon_back_garden")});

  // Each change is told once on the alarm topic; the source stays on until
  // its last alarm clears.
  struct Step {
    AlarmEvent event;
    const char* state;
    std::vector<int> raised;
  };
  const Step steps[] = {
      {alarm(1, true, 31.5), "on", {0, 1}},
      {alarm(0, false, std::nullopt), "on", {1}},
      {alarm(1, false, 29.0), "off", {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.event.rule);
    publisher.alarmChanged(step.event);
    std::optional<testing::ReceivedMessage> told;
    ASSERT_TRUE(spin([&] { return (told = watcher.waitFor("nephelon/back_garden/alarm", 0, at + 1)).has_value(); }));
    EXPECT_FALSE(told->retained);
    EXPECT_EQ(alarmFromJson(objectOf(told)), step.event);
    std::optional<testing::ReceivedMessage> alarms;
    std::size_t next = 0;
    ASSERT_TRUE(
        spin([&] { return (alarms = watcher.waitFor("nephelon/back_garden/alarms", 0, at + 1, &next)).has_value(); }));
    at = next;
    EXPECT_EQ(objectOf(alarms).value(u"state").toString(), QLatin1String(step.state));
    EXPECT_EQ(raisedRules(objectOf(alarms)), step.raised);
  }

  // Whoever subscribes later learns that none is on, and no old raise.
  MqttSubscriber late;
  ASSERT_TRUE(late.follow(broker.port()));
  const auto kept = late.waitFor("nephelon/back_garden/alarms", 5000);
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->retained);
  EXPECT_EQ(objectOf(kept).value(u"state").toString(), u"off");
  EXPECT_FALSE(late.waitFor("nephelon/back_garden/alarm", 500).has_value());
  publisher.finish(5000);
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
}

// The preferences' test alarm through a run's publisher: raised and at
// once cleared, so that none stays on, and answered once the broker took
// it; a broker away is answered with why when the wait is over.
TEST(MqttPublisher, TheTestAlarmIsRaisedClearedAndAnsweredOnceTheBrokerTookIt) {
  int argc = 1;
  char name[] = "mqtt_publisher_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  testing::TestEnv t;
  MqttBroker broker(t.dir.path());
  ASSERT_TRUE(broker.start()) << broker.log().toStdString();
  MqttSubscriber watcher;
  ASSERT_TRUE(watcher.follow(broker.port()));
  const AlarmEvent test{0,
                        QStringLiteral("Nephelon"),
                        QStringLiteral("test alarm"),
                        true,
                        std::nullopt,
                        QStringLiteral("2026-12-18T12:00:00")};

  Settings settings;
  settings.mqtt().host = QStringLiteral("127.0.0.1");
  settings.mqtt().port = broker.port();
  const SourceCollection none;
  MqttPublisher publisher(t.env, settings);
  ASSERT_TRUE(publisher.start(none));
  ASSERT_TRUE(spin([&] { return watcher.waitFor("nephelon/status", 0).has_value(); }));
  std::optional<Status> told;
  tellTestAlarmOverMqtt(
      publisher, test, [&](const Status& s) { told = s; }, 5000);
  ASSERT_TRUE(spin([&] { return told.has_value(); }));
  EXPECT_TRUE(told->ok()) << told->error().toStdString();
  std::size_t at = 0;
  const auto raised = watcher.waitFor("nephelon/nephelon/alarm", 5000, 0, &at);
  const auto cleared = watcher.waitFor("nephelon/nephelon/alarm", 5000, at + 1);
  EXPECT_EQ(objectOf(raised).value(u"state").toString(), u"on");
  EXPECT_EQ(objectOf(raised).value(u"text").toString(), u"test alarm");
  EXPECT_EQ(objectOf(cleared).value(u"state").toString(), u"off");
  MqttSubscriber late;
  ASSERT_TRUE(late.follow(broker.port()));
  EXPECT_EQ(objectOf(late.waitFor("nephelon/nephelon/alarms", 5000)).value(u"state").toString(), u"off");
  publisher.finish(5000);

  Settings away = settings;
  away.mqtt().port = testing::freeLoopbackPort();
  MqttPublisher lost(t.env, away);
  ASSERT_TRUE(lost.start(none));
  told.reset();
  tellTestAlarmOverMqtt(
      lost, test, [&](const Status& s) { told = s; }, 1000);
  ASSERT_TRUE(spin([&] { return told.has_value(); }));
  ASSERT_FALSE(told->ok());
  EXPECT_EQ(told->error(),
            QStringLiteral("the broker did not take it within 1 s; it is sent once the broker is reached"));
  lost.finish(0);
}

}  // namespace
}  // namespace nephelon

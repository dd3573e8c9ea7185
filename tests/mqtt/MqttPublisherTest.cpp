// The publisher against a real broker (Debian's mosquitto on a loopback
// port of the test's own), in the process: the status with its discovery,
// each logged reading on the state topic, retained, and each rewrite of a
// current-data file on the current topic at most once every 10 s.
#include "mqtt/MqttPublisher.h"

#include "mqtt/MqttBroker.h"
#include "mqtt/MqttSubscriber.h"
#include "support/StationFile.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

}  // namespace
}  // namespace nephelon

// The topics and payloads of MQTT publishing, field by field: they are a
// contract with whoever subscribes.
#include "mqtt/MqttMessage.h"

#include "support/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

// The id shows up in a topic when the name has nothing usable in it: the default gives source7.
Source named(const QString& name, qint32 id = 7) {
  Source s;
  s.sourceID = id;
  s.sourceName = name;
  s.enabled = true;
  return s;
}

// Text that does not parse fails the test but does not stop it; the object returned is then empty,
// and the caller's own checks fail too.
QJsonObject object(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
  return doc.object();
}

// Names come out in lower case, and a run of other characters becomes a single underscore, also at
// the ends: "/North #1 + " gives _north_1_. The accented letters in "Été 2" count as such
// characters, which leaves _t_2. A name with no letter or digit at all falls back to the source's
// id.
TEST(MqttMessage, SourceNamesBecomeOneTopicLevel) {
  const struct {
    const char* name;
    const char* topic;
  } cases[] = {
      {"Garden", "garden"},
      {"Garden Station", "garden_station"},
      {"Roof/North #1 + Shed", "roof_north_1_shed"},
      {"  a//b++c  ", "_a_b_c_"},
      {"Été 2", "_t_2"},
      {"#/+", "source7"},
      {"", "source7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(topicSafeName(named(QString::fromUtf8(c.name))), QString::fromUtf8(c.topic)) << c.name;
  }
  MqttSettings mqtt;
  // The state is retained, so a subscriber that comes later gets the last one from the broker at
  // once; the current reading is sent at QoS 0 and not kept.
  const MqttMessage state = stateMessage(mqtt, named(QStringLiteral("Roof/North #1 + Shed")), Reading());
  EXPECT_EQ(state.topic, "nephelon/roof_north_1_shed/state");
  EXPECT_EQ(state.qos, 1);
  EXPECT_TRUE(state.retain);
  const MqttMessage current = currentMessage(mqtt, named(QStringLiteral("Garden")), Reading());
  EXPECT_EQ(current.topic, "nephelon/garden/current");
  EXPECT_EQ(current.qos, 0);
  EXPECT_FALSE(current.retain);
  // The slash of the base topic stays a level separator; only source names are reduced to one
  // level.
  mqtt.topic = QStringLiteral("home/weather");
  EXPECT_EQ(statusMessage(mqtt, true).topic, "home/weather/status");
  EXPECT_EQ(statusMessage(mqtt, true).payload, "online");
  EXPECT_EQ(statusMessage(mqtt, false).payload, "offline");
  // Offline is retained as well, or a late subscriber would still be handed the old online.
  EXPECT_TRUE(statusMessage(mqtt, false).retain);
}

TEST(MqttMessage, AReadingIsEveryValueUnderItsDisplayName) {
  Reading r;
  r.readDate = testing::at(2005, 1, 16, 12, 30);
  r.barometer = 1013.2;
  r.temperatureOut = -3.2;
  r.humidityOut = 81;
  r.temperatureIn = 21.5;
  r.humidityIn = 40;
  r.windSpeed = 7.5;
  r.windDirection = QStringLiteral("NE");
  r.dewpoint = -5.1;
  r.windChill = -8.25;
  r.rain1hr = 0.3;
  r.rain24hr = 4.2;
  r.rainTotal = 512.7;
  r.stability.text = QStringLiteral("Fluctuating");
  r.trend.text = QStringLiteral("Falling");
  r.stormWarning.text = QStringLiteral("Storm Warning");
  const QJsonObject o = object(readingPayload(r));
  // The keys are part of the contract, down to capitals and spaces: the discovery templates look
  // the values up by the display names. The time is written without a zone.
  const std::pair<const char*, QJsonValue> expected[] = {
      {"time", QStringLiteral("2005-01-16T12:30:00")},
      {"Barometer", 1013.2},
      {"Temperature Out", -3.2},
      {"Humidity Out", 81},
      {"Temperature In", 21.5},
      {"Humidity In", 40},
      {"Windspeed", 7.5},
      {"Dewpoint", -5.1},
      {"Windchill", -8.25},
      {"Rain 1hr", 0.3},
      {"Rain 24hr", 4.2},
      {"Rain Total", 512.7},
      {"Wind Direction", QStringLiteral("NE")},
      {"stability", QStringLiteral("Fluctuating")},
      {"trend", QStringLiteral("Falling")},
      {"storm", QStringLiteral("Storm Warning")},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(o.value(QLatin1String(key)), value) << key;
  // The loop finds missing or wrong values; the size finds a key too many.
  EXPECT_EQ(o.size(), static_cast<qsizetype>(std::size(expected)));
}

// These are the config messages of Home Assistant's MQTT discovery, one for each value. The topic
// and prefix are set to short names of their own, so that the checks show which setting each part
// of a topic comes from.
TEST(MqttMessage, DiscoveryAnnouncesEveryDataTypeOfTheSource) {
  MqttSettings mqtt;
  mqtt.topic = QStringLiteral("wx");
  mqtt.discoveryPrefix = QStringLiteral("ha");
  Source source = named(QStringLiteral("Garden Station"));
  const std::vector<MqttMessage> configs = discoveryMessages(mqtt, source);
  // Must stop the test on a mismatch, because the loop below indexes the expected table by the
  // number of messages.
  ASSERT_EQ(configs.size(), 12u);
  struct Expected {
    const char* key;
    const char* name;
    const char* deviceClass;  // null: none
    const char* unit;
    const char* stateClass;
  };
  // Rain Total is the one counter that keeps growing, hence total_increasing where the other
  // numbers are measurements. Wind direction is text and has no class or unit.
  const Expected expected[] = {
      {"barometer", "Barometer", "atmospheric_pressure", "hPa", "measurement"},
      {"temperature_out", "Temperature Out", "temperature", "\u00b0C", "measurement"},
      {"humidity_out", "Humidity Out", "humidity", "%", "measurement"},
      {"temperature_in", "Temperature In", "temperature", "\u00b0C", "measurement"},
      {"humidity_in", "Humidity In", "humidity", "%", "measurement"},
      {"windspeed", "Windspeed", "wind_speed", "kn", "measurement"},
      {"dewpoint", "Dewpoint", "temperature", "\u00b0C", "measurement"},
      {"windchill", "Windchill", "temperature", "\u00b0C", "measurement"},
      {"rain_1hr", "Rain 1hr", "precipitation", "mm", "measurement"},
      {"rain_24hr", "Rain 24hr", "precipitation", "mm", "measurement"},
      {"rain_total", "Rain Total", "precipitation", "mm", "total_increasing"},
      {"wind_direction", "Wind Direction", nullptr, nullptr, nullptr},
  };
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const Expected& e = expected[i];
    // The id starts with nephelon although the base topic is wx, so changing the topic setting
    // leaves a sensor's identity alone.
    const QString id = QStringLiteral("nephelon_garden_station_") + QLatin1String(e.key);
    EXPECT_EQ(configs[i].topic, ("ha/sensor/" + id + "/config").toUtf8());
    EXPECT_TRUE(configs[i].retain);
    EXPECT_EQ(configs[i].qos, 1);
    const QJsonObject c = object(configs[i].payload);
    EXPECT_EQ(c.value(u"name").toString(), QLatin1String(e.name));
    EXPECT_EQ(c.value(u"unique_id").toString(), id);
    EXPECT_EQ(c.value(u"state_topic").toString(), u"wx/garden_station/state");
    EXPECT_EQ(c.value(u"availability_topic").toString(), u"wx/status");
    // The name in brackets must be the very key that readingPayload writes, such as Temperature
    // Out; its space rules out the dotted form.
    EXPECT_EQ(c.value(u"value_template").toString(), QStringLiteral("{{ value_json['%1'] }}").arg(e.name));
    // A key that is absent reads as an empty string, which is what a null in the table is turned
    // into.
    EXPECT_EQ(c.value(u"device_class").toString(), QString::fromUtf8(e.deviceClass ? e.deviceClass : ""));
    EXPECT_EQ(c.value(u"unit_of_measurement").toString(), QString::fromUtf8(e.unit ? e.unit : ""));
    EXPECT_EQ(c.value(u"state_class").toString(), QString::fromUtf8(e.stateClass ? e.stateClass : ""));
    const QJsonObject device = c.value(u"device").toObject();
    // The same identifier in all twelve configs groups the sensors under one device.
    EXPECT_EQ(device.value(u"identifiers").toArray(), QJsonArray{QStringLiteral("nephelon_garden_station")});
    EXPECT_EQ(device.value(u"name").toString(), u"Garden Station");
    EXPECT_EQ(device.value(u"manufacturer").toString(), u"Nephelon");
    EXPECT_EQ(device.value(u"model").toString(), u"Weather station file");
    EXPECT_FALSE(device.value(u"sw_version").toString().isEmpty());
  }
}

// An alarm travels in two ways: as a single event on the alarm topic, and as the list of alarms
// now raised on the alarms topic, which the binary sensor reads.
TEST(MqttMessage, AlarmsAreToldOnceAndTheSourcesAlarmsOnAreKeptForItsBinarySensor) {
  MqttSettings mqtt;
  mqtt.topic = QStringLiteral("wx");
  mqtt.discoveryPrefix = QStringLiteral("ha");
  const Source source = named(QStringLiteral("Garden Station"));
  const AlarmEvent gale{
      2, source.sourceName, QStringLiteral("Windspeed above 30"), true, 34.5, QStringLiteral("2005-01-16T12:30:00")};

  const MqttMessage told = alarmMessage(mqtt, source, gale);
  EXPECT_EQ(told.topic, "wx/garden_station/alarm");
  // Not retained, as a later subscriber would take an old event for a new one.
  EXPECT_FALSE(told.retain);
  EXPECT_EQ(told.qos, 1);
  EXPECT_EQ(object(told.payload), alarmJson(gale));

  const MqttMessage on = raisedAlarmsMessage(mqtt, source, {gale});
  EXPECT_EQ(on.topic, "wx/garden_station/alarms");
  EXPECT_TRUE(on.retain);
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(object(on.payload), (QJsonObject{{QStringLiteral("state"), QStringLiteral("on")},
                                             {QStringLiteral("raised"), QJsonArray{alarmJson(gale)}}}));
  // An empty list still makes a message; being retained, it replaces the earlier "on" at the
  // broker.
  EXPECT_EQ(object(raisedAlarmsMessage(mqtt, source, {}).payload),
            (QJsonObject{{QStringLiteral("state"), QStringLiteral("off")}, {QStringLiteral("raised"), QJsonArray{}}}));

  const MqttMessage config = alarmDiscoveryMessage(mqtt, source);
  EXPECT_EQ(config.topic, "ha/binary_sensor/nephelon_garden_station_alarm/config");
  EXPECT_TRUE(config.retain);
  const QJsonObject c = object(config.payload);
  // State and attributes name the same topic, so one message switches the sensor and also brings
  // the raised list. payload_on and payload_off have to equal the words that raisedAlarmsMessage
  // writes.
  const std::pair<const char*, const char*> expected[] = {
      {"name", "Alarm"},
      {"unique_id", "nephelon_garden_station_alarm"},
      {"device_class", "problem"},
      {"state_topic", "wx/garden_station/alarms"},
      {"json_attributes_topic", "wx/garden_station/alarms"},
      // The payloads the template gives from the alarms topic's "state".
      {"value_template", "{{ value_json.state }}"},
      {"payload_on", "on"},
      {"payload_off", "off"},
      {"availability_topic", "wx/status"},
  };
  for (const auto& [key, value] : expected)
    EXPECT_EQ(c.value(QLatin1String(key)).toString(), QLatin1String(value)) << key;
  // The identifier of the reading sensors again, which puts the alarm on the same device.
  EXPECT_EQ(c.value(u"device").toObject().value(u"identifiers").toArray(),
            QJsonArray{QStringLiteral("nephelon_garden_station")});
}

}  // namespace
}  // namespace nephelon

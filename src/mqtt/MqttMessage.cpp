/*
 * Builds the topics and JSON payloads of what is sent to the broker; nothing here sends. Readings,
 * alarms and discovery configs share the topic and id helpers, so the topics a config names are
 * the ones the state messages go to. The display names of the data types are both the payload's
 * keys and what the config templates look up, so the two must change together. Messages that
 * describe a lasting state are retained; passing ones are not.
 */
#include "mqtt/MqttMessage.h"

#include "core/DataTypes.h"
#include "core/DateFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nephelon {

namespace {

// A run of anything but a-z and 0-9 as one "_".
QString topicSafe(const QString& text) {
  QString safe;
  // True while the last character was replaced, so a run gives a single "_": "Bergen (Nord) 2"
  // becomes "bergen_nord_2". The characters with a meaning in MQTT topics, "/", "+" and "#", are
  // replaced too.
  bool inRun = false;
  for (const QChar c : text.toLower()) {
    const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    if (kept) {
      safe += c;
    } else if (!inRun) {
      safe += u'_';
    }
    inRun = !kept;
  }
  return safe;
}

// With the topic prefix wx and a source named Bergen Nord, the leaf "state" gives
// wx/bergen_nord/state.
QByteArray sourceTopic(const MqttSettings& mqtt, const Source& source, const char* leaf) {
  return (mqtt.topic + u'/' + topicSafeName(source) + u'/' + QLatin1String(leaf)).toUtf8();
}

// What home automation knows each quantity as, where it has a class for it.
struct SensorKind {
  // Null, together with unit, where there is no class.
  const char* deviceClass;
  const char* unit;
};
SensorKind sensorKind(Quantity quantity, int type) {
  switch (quantity) {
    case Quantity::Pressure:
      return {"atmospheric_pressure", "hPa"};
    case Quantity::Temperature:
      return {"temperature", "\u00b0C"};
    case Quantity::WindSpeed:
      return {"wind_speed", "kn"};
    case Quantity::Rain:
      return {"precipitation", "mm"};
    default:
      break;
  }
  // Wind direction is told by its type, not its quantity. Whatever reaches the line after this is
  // declared as humidity, so a new quantity needs its own case above.
  if (type == kWindDirectionType) return {nullptr, nullptr};
  return {"humidity", "%"};
}

}  // namespace

// A name without a single a-z or 0-9 comes out as "_" and an empty one as empty; both fall back to
// the number, such as source7 for sourceID 7.
QString topicSafeName(const Source& source) {
  const QString safe = topicSafe(source.sourceName);
  if (safe.isEmpty() || safe == u"_") return QStringLiteral("source%1").arg(source.sourceID);
  return safe;
}

// QJsonObject keeps its keys sorted, so the order of the inserts does not show in the payload.
QByteArray readingPayload(const Reading& reading) {
  QJsonObject o{{QStringLiteral("time"), isoDateTime(reading.readDate)}};
  for (int type = 0; type < kDataTypeCount; ++type) {
    const QString name = dataType(type).value().displayName;
    // The direction has its own field in the reading; the other types go through readingValue.
    if (type == kWindDirectionType) {
      o.insert(name, reading.windDirection);
    } else {
      o.insert(name, readingValue(reading, type));
    }
  }
  o.insert(QStringLiteral("stability"), reading.stability.text);
  o.insert(QStringLiteral("trend"), reading.trend.text);
  o.insert(QStringLiteral("storm"), reading.stormWarning.text);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// One topic for the whole program, not one per source: every discovery config names it for
// availability.
QByteArray statusTopic(const MqttSettings& mqtt) { return (mqtt.topic + QStringLiteral("/status")).toUtf8(); }

// Retained, so a subscriber that comes later gets the last reading at once.
MqttMessage stateMessage(const MqttSettings& mqtt, const Source& source, const Reading& reading) {
  return {sourceTopic(mqtt, source, "state"), readingPayload(reading), 1, true};
}

// Same payload as the state, but QoS 0 and not retained: MqttClient::publish drops it while there
// is no connection.
MqttMessage currentMessage(const MqttSettings& mqtt, const Source& source, const Reading& reading) {
  return {sourceTopic(mqtt, source, "current"), readingPayload(reading), 0, false};
}

// Retained, so that a later subscriber also learns whether the program is there. The configs set
// no availability payloads of their own, so these words must stay home automation's defaults,
// online and offline.
MqttMessage statusMessage(const MqttSettings& mqtt, bool online) {
  return {statusTopic(mqtt), online ? QByteArrayLiteral("online") : QByteArrayLiteral("offline"), 1, true};
}

namespace {

// Built from the source's name, so renaming a source makes it a new device to home automation.
QString deviceId(const Source& source) { return QStringLiteral("nephelon_") + topicSafeName(source); }

// The same identifiers in every config of a source group its sensors under one device.
QJsonObject deviceInfo(const Source& source) {
  return {
      {QStringLiteral("identifiers"), QJsonArray{deviceId(source)}},
      {QStringLiteral("name"), source.sourceName},
      {QStringLiteral("manufacturer"), QStringLiteral("Nephelon")},
      {QStringLiteral("model"),
       source.sourceType == Source::kRss ? QStringLiteral("RSS weather feed") : QStringLiteral("Weather station file")},
      {QStringLiteral("sw_version"), QStringLiteral(NEPHELON_VERSION)},
  };
}

}  // namespace

// One retained config per data type. Each sensor reads the same state topic and picks its own
// value from the JSON by display name.
std::vector<MqttMessage> discoveryMessages(const MqttSettings& mqtt, const Source& source) {
  const QString device = deviceId(source);
  const QString state = QString::fromUtf8(sourceTopic(mqtt, source, "state"));
  std::vector<MqttMessage> messages;
  for (int type = 0; type < kDataTypeCount; ++type) {
    const dataTypeInfo info = dataType(type).value();
    // Also part of the config topic, so it must be unique among the sensors and stay the same from
    // run to run.
    const QString id = device + u'_' + topicSafe(info.displayName);
    QJsonObject config{
        {QStringLiteral("name"), info.displayName},
        {QStringLiteral("unique_id"), id},
        {QStringLiteral("object_id"), id},
        {QStringLiteral("state_topic"), state},
        {QStringLiteral("value_template"), QStringLiteral("{{ value_json['%1'] }}").arg(info.displayName)},
        {QStringLiteral("availability_topic"), QString::fromUtf8(statusTopic(mqtt))},
        {QStringLiteral("device"), deviceInfo(source)},
    };
    const SensorKind kind = sensorKind(info.quantity, type);
    // Without a class both keys are left out rather than sent empty.
    if (kind.deviceClass != nullptr) {
      config.insert(QStringLiteral("device_class"), QLatin1String(kind.deviceClass));
      // The degree sign is more than one byte in UTF-8, so the unit cannot be read as Latin-1 as
      // the class is.
      config.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(kind.unit));
    }
    // The wind's compass text is no number to keep statistics of.
    if (type != kWindDirectionType) {
      // A rain total grows and then starts again from a lower value; total_increasing takes such a
      // fall as a new start.
      config.insert(QStringLiteral("state_class"), info.historyColumn == u"RainTotal"
                                                       ? QStringLiteral("total_increasing")
                                                       : QStringLiteral("measurement"));
    }
    messages.push_back({(mqtt.discoveryPrefix + QStringLiteral("/sensor/") + id + QStringLiteral("/config")).toUtf8(),
                        QJsonDocument(config).toJson(QJsonDocument::Compact), 1, true});
  }
  return messages;
}

// An event, so not retained: a later subscriber would take an old alarm for a new one.
MqttMessage alarmMessage(const MqttSettings& mqtt, const Source& source, const AlarmEvent& event) {
  return {sourceTopic(mqtt, source, "alarm"), QJsonDocument(alarmJson(event)).toJson(QJsonDocument::Compact), 1, false};
}

// Carries the whole list each time and replaces the retained one before it. An empty list gives
// state "off", which clears the alarm sensor.
MqttMessage raisedAlarmsMessage(const MqttSettings& mqtt, const Source& source, const std::vector<AlarmEvent>& raised) {
  QJsonArray list;
  for (const AlarmEvent& event : raised) list.append(alarmJson(event));
  const QJsonObject o{{QStringLiteral("state"), raised.empty() ? QStringLiteral("off") : QStringLiteral("on")},
                      {QStringLiteral("raised"), list}};
  return {sourceTopic(mqtt, source, "alarms"), QJsonDocument(o).toJson(QJsonDocument::Compact), 1, true};
}

// payload_on and payload_off must match the state words of raisedAlarmsMessage. Its topic serves
// twice, for the state and for the attributes.
MqttMessage alarmDiscoveryMessage(const MqttSettings& mqtt, const Source& source) {
  const QString id = deviceId(source) + QStringLiteral("_alarm");
  const QString alarms = QString::fromUtf8(sourceTopic(mqtt, source, "alarms"));
  const QJsonObject config{
      {QStringLiteral("name"), QStringLiteral("Alarm")},
      {QStringLiteral("unique_id"), id},
      {QStringLiteral("object_id"), id},
      {QStringLiteral("device_class"), QStringLiteral("problem")},
      {QStringLiteral("state_topic"), alarms},
      {QStringLiteral("value_template"), QStringLiteral("{{ value_json.state }}")},
      {QStringLiteral("payload_on"), QStringLiteral("on")},
      {QStringLiteral("payload_off"), QStringLiteral("off")},
      // The alarms that are on, as the sensor's attributes.
      {QStringLiteral("json_attributes_topic"), alarms},
      {QStringLiteral("availability_topic"), QString::fromUtf8(statusTopic(mqtt))},
      {QStringLiteral("device"), deviceInfo(source)},
  };
  return {(mqtt.discoveryPrefix + QStringLiteral("/binary_sensor/") + id + QStringLiteral("/config")).toUtf8(),
          QJsonDocument(config).toJson(QJsonDocument::Compact), 1, true};
}

}  // namespace nephelon

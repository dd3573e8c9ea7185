#pragma once
// What is published over MQTT, as topics and payloads (the README gives
// them as a contract): a source's reading as a JSON object in the stored
// units, on PREFIX/SOURCE/state (retained, QoS 1, each logged reading) and
// PREFIX/SOURCE/current (QoS 0, the file as it changes); PREFIX/status
// online or offline; and, for discovery, one retained sensor config per
// data type of each source under DISCOVERY_PREFIX/sensor/.
//
// Alarms: each raise and clear on PREFIX/SOURCE/alarm (the event's JSON,
// alarm/AlarmEvent.h; QoS 1, not retained, so that an automation that
// subscribes later is not told an old raise again), and the source's alarms
// that are on, retained, on PREFIX/SOURCE/alarms: {"state": "on"|"off",
// "raised": [<alarm object>, ...]}, "on" while any is; its binary sensor's
// config under DISCOVERY_PREFIX/binary_sensor/.
//
// Pure functions; safe from any thread.

#include "alarm/AlarmEvent.h"
#include "core/Reading.h"
#include "prefs/Settings.h"
#include "sources/Source.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace nephelon {

struct MqttMessage {
  QByteArray topic;
  QByteArray payload;
  int qos = 1;
  bool retain = true;
};

// A source's name as one topic level: lower case, every run of characters
// other than a-z and 0-9 one "_", so that no "/", "#" or "+" gets through.
// A name with nothing left is "source" and its ID.
[[nodiscard]] QString topicSafeName(const Source& source);

// {"time": "yyyy-mm-ddTHH:nn:ss", "Barometer": ..., "Wind Direction": "NE",
//  "stability": ..., "trend": ..., "storm": ...}: every data type under its
// display name, in the stored units.
[[nodiscard]] QByteArray readingPayload(const Reading& reading);

[[nodiscard]] QByteArray statusTopic(const MqttSettings& mqtt);
[[nodiscard]] MqttMessage stateMessage(const MqttSettings& mqtt, const Source& source, const Reading& reading);
[[nodiscard]] MqttMessage currentMessage(const MqttSettings& mqtt, const Source& source, const Reading& reading);
[[nodiscard]] MqttMessage statusMessage(const MqttSettings& mqtt, bool online);

// The sensor configs of the source's twelve data types, retained.
[[nodiscard]] std::vector<MqttMessage> discoveryMessages(const MqttSettings& mqtt, const Source& source);

[[nodiscard]] MqttMessage alarmMessage(const MqttSettings& mqtt, const Source& source, const AlarmEvent& event);
// raised: the source's alarms that are on.
[[nodiscard]] MqttMessage raisedAlarmsMessage(const MqttSettings& mqtt, const Source& source,
                                              const std::vector<AlarmEvent>& raised);
// The config of the source's binary sensor "Alarm", on while any of its alarms is.
[[nodiscard]] MqttMessage alarmDiscoveryMessage(const MqttSettings& mqtt, const Source& source);

}  // namespace nephelon

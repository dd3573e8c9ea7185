#pragma once
// An alarm raised or cleared, as every channel tells it (the alarm log, the
// mail, the desktop, MQTT, the web page), and whom it is told to.
//
// As JSON (MQTT's PREFIX/SOURCE/alarm, the page's "event: alarm", the state
// file): {"rule": 1, "source": "Garden", "text": "Temperature Out above 30",
// "state": "on"|"off", "value": 31.2, "time": "yyyy-mm-ddTHH:nn:ss"}, the
// value null where there is none (the silent station).

#include <QJsonObject>
#include <QString>
#include <optional>

namespace nephelon {

struct AlarmEvent {
  int rule = 0;     // N of [Alarms] AlarmN; 0 for the silent station
  QString source;   // the source's name
  QString text;     // the condition as the rule words it, or "station silent"
  bool on = false;  // raised, or cleared
  // The reading's value in the rule's units; none for the silent station.
  std::optional<double> value;
  QString time;  // the reading's (or the check's) local time, yyyy-mm-ddTHH:nn:ss

  friend bool operator==(const AlarmEvent&, const AlarmEvent&) = default;
};

// Whether two events are of the same alarm: the same rule number, text and
// source (a rule renumbered or edited is another alarm).
[[nodiscard]] inline bool sameAlarm(const AlarmEvent& a, const AlarmEvent& b) {
  return a.rule == b.rule && a.source == b.source && a.text == b.text;
}

[[nodiscard]] QJsonObject alarmJson(const AlarmEvent& event);
// The event of such an object; none when a field is missing or of the wrong
// kind.
[[nodiscard]] std::optional<AlarmEvent> alarmFromJson(const QJsonObject& object);

// Told on the cycle's thread, once per raise and once per clear; a listener
// reports its own failures and must not hold the cycle up.
class AlarmListener {
 public:
  virtual ~AlarmListener() = default;
  virtual void alarmChanged(const AlarmEvent& event) = 0;
};

}  // namespace nephelon

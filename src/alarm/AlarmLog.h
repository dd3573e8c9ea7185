#pragma once
// The alarm log, a channel of the alarms: each raise and clear appended as
// one line, in the error log's time format and line end:
//
//   dd-mmm-yyyy HH:nn:ss Alarm: SOURCE: TEXT: VALUE
//   dd-mmm-yyyy HH:nn:ss Alarm cleared: SOURCE: TEXT: VALUE
//
// the time the reading's (the check's for the silent station), the value a
// plain decimal in the rule's units, and no ": VALUE" where there is none
// (the silent station). The file is Settings::alarmLogPath, opened and
// closed per line, so it is whole after a crash. A log that cannot be written is reported once until a line gets
// there again. Env and settings outlive it; the cycle's thread.

#include "alarm/AlarmEvent.h"
#include "core/Env.h"
#include "core/Result.h"

#include <QString>

namespace nephelon {

class Settings;

// The line of event after its time: "Alarm: Garden: Temperature Out above
// 30: 31.2".
[[nodiscard]] QString alarmLine(const AlarmEvent& event);
// The event's time as the error log writes times ("05-Mar-2004 14:20:00").
[[nodiscard]] QString alarmLogTime(const AlarmEvent& event, const Env& env);

class AlarmLog final : public AlarmListener {
 public:
  AlarmLog(const Env& env, const Settings& settings) : env_(env), settings_(settings) {}
  void alarmChanged(const AlarmEvent& event) override;
  // Appends event's line and says why it could not, without reporting it
  // (the preferences' test alarm shows that itself).
  [[nodiscard]] Status write(const AlarmEvent& event) const;

 private:
  const Env& env_;
  const Settings& settings_;
  bool failing_ = false;
};

}  // namespace nephelon

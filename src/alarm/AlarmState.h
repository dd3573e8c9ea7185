#pragma once
// The alarms that are on, kept in a small file between runs so that an
// alarm is told once however many cycles, restarts or cron runs it stays on
// for, and so that a web page in another process can show them.
//
//   $XDG_STATE_HOME/Nephelon/alarms-<16 hex digits>.json, one per settings
//   file (the digits from the SHA-256 of its canonical path, as the guard
//   of one run per settings file names it):
//   {"raised": [<alarm object, see AlarmEvent.h>, ...]}
//
// Written whole through a temporary file and a rename, so a reader never
// sees half of it.

#include "alarm/AlarmEvent.h"
#include "core/Result.h"

#include <QString>
#include <vector>

namespace nephelon {

// The state file of the settings file at settingsPath.
[[nodiscard]] QString alarmStatePath(const QString& settingsPath);

// The alarms on; none when the file does not exist. A file that is no such
// JSON is an error naming it.
[[nodiscard]] Result<std::vector<AlarmEvent>> readRaisedAlarms(const QString& path);

// Replaces the file with these alarms, making its folder when needed.
[[nodiscard]] Status writeRaisedAlarms(const QString& path, const std::vector<AlarmEvent>& raised);

}  // namespace nephelon

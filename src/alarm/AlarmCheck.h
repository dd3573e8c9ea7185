#pragma once
// The alarms as they stand now, for `nephelon alarm check`: each rule for
// each enabled source of the primary database it is for, against the
// source's latest stored reading (its last History row), on or off as the
// monitor would find it from the state file's alarms (so "clear at" counts).
// Nothing is told, nothing reported, and the state file is not changed.

#include "core/Result.h"

#include <QString>
#include <optional>
#include <vector>

namespace nephelon {

class Settings;

struct AlarmStanding {
  int rule = 0;
  QString source;
  bool on = false;
  std::optional<double> value;  // none: no reading of the type stored
};

// In rule order, then source order; the state file is that of statePath.
// The failure when the sources or the state cannot be read.
[[nodiscard]] Result<std::vector<AlarmStanding>> checkAlarms(const Settings& settings, const QString& statePath);

}  // namespace nephelon

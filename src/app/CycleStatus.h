#pragma once
// What the refresh cycle is doing, for a person to see: when a reading was
// last logged, when the next cycle is due, whether the cycle is paused, and
// which source failed its last read. The window shows cycleStatusText in its
// status bar; the tray icon's tip is trayTip.

#include "core/DateTime.h"

#include <QString>
#include <optional>

namespace nephelon {

struct CycleStatus {
  std::optional<DateTime> lastLogged;  // the stamp of the last reading logged
  DateTime nextCycle;
  bool paused = false;
  QString failedSource;  // whose last read failed; empty when none did

  bool operator==(const CycleStatus&) const = default;
};

// "Logged 14:30, next 14:40", "Not logged yet, next 14:40", "Paused, last
// logged 14:30"; then ", Garden: last read failed" when one did.
[[nodiscard]] QString cycleStatusText(const CycleStatus& status);
// "Nephelon: -3.5 C, logged 14:30" (the temperature as the panel shows it;
// without it, or without a log, those parts are left out).
// unit follows temperature after a blank; empty when temperature carries it.
[[nodiscard]] QString trayTip(const QString& temperature, const CycleStatus& status,
                              const QString& unit = QStringLiteral("C"));

}  // namespace nephelon

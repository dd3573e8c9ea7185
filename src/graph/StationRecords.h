#pragma once
// The station's records over a period, read from the daily summary alone
// (HistoryDays), so a year costs a few hundred rows however many readings
// it holds. Each record is the first time its value was reached; a day's
// rain is that of the rain day ending at 09:00 on it, as the rainfall
// summary counts it (the counter at the day's 09:00 less the day before's,
// none below 0 where the counter was reset; after a gap the day after it
// holds the gap's rain). A dry day has less than 0.2 of rain, a wet day at
// least 0.2; a spell is a run of consecutive days, and the day after a gap
// (whose rain is that of several days) ends it. The most rain in an hour is
// the station's own Rain 1hr. A record without readings has no value and
// "-" as its time. Values are in stored units.
//
// The summary's stale days are read as they were last built: run
// rebuildEveryStaleDay first.

#include "core/Result.h"
#include "core/Units.h"

#include <QString>
#include <optional>
#include <vector>

namespace nephelon {

class Database;

struct StationRecord {
  QString name;
  std::optional<double> value;
  QString when;  // 'yyyy-mm-dd hh:mm', 'yyyy-mm-dd' or 'yyyy-mm-dd to yyyy-mm-dd'
  // What the value measures (Other for a count of days), so a reader can
  // show it in chosen units.
  Quantity quantity = Quantity::Other;

  // The value in units, rounded as that unit is read; none without readings.
  [[nodiscard]] std::optional<double> shownValue(const ShownUnits& units) const;
  // NAME<TAB>VALUE<TAB>WHEN, the value a plain decimal in units, "-" for a
  // record without readings.
  [[nodiscard]] QString line(const ShownUnits& units = {}) const;
};

// The records of source's days from firstDay to lastDay ('yyyy-mm-dd'; an
// empty one leaves that end open), in the order they are printed.
[[nodiscard]] Result<std::vector<StationRecord>> readStationRecords(const Database& db, qint32 sourceID,
                                                                    const QString& firstDay, const QString& lastDay);

}  // namespace nephelon

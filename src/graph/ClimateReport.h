#pragma once
// The monthly and yearly climate reports of a source, as text, read from
// the daily summary alone (HistoryDays): a month costs its days' rows and
// the day before's, however many readings they hold.
//
// The month: a title block, then one line per day
//   DAY MEAN HIGH TIME LOW TIME HEAT COOL RAIN AVGWIND HIGHWIND TIME DOMDIR
// and the month's line, whose TIME columns give the day of the month. The
// year: a title block, one line per month
//   MONTH MEAN MEANMAX MEANMIN HIGH DAY LOW DAY HEAT COOL RAIN MAXDAYRAIN DAY
//   AVGWIND HIGHWIND DAY DOMDIR
// and the year's line, whose DAY columns give mm-dd. Columns are right-aligned
// in fixed widths under the header and separated by blanks; a value is a
// fixed decimal with one place, a time hh:mm; "-" where there is none (every
// field of a day without readings).
//
// Temperatures are Temperature Out, MEAN the mean of the readings; heating
// degrees are max(0, heat base - MEAN) and cooling max(0, MEAN - cool base)
// per day, summed over a month or year. A day's rain is that of the rain
// day ending at 09:00 on it (the counter then less the day before's, none
// below 0 at a counter reset; after a gap the day after holds the gap's
// rain); the period's first day counts from the day before it. AVGWIND is
// the mean Windspeed, HIGHWIND its highest; DOMDIR the compass point with the
// largest summed speed, ties going to the first in the wind rose's order (N,
// NNW, NW ... NNE). High and low values are the first time they were reached.
// Stored units throughout (degrees Celsius, millimetres, knots).
//
// Stale days are read as they were last built: run rebuildEveryStaleDay
// first. Safe from any thread that may use db.

#include "core/Result.h"

#include <QString>

namespace nephelon {

class Database;

// The degree days' bases, in degrees Celsius.
struct DegreeDayBases {
  static constexpr double kDefault = 18.3;
  double heat = kDefault;
  double cool = kDefault;
};

// The report of month (1 to 12) of year for the source whose data ID is
// sourceID; stationName goes into the title.
[[nodiscard]] Result<QString> monthReport(const Database& db, qint32 sourceID, const QString& stationName, int year,
                                          int month, const DegreeDayBases& bases);
// The report of the whole year.
[[nodiscard]] Result<QString> yearReport(const Database& db, qint32 sourceID, const QString& stationName, int year,
                                         const DegreeDayBases& bases);

}  // namespace nephelon

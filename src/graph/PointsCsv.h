#pragma once
// The history chart's points as CSV for a spreadsheet: a header line
// "Series,Time,Value", then one line per point, series after series, with
// the time the point is drawn at in ISO form (yyyy-mm-ddThh:mm:ss) and the
// value in the general number form. firstDay is the day X counts its hours
// from; a trace with an offset shows its readings that many days on, as the
// chart does. Fields holding a comma, a quote or a line end are quoted.

#include "core/DateTime.h"

#include <QString>

namespace nephelon {

class ChartModel;

[[nodiscard]] QString pointsAsCsv(const ChartModel& chart, DateTime firstDay);
// The time a point at x is drawn at: x hours from midnight of firstDay, to
// the minute.
[[nodiscard]] DateTime timeDrawnAt(DateTime firstDay, double x);

}  // namespace nephelon

#pragma once
// The rainfall summary of one source for one calendar month: one bar per
// rain day (09:00 to 09:00), labelled with the day of the month of the row
// that closed it, and the month's total in the chart title. The amounts are
// derived from the station's cumulative rain counter (RainTotal):
//  - a rain day is closed by the first row at or after its 09:00 end, as
//    that row's counter less the counter at the last close; a falling
//    counter (a reset) gives 0;
//  - after a gap the first row closes one day holding all the gap's rain,
//    and the next rows one day each until the boundary has caught up, so a
//    label can repeat;
//  - a dry day's bar is white, so it shows no bar;
//  - the total is the last row's counter less the first row's, not the sum
//    of the bars;
//  - amounts are taken to the nanometre, so the binary noise of a
//    difference of decimal counters (102.4 - 100) does not show;
//  - a row without a counter (NULL, or a text that is no number) is left
//    out, as if it had not been read.
//
// The rows are read from the source's own database under its data ID, from
// 09:00 on the last day of the month before to 08:59 on the first day of the
// next. Failures are reported through the Env as "Database Read Error: ";
// the bars added before a failure stay. The mouse pointer is not changed.
// A drawing that touched the chart ends with changed().
//
// Amounts are in the units set by setUnits (the stored millimetres until
// then); a converted chart names its unit on the left axis.

#include "core/DateTime.h"
#include "core/Env.h"
#include "core/Units.h"
#include "sources/SourceCollection.h"
#include "graph/ChartModel.h"

#include <QObject>
#include <cmath>
#include <optional>

namespace nephelon {

// The difference of two rain counter readings. Counters are decimal texts
// (tenths of a mm) held in binary, so a plain difference carries noise that
// the 15-digit number form shows (102.4 - 100 is 2.4000000000000057); a
// nanometre of rain is far below any counter's step.
[[nodiscard]] inline double counterDifference(double later, double earlier) {
  return std::round((later - earlier) * 1e9) / 1e9;
}

class RainSummary final : public QObject {
  Q_OBJECT

 public:
  static constexpr qint32 kWetBar = 255 * 65536;                    // blue
  static constexpr qint32 kDryBar = 255 + 256 * 255 + 65536 * 255;  // white

  explicit RainSummary(const Env& env, QObject* parent = nullptr);

  // The units of the next drawing.
  void setUnits(const ShownUnits& units) { units_ = units; }

  // Draws the month of month (its day and time are ignored) for the source
  // whose key is sourceID. Without a source selected,
  // or for a source without a database, nothing happens and false is
  // returned; false too after a reported failure.
  [[nodiscard]] bool drawRainChart(const SourceCollection& sources, std::optional<qint32> sourceID, DateTime month);
  // month moves by months (as the date picker moves a month: the day kept,
  // or the month's last day) and is drawn; the drawing's result.
  [[nodiscard]] bool stepMonth(int months, DateTime& month, const SourceCollection& sources,
                               std::optional<qint32> sourceID);

  // The month's rows in the Jet dialect, their counter and DateRead in
  // DateRead order, for the month starting at monthStart.
  [[nodiscard]] static QString statement(qint32 dataID, DateTime monthStart, DateTime nextMonthStart);

  [[nodiscard]] const ChartModel& chart() const { return chart_; }
  [[nodiscard]] ChartModel& chart() { return chart_; }
  // The month's total of the last drawing read whole, as its title gives it
  // (in the units set); 0 before.
  [[nodiscard]] double total() const { return total_; }

 signals:
  void changed();

 private:
  const Env& env_;
  ShownUnits units_;
  ChartModel chart_;
  double total_ = 0;
};

}  // namespace nephelon

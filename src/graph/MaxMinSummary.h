#pragma once
// The max and min summary: for one source and one data type, the highest
// and the lowest value of every calendar day of a date range, as a "Max"
// and a "Min" line whose points follow one another along the bottom axis,
// each labelled with its day (dd.mm.yyyy). Unless "Clear previous" is
// ticked, every drawing adds one more pair, so periods, sources and types
// can be compared on one chart sharing the left axis set last.
//
// The rows are read from the source's own database under its data ID,
// grouped by DateText, on a read-only connection kept from one drawing to
// the next (db/KeptConnections.h): an SQLite file's while the path names the
// same file, a server's until an operation fails on it.
// Where the database holds the daily summary of History (HistoryDays.h),
// the rows come from it, the same rows as the statement gives, in a
// fraction of the time; a database made before it gets it at its first
// drawing when the file may be written (buildProgress says how far that
// has come), and otherwise is read as it is.
// Failures are reported through the Env as "Read Database Error: "; the
// series and points added before a failure stay. Nothing throws. A drawing
// that touched the chart ends with changed().
//
// Values, the band limits and the axis title are in the units set by
// setUnits (the stored units until then).

#include "core/DateTime.h"
#include "core/Env.h"
#include "core/Units.h"
#include "sources/SourceCollection.h"
#include "db/KeptConnections.h"
#include "graph/ChartModel.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace nephelon {

class Database;
class Settings;

// One day of the chart: its label (dd.mm.yyyy) and its lowest and highest
// value, either missing where that day had no number.
struct MaxMinDay {
  QString label;
  std::optional<double> min;
  std::optional<double> max;
};

class MaxMinSummary final : public QObject {
  Q_OBJECT

 public:
  // The band limits are read from the settings at each drawing.
  MaxMinSummary(const Env& env, const Settings& settings, QObject* parent = nullptr);

  // Draws for the source whose key is sourceID and the data type numbered
  // typeIndex (0..11, core/DataTypes.h), from the day
  // of from to the day of to. True when drawn, also without rows; false when
  // nothing was drawn (no selection, no database, less than a day between
  // From and To) and after a reported failure.
  [[nodiscard]] bool drawMaxMinChart(const SourceCollection& sources, std::optional<qint32> sourceID,
                                     std::optional<int> typeIndex, DateTime from, DateTime to);

  // The summary query in the Jet dialect: per day of the range, DateTxt
  // (yyyymmdd), DateText, MinData and MaxData of column, in calendar order.
  [[nodiscard]] static QString statement(const QString& column, qint32 dataID, DateTime from, DateTime to);

  // The units of the next drawing.
  void setUnits(const ShownUnits& units) { units_ = units; }

  // Told (days built, days in all) while the daily summary is made.
  void setBuildProgress(std::function<void(int, int)> progress) { buildProgress_ = std::move(progress); }

  // The "Clear previous" box; ticking it draws nothing by itself.
  [[nodiscard]] bool clearPrevious() const { return clearPrevious_; }
  void setClearPrevious(bool ticked) { clearPrevious_ = ticked; }

  [[nodiscard]] const ChartModel& chart() const { return chart_; }
  [[nodiscard]] ChartModel& chart() { return chart_; }

  // The days of a chart holding one pair (drawn with Clear previous), Max
  // and Min side by side; empty for any other chart.
  [[nodiscard]] static std::vector<MaxMinDay> days(const ChartModel& chart);

 signals:
  void changed();

 private:
  // Whether db has the daily summary, made now if it lacks it and the file
  // may be written.
  [[nodiscard]] Result<bool> daysReady(const Database& db);

  const Env& env_;
  const Settings& settings_;
  ShownUnits units_;
  ChartModel chart_;
  bool clearPrevious_ = false;
  std::function<void(int, int)> buildProgress_;
  KeptConnections reads_;
  QSet<QString> summarised_;  // databases known to hold the daily summary
};

}  // namespace nephelon

#pragma once
// The Records tab's state: the period chosen (the clock's year at first,
// with the clock's month for a month chosen later), the station's records
// of one source over it (graph/StationRecords.h), as rows of texts in the
// units set by setUnits (the stored ones until then), and the period's
// climate report (graph/ClimateReport.h: a year's or a month's, in stored
// units, on the degree days' bases of the settings' [Reports]).
//
// A read brings the source's daily summary up to date first, as
// `nephelon records` and `nephelon report` do: made where the database
// lacks it (buildProgress says how far that has come), then its stale days
// rebuilt, so the records and the report count every reading logged so far.
// Both are read on that one connection, so they agree. Failures are
// reported through the Env as "Database Read Error: " and leave neither
// shown. A read that touched them ends with changed(). Use it on one
// thread; the settings outlive this object.

#include "core/Env.h"
#include "core/Result.h"
#include "core/Units.h"
#include "graph/RecordsPeriod.h"
#include "graph/StationRecords.h"
#include "prefs/Settings.h"
#include "sources/SourceCollection.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace nephelon {

// One record as the table shows it.
struct RecordRow {
  QString name;
  QString value;  // in the units set, with its unit's label where that is not the stored one; "-" without readings
  QString when;

  friend bool operator==(const RecordRow&, const RecordRow&) = default;
};

class RecordsSummary final : public QObject {
  Q_OBJECT

 public:
  RecordsSummary(const Env& env, const Settings& settings, QObject* parent = nullptr);

  void setUnits(const ShownUnits& units);
  [[nodiscard]] const ShownUnits& units() const { return units_; }

  [[nodiscard]] const RecordsPeriod& period() const { return period_; }
  // The period of the next read; reads nothing by itself.
  void setPeriod(const RecordsPeriod& period) { period_ = period; }

  // Told (days built, days in all) while the daily summary is made.
  void setBuildProgress(std::function<void(int, int)> progress) { buildProgress_ = std::move(progress); }

  // Reads the records and the report of the period for the source whose
  // key is sourceID. Without a source selected nothing happens and false is
  // returned. A source without a weather database of its own shows nothing
  // and says so in the report's pane (false, nothing reported); false too
  // after a reported failure.
  [[nodiscard]] bool readRecords(const SourceCollection& sources, std::optional<qint32> sourceID);

  // The records of the last read, in their print order, in stored units.
  [[nodiscard]] const std::vector<StationRecord>& records() const { return records_; }
  [[nodiscard]] std::vector<RecordRow> rows() const;
  // A record's value as its row shows it.
  [[nodiscard]] static QString valueText(const StationRecord& record, const ShownUnits& units);

  // The climate report of the last read; empty for every reading and after
  // a failure.
  [[nodiscard]] const QString& report() const { return report_; }
  // What the report's pane shows: the report, or why there is none (every
  // reading, a source without a weather database).
  [[nodiscard]] QString reportShown() const;
  // A name to propose for the report's file: climate-report-2004-03.txt.
  [[nodiscard]] QString reportFileName() const;
  // Writes the report to path, whole or not at all (core/PublishedFile.h);
  // without a report there is nothing to write and that is invalid input.
  [[nodiscard]] Status saveReport(const QString& path) const;

 signals:
  void changed();

 private:
  const Env& env_;
  const Settings& settings_;
  ShownUnits units_;
  RecordsPeriod period_;
  std::vector<StationRecord> records_;
  QString report_;
  RecordsPeriod reportPeriod_;  // the period report_ is of
  QString noDatabase_;          // the source of the last read, when it had no database
  std::function<void(int, int)> buildProgress_;
};

}  // namespace nephelon

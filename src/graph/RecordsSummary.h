#pragma once
// The Records tab's state: the period chosen (the clock's year at first,
// with the clock's month for a month chosen later) and the station's
// records of one source over it (graph/StationRecords.h), as rows of texts
// in the units set by setUnits (the stored ones until then).
//
// A read brings the source's daily summary up to date first, as
// `nephelon records` does: made where the database lacks it
// (buildProgress says how far that has come), then its stale days rebuilt,
// so the records count every reading logged so far. Failures are reported
// through the Env as "Database Read Error: " and leave no records shown.
// A read that touched the records ends with changed(). Use it on one
// thread.

#include "core/Env.h"
#include "core/Units.h"
#include "graph/RecordsPeriod.h"
#include "graph/StationRecords.h"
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
  explicit RecordsSummary(const Env& env, QObject* parent = nullptr);

  void setUnits(const ShownUnits& units);
  [[nodiscard]] const ShownUnits& units() const { return units_; }

  [[nodiscard]] const RecordsPeriod& period() const { return period_; }
  // The period of the next read; reads nothing by itself.
  void setPeriod(const RecordsPeriod& period) { period_ = period; }

  // Told (days built, days in all) while the daily summary is made.
  void setBuildProgress(std::function<void(int, int)> progress) { buildProgress_ = std::move(progress); }

  // Reads the records of the period for the source whose key is sourceID.
  // Without a source selected, or for a source without a database, nothing
  // happens and false is returned; false too after a reported failure.
  [[nodiscard]] bool readRecords(const SourceCollection& sources, std::optional<qint32> sourceID);

  // The records of the last read, in their print order, in stored units.
  [[nodiscard]] const std::vector<StationRecord>& records() const { return records_; }
  [[nodiscard]] std::vector<RecordRow> rows() const;
  // A record's value as its row shows it.
  [[nodiscard]] static QString valueText(const StationRecord& record, const ShownUnits& units);

 signals:
  void changed();

 private:
  const Env& env_;
  ShownUnits units_;
  RecordsPeriod period_;
  std::vector<StationRecord> records_;
  std::function<void(int, int)> buildProgress_;
};

}  // namespace nephelon

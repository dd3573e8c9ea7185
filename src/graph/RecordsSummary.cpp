#include "graph/RecordsSummary.h"

#include "core/Numbers.h"
#include "db/Database.h"
#include "db/HistoryDays.h"

namespace nephelon {

namespace {

const QString kReadError = QStringLiteral("Database Read Error: ");

}  // namespace

RecordsSummary::RecordsSummary(const Env& env, QObject* parent) : QObject(parent), env_(env) {
  // This year; a month asked for later is this one unless chosen.
  const DateTime::Civil today = env.clock().now().civil();
  period_ = {RecordsPeriod::Kind::Year, today.year, today.month};
}

void RecordsSummary::setUnits(const ShownUnits& units) {
  if (units == units_) return;
  units_ = units;
  emit changed();
}

bool RecordsSummary::readRecords(const SourceCollection& sources, std::optional<qint32> sourceID) {
  if (!sourceID) return false;
  const Source* source = sources.find(*sourceID);
  if (source == nullptr || source->sourceDatabase.isEmpty()) return false;
  std::vector<StationRecord> read;
  // The records read the daily summary alone: it is brought up to date on
  // a connection that may write, as the command does.
  const Status status = withDatabase(env_, source->sourceDatabase, kReadError, [&](const Database& db) -> Status {
    if (Status built = buildHistoryDays(db, buildProgress_); !built) return built;
    if (Status rebuilt = rebuildEveryStaleDay(db); !rebuilt) return rebuilt;
    auto records = readStationRecords(db, source->dataID, period_.firstDay(), period_.lastDay());
    if (!records) return records.failure();
    read = std::move(records.value());
    return success();
  });
  records_ = std::move(read);
  emit changed();
  return status.ok();
}

QString RecordsSummary::valueText(const StationRecord& record, const ShownUnits& units) {
  if (!record.value) return QStringLiteral("-");
  return generalNumber(*record.shownValue(units)) + units.suffix(record.quantity);
}

std::vector<RecordRow> RecordsSummary::rows() const {
  std::vector<RecordRow> rows;
  rows.reserve(records_.size());
  for (const StationRecord& r : records_) rows.push_back({r.name, valueText(r, units_), r.when});
  return rows;
}

}  // namespace nephelon

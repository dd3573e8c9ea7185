/*
 * Reads one source's records and climate report for the chosen period and keeps them for display
 * and saving. readRecords gathers both in locals during one database call, then moves them into
 * the members along with the period they belong to. The texts, the file name and the saved file
 * come from those members, so a newly set period shows nowhere until the next read. New units show
 * at once, because rows converts the stored values each time it is called.
 */
#include "graph/RecordsSummary.h"

#include "core/PublishedFile.h"
#include "db/Database.h"
#include "db/HistoryDays.h"
#include "graph/ClimateReport.h"

namespace nephelon {

namespace {

const QString kReadError = QStringLiteral("Database Read Error: ");

}  // namespace

RecordsSummary::RecordsSummary(const Env& env, const Settings& settings, QObject* parent)
    : QObject(parent), env_(env), settings_(settings) {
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
  if (source == nullptr) return false;
  if (source->sourceDatabase.isEmpty()) {
    // Another source's records must not stay on show as if they were its.
    records_.clear();
    report_.clear();
    reportPeriod_ = period_;
    noDatabase_ = source->sourceName;
    emit changed();
    return false;
  }
  // reportShown puts this name's message ahead of any report, so it must be empty once a source
  // has a database.
  noDatabase_.clear();
  std::vector<StationRecord> read;
  QString report;
  // One copy serves the queries, the report and reportPeriod_, so they agree even if period_
  // changes during the read, say from the progress callback.
  const RecordsPeriod period = period_;
  // The records and the report read the daily summary alone: it is brought
  // up to date on a connection that may write, as the commands do.
  const Status status = withDatabase(env_, source->sourceDatabase, kReadError, [&](const Database& db) -> Status {
    if (Status ready = bringHistoryDaysUpToDate(db, buildProgress_); !ready) return ready;
    auto records = readStationRecords(db, source->dataID, period.firstDay(), period.lastDay());
    if (!records) return records.failure();
    const DegreeDayBases bases{settings_.reports().heatBase, settings_.reports().coolBase};
    // Stays empty for Kind::All, which counts as success.
    Result<QString> text = QString();
    if (period.kind == RecordsPeriod::Kind::Month) {
      text = monthReport(db, source->dataID, source->sourceName, period.year, period.month, bases);
    } else if (period.kind == RecordsPeriod::Kind::Year) {
      text = yearReport(db, source->dataID, source->sourceName, period.year, bases);
    }
    if (!text) return text.failure();
    // Handed out only after both reads succeeded, so a failure of either leaves both locals empty.
    read = std::move(records.value());
    report = std::move(text.value());
    return success();
  });
  // Done after a failure too: the empty locals then replace the previous read's results, which
  // would otherwise stand under the new period.
  records_ = std::move(read);
  report_ = std::move(report);
  reportPeriod_ = period;
  emit changed();
  return status.ok();
}

QString RecordsSummary::valueText(const StationRecord& record, const ShownUnits& units) {
  return record.value ? units.text(record.quantity, *record.value) : QStringLiteral("-");
}

std::vector<RecordRow> RecordsSummary::rows() const {
  std::vector<RecordRow> rows;
  rows.reserve(records_.size());
  for (const StationRecord& r : records_) rows.push_back({r.name, valueText(r, units_), r.when});
  return rows;
}

QString RecordsSummary::reportShown() const {
  if (!noDatabase_.isEmpty()) {
    return QStringLiteral("The source \"%1\" has no weather database of its own, so it has no records.")
        .arg(noDatabase_);
  }
  if (reportPeriod_.kind == RecordsPeriod::Kind::All)
    return QStringLiteral("Choose a year or a month for its climate report.");
  return report_;
}

QString RecordsSummary::reportFileName() const {
  // Year 2004 with month 3 gives 2004-03; a year's report gives 2004 alone.
  QString period = QString::number(reportPeriod_.year).rightJustified(4, u'0');
  if (reportPeriod_.kind == RecordsPeriod::Kind::Month)
    period += u'-' + QString::number(reportPeriod_.month).rightJustified(2, u'0');
  return QStringLiteral("climate-report-%1.txt").arg(period);
}

Status RecordsSummary::saveReport(const QString& path) const {
  // Covers the time before a first read and after a failed one, so a file already at path is not
  // replaced by an empty one.
  if (report_.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("There is no climate report to save."));
  return replacePublishedFile(path, report_.toUtf8());
}

}  // namespace nephelon

#include "remote/RecordStore.h"

#include "core/DateParser.h"
#include "core/MeasurementRange.h"
#include "core/Numbers.h"
#include "db/SqlText.h"
#include "import/HistoryStatements.h"
#include "remote/RemoteProtocol.h"

namespace nephelon {

namespace {

const QString kTitle = QStringLiteral("Update Database Error: ");

// The longest texts a record may put into History: TimeText "hh:mm",
// DateText "dd.mm.yyyy", and a wind direction far longer than any compass
// text a station writes. The columns themselves would take any length; a
// peer is not to fill the database with texts no reading has.
constexpr qsizetype kTimeTextWidth = 5;
constexpr qsizetype kDateTextWidth = 10;
constexpr qsizetype kWindDirWidth = 50;

// The number fields of a record and the History column each goes to; the
// codes (15..17) have no column range, only their 16 bits.
constexpr struct {
  int field;
  const char16_t* column;
} kNumberFields[] = {{1, u"Pressure"},    {2, u"InTemperature"}, {3, u"InHumidity"}, {4, u"OutTemperature"},
                     {5, u"OutHumidity"}, {6, u"Dewpoint"},      {7, u"Windchill"},  {8, u"WindSpeed"},
                     {10, u"RainTotal"},  {13, u"Rain1Hr"},      {14, u"Rain24Hr"},  {15, u"BarTrend"},
                     {16, u"Stability"},  {17, u"Storm"}};

}  // namespace

std::optional<DateTime> RecordStore::recordTime(const QStringList& fields) {
  if (fields.size() != kRecordFieldCount) return std::nullopt;
  if (fields[11].size() > kTimeTextWidth || fields[12].size() > kDateTextWidth) return std::nullopt;
  QString when = fields[12];
  when.replace(u'.', u'/');
  when += u' ';
  when += fields[11];
  return parseDateTime(when);
}

std::optional<HistoryRow> RecordStore::rowOf(const QStringList& fields, qint32 sourceId) {
  const auto t = recordTime(fields);
  if (!t || fields[9].size() > kWindDirWidth) return std::nullopt;

  double n[kRecordFieldCount] = {};
  HistoryRow row;
  for (const auto& [field, column] : kNumberFields) {
    // Empty is how a server writes a column that holds no value: stored
    // NULL, never as a reading of 0.
    if (QStringView(fields[field]).trimmed().isEmpty()) {
      row.setNull(column);
      continue;
    }
    const auto v = wholeNumber(fields[field]);
    if (!v) return std::nullopt;
    const MeasurementRange* range = measurementRange(column);
    if (range && !range->contains(*v)) return std::nullopt;
    n[field] = *v;
  }
  // The three codes are 16-bit codes of the reading: rounded as integers are,
  // and a record with one beyond that is malformed.
  for (int i : {15, 16, 17}) {
    const auto code = toInt16(n[i]);
    if (!code) return std::nullopt;
    n[i] = code.value();
  }
  row.pressure = n[1];
  row.inTemperature = n[2];
  row.inHumidity = n[3];
  row.outTemperature = n[4];
  row.outHumidity = n[5];
  row.dewpoint = n[6];
  row.windchill = n[7];
  row.windSpeed = n[8];
  if (fields[9] != QLatin1String("---")) row.windDir = fields[9];
  row.rainTotal = n[10];
  row.when = *t;
  row.rain1Hr = n[13];
  row.rain24Hr = n[14];
  row.barTrend = n[15];
  row.stability = n[16];
  row.storm = n[17];
  row.sourceId = sourceId;
  return row;
}

Result<std::optional<qint32>> RecordStore::localSourceId(const Database& db, const QString& name) {
  // The column compares without regard to letter case; of two names that
  // differ only in case, the one spelt exactly so wins.
  auto rs = db.query(QStringLiteral("SELECT SourceID, SourceName FROM Sources WHERE SourceName = ") + sqlText(name) +
                     QStringLiteral(" ORDER BY SourceID"));
  if (!rs) return rs.failure();
  const RecordSet& r = rs.value();
  std::optional<qint32> found;
  while (!r.atEnd()) {
    auto id = r.integer(QStringLiteral("SourceID"));
    if (!id) return id.failure();
    auto stored = r.text(QStringLiteral("SourceName"));
    if (!stored) return stored.failure();
    if (stored.value() == name) return std::optional<qint32>(id.value());
    if (!found) found = id.value();
    if (auto next = r.moveNext(); !next) return next.failure();
  }
  return found;
}

StoreOutcome RecordStore::store(const QString& sourceName, const QStringList& fields) {
  if (primaryDb_.isEmpty()) return StoreOutcome::NoLocalSource;
  const BusyPointer busy(env_.ui());

  const auto work = [&](const Database& db) -> Result<StoreOutcome> {
    auto id = localSourceId(db, sourceName);
    if (!id) return id.failure();
    if (!id.value()) return StoreOutcome::NoLocalSource;
    const auto when = recordTime(fields);
    if (!when) return StoreOutcome::Skipped;
    auto statements = HistoryStatements::prepare(db);
    if (!statements) return statements.failure();
    const HistoryStatements& st = statements.value();
    // A minute the source has is there, whatever the record's values say:
    // they are judged only for a row that is to be stored.
    auto there = st.exists(*id.value(), *when);
    if (!there) return there.failure();
    if (there.value()) return StoreOutcome::AlreadyPresent;
    const auto row = rowOf(fields, *id.value());
    if (!row) return StoreOutcome::Skipped;
    // Tests again under the write lock, in case another writer has just
    // stored that minute.
    auto inserted = st.store(*row);
    if (!inserted) return inserted.failure();
    return inserted.value() ? StoreOutcome::Stored : StoreOutcome::AlreadyPresent;
  };

  QString failure;
  if (batching_) {
    if (!held_) {
      auto opened = Database::open(primaryDb_);
      if (!opened) {
        env_.reportError(kTitle, opened.error());
        return StoreOutcome::Failed;
      }
      held_ = opened.value();
      transaction_.emplace(held_->transaction());
      if (!transaction_->ok()) {
        failure = databaseFailure(transaction_->error(), primaryDb_);
        transaction_.reset();
        held_.reset();
        env_.reportError(kTitle, failure);
        return StoreOutcome::Failed;
      }
    }
    auto outcome = work(*held_);
    if (outcome) return outcome.value();
    failure = databaseFailure(outcome.error(), primaryDb_);
  } else {
    // The connection is released before the failure is reported.
    {
      auto opened = Database::open(primaryDb_);
      if (opened) {
        auto outcome = work(opened.value());
        if (outcome) return outcome.value();
        failure = databaseFailure(outcome.error(), primaryDb_);
      } else {
        failure = opened.error();  // names the file already
      }
    }
  }
  env_.reportError(kTitle, failure);
  return StoreOutcome::Failed;
}

bool RecordStore::commitBatch() {
  batching_ = false;
  if (!transaction_) {
    held_.reset();
    return true;
  }
  const Status committed = transaction_->commit();
  transaction_.reset();  // rolls back if the commit failed
  held_.reset();
  if (!committed) {
    env_.reportError(kTitle, databaseFailure(committed.error(), primaryDb_));
    return false;
  }
  return true;
}

}  // namespace nephelon

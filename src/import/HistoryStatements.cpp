#include "import/HistoryStatements.h"

#include "db/Database.h"

#include <array>

namespace nephelon {

namespace {

// The minute of a reading as the three columns store it.
struct MinuteTexts {
  QString dateText;  // dd.mm.yyyy
  QString timeText;  // HH:nn
  DateTime dateRead;
};

QChar digit(int n) { return QChar(u'0' + n % 10); }

MinuteTexts textsOf(DateTime when) {
  const auto c = when.civil();
  const QChar date[] = {digit(c.day / 10),    digit(c.day),        u'.',
                        digit(c.month / 10),  digit(c.month),      u'.',
                        digit(c.year / 1000), digit(c.year / 100), digit(c.year / 10),
                        digit(c.year)};
  const QChar time[] = {digit(c.hour / 10), digit(c.hour), u':', digit(c.minute / 10), digit(c.minute)};
  // civil() rounds to the second, so dropping the seconds is exact.
  return {QString(date, 10), QString(time, 5), when.addSeconds(-c.second)};
}

}  // namespace

Result<HistoryStatements> HistoryStatements::prepare(const Database& db) {
  auto duplicate =
      db.prepare(QStringLiteral("SELECT 1 FROM HISTORY WHERE SourceID = ? AND DateText = ? AND TimeText = ?"));
  if (!duplicate) return duplicate.failure();
  auto insert =
      db.prepare(historyInsertHead() + QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                                      " ON CONFLICT DO NOTHING"));
  if (!insert) return insert.failure();
  return HistoryStatements(db, duplicate.value(), insert.value());
}

Result<bool> HistoryStatements::exists(qint32 sourceId, DateTime when) const {
  const MinuteTexts m = textsOf(when);
  auto found = duplicate_.query({sourceId, m.dateText, m.timeText});
  if (!found) return found.failure();
  const bool there = !found.value().atEnd();
  // Let go of the row before anything writes to the table.
  duplicate_.release();
  return there;
}

namespace {

std::array<SqlValue, kHistoryColumns> insertValues(const HistoryRow& r) {
  const MinuteTexts m = textsOf(r.when);
  std::array<SqlValue, kHistoryColumns> values{
      r.pressure,       r.inTemperature, r.inHumidity,
      r.outTemperature, r.outHumidity,   r.dewpoint,
      r.windchill,      r.windSpeed,     r.windDir ? SqlValue(*r.windDir) : SqlValue::null(),
      r.rain24Hr,       r.rainTotal,     m.timeText,
      m.dateText,       m.dateRead,      r.rain1Hr,
      r.barTrend,       r.stability,     r.storm,
      r.sourceId};
  if (r.nulls != 0) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (r.isNull(static_cast<int>(i))) values[i] = SqlValue::null();
    }
  }
  return values;
}

}  // namespace

void HistoryStatements::minuteTexts(DateTime when, QString& dateText, QString& timeText) {
  MinuteTexts m = textsOf(when);
  dateText = std::move(m.dateText);
  timeText = std::move(m.timeText);
}

Result<PreparedStatement> HistoryStatements::prepareDayTimes(const Database& db) {
  QString days = QStringLiteral("?");
  for (int d = 1; d < kDaysAhead; ++d) days += QStringLiteral(", ?");
  return db.prepare(QStringLiteral("SELECT DateText, TimeText FROM HISTORY WHERE SourceID = ? AND DateText IN (") +
                    days + u')');
}

std::array<SqlValue, kHistoryColumns> HistoryStatements::values(const HistoryRow& row) { return insertValues(row); }

Result<bool> HistoryStatements::insert(const HistoryRow& r) const {
  const auto values = insertValues(r);
  auto n = insert_.execute(values);
  if (!n) return n.failure();
  return n.value() == 1;
}

Result<bool> HistoryStatements::testAndInsert(const HistoryRow& row) const {
  auto there = exists(row.sourceId, row.when);
  if (!there) return there.failure();
  if (there.value()) return false;
  return insert(row);
}

Result<bool> HistoryStatements::store(const HistoryRow& row) const {
  if (db_.inTransaction()) return testAndInsert(row);
  // Under the write lock from before the test: another writer at the same
  // moment finds this row instead of inserting its own.
  Transaction tx = db_.transaction();
  if (!tx.ok()) return tx.failure();
  auto stored = testAndInsert(row);
  if (!stored) return stored;
  if (auto committed = tx.commit(); !committed) return committed.failure();
  return stored;
}

}  // namespace nephelon

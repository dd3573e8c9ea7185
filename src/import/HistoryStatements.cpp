#include "import/HistoryStatements.h"

#include "db/Database.h"

#include <algorithm>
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

// The row's values with the three texts of its minute as given.
std::array<SqlValue, kHistoryColumns> insertValues(const HistoryRow& r, SqlValue timeText, SqlValue dateText,
                                                   SqlValue dateRead) {
  std::array<SqlValue, kHistoryColumns> values{
      r.pressure,          r.inTemperature,     r.inHumidity,
      r.outTemperature,    r.outHumidity,       r.dewpoint,
      r.windchill,         r.windSpeed,         r.windDir ? SqlValue(*r.windDir) : SqlValue::null(),
      r.rain24Hr,          r.rainTotal,         std::move(timeText),
      std::move(dateText), std::move(dateRead), r.rain1Hr,
      r.barTrend,          r.stability,         r.storm,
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

std::array<SqlValue, kHistoryColumns> HistoryStatements::values(const HistoryRow& row) {
  const MinuteTexts m = textsOf(row.when);
  return insertValues(row, m.timeText, m.dateText, m.dateRead);
}

namespace {

// The three texts of the minute as the engine stores them, formatted in
// place: an import binds them for every row, and three QStrings a row cost
// more than the rest of the binding.
struct MinuteBytes {
  char dateText[10];  // dd.mm.yyyy
  char timeText[5];   // HH:nn
  char dateRead[19];  // yyyy-mm-dd HH:nn:00, as storedDateTime (Schema.h) writes it

  explicit MinuteBytes(DateTime when) {
    const auto c = when.civil();
    const auto two = [](char* out, int n) {
      out[0] = static_cast<char>('0' + n / 10 % 10);
      out[1] = static_cast<char>('0' + n % 10);
    };
    const auto four = [&](char* out, int n) {
      two(out, n / 100);
      two(out + 2, n);
    };
    two(dateText, c.day);
    dateText[2] = '.';
    two(dateText + 3, c.month);
    dateText[5] = '.';
    four(dateText + 6, c.year);
    two(timeText, c.hour);
    timeText[2] = ':';
    two(timeText + 3, c.minute);
    // civil() rounds to the second, so the minute with its seconds dropped
    // is this one.
    four(dateRead, c.year);
    dateRead[4] = '-';
    two(dateRead + 5, c.month);
    dateRead[7] = '-';
    two(dateRead + 8, c.day);
    dateRead[10] = ' ';
    std::copy_n(timeText, 5, dateRead + 11);
    std::copy_n(":00", 3, dateRead + 16);
  }
};

}  // namespace

Result<bool> HistoryStatements::insert(const HistoryRow& r) const {
  // The minute's texts as bytes that live until the run is over.
  const MinuteBytes m(r.when);
  const auto values = insertValues(r, SqlValue::utf8(QByteArrayView(m.timeText, sizeof m.timeText)),
                                   SqlValue::utf8(QByteArrayView(m.dateText, sizeof m.dateText)),
                                   SqlValue::utf8(QByteArrayView(m.dateRead, sizeof m.dateRead)));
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

/*
 * Builds the written SQL for one reading and, separately, runs the bound statements for a single
 * row. The column list ties the parts together: its order fixes the order of the values and the
 * meaning of each bit in a row's nulls. The text builders touch no database, while the last three
 * functions prepare a HistoryStatements on every call and pass a failure on.
 */
#include "import/HistoryRow.h"

#include "db/Database.h"
#include "db/SqlText.h"
#include "import/HistoryStatements.h"

namespace nephelon {

namespace {

const QString kSep = QStringLiteral(", ");

}  // namespace

QString historyDuplicateQuery(qint32 sourceId, DateTime when) {
  // sqlDateText / sqlTimeText carry their own apostrophes.
  return QStringLiteral("SELECT 1 FROM HISTORY WHERE SourceID = ") + QString::number(sourceId) +
         QStringLiteral(" AND DateText = ") + sqlDateText(when) + QStringLiteral(" AND TimeText = ") +
         sqlTimeText(when);
}

// Moving a name shifts the null bits, so historyInsertStatement and the bound values in
// HistoryStatements.cpp must change with it.
const QStringList& historyInsertColumns() {
  static const QStringList names{u"Pressure"_qs,    u"InTemperature"_qs, u"InHumidity"_qs, u"OutTemperature"_qs,
                                 u"OutHumidity"_qs, u"Dewpoint"_qs,      u"Windchill"_qs,  u"WindSpeed"_qs,
                                 u"WindDir"_qs,     u"Rain24Hr"_qs,      u"RainTotal"_qs,  u"TimeText"_qs,
                                 u"DateText"_qs,    u"DateRead"_qs,      u"Rain1Hr"_qs,    u"BarTrend"_qs,
                                 u"Stability"_qs,   u"Storm"_qs,         u"SourceID"_qs};
  return names;
}

void HistoryRow::setNull(QStringView column) {
  const auto at = historyInsertColumns().indexOf(column);
  // An unknown name gives -1 and is ignored, since a shift by -1 is undefined. "Rain24Hr" is at
  // index 9, so it sets bit 9.
  if (at >= 0) nulls |= 1U << at;
}

QString historyInsertHead() {
  return QStringLiteral("INSERT INTO History (") + historyInsertColumns().join(QStringLiteral(", ")) +
         QStringLiteral(") VALUES (");
}

QString historyInsertStatement(const HistoryRow& r) {
  QString s;
  s.reserve(400);
  s += historyInsertHead();
  int column = 0;
  // Steps column on for a NULL too, so the calls must follow the column order.
  const auto number = [&](double v) { return r.isNull(column++) ? QStringLiteral("NULL") : sqlNumber(v); };
  for (double v : {r.pressure, r.inTemperature, r.inHumidity, r.outTemperature, r.outHumidity, r.dewpoint, r.windchill,
                   r.windSpeed}) {
    s += number(v);
    s += kSep;
  }
  s += r.windDir ? sqlText(*r.windDir) : QStringLiteral("NULL");
  // WindDir does not go through number, so its place, 8, is stepped over by hand and rain24Hr
  // tests bit 9.
  ++column;
  s += kSep;
  s += number(r.rain24Hr);
  s += kSep;
  s += number(r.rainTotal);
  s += kSep;
  column += 3;  // the three texts of the minute
  s += sqlTimeText(r.when);
  s += kSep;
  s += sqlDateText(r.when);
  s += kSep;
  s += sqlDateTimeLiteral(r.when);
  for (double v : {r.rain1Hr, r.barTrend, r.stability, r.storm}) {
    s += kSep;
    s += number(v);
  }
  s += kSep;
  s += QString::number(r.sourceId);
  s += u')';
  return s;
}

// Prepared for the one call: the same statements as an import runs, so every
// writer stores a row the same way.
Result<bool> historyRowExists(const Database& db, qint32 sourceId, DateTime when) {
  // prepare readies the insert as well, so even this test fails if the insert cannot be prepared.
  auto st = HistoryStatements::prepare(db);
  if (!st) return st.failure();
  return st.value().exists(sourceId, when);
}

Result<bool> insertHistoryRow(const Database& db, const HistoryRow& row) {
  auto st = HistoryStatements::prepare(db);
  if (!st) return st.failure();
  return st.value().insert(row);
}

Result<bool> storeHistoryRow(const Database& db, const HistoryRow& row) {
  auto st = HistoryStatements::prepare(db);
  if (!st) return st.failure();
  return st.value().store(row);
}

}  // namespace nephelon

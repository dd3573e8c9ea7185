#include "import/HistoryRow.h"

#include "db/Database.h"
#include "db/SqlText.h"

#include <cmath>

namespace nephelon {

namespace {

const QString kSep = QStringLiteral(", ");

bool allFinite(const HistoryRow& r) {
  for (double v : {r.pressure, r.inTemperature, r.inHumidity, r.outTemperature, r.outHumidity,
                   r.dewpoint, r.windchill, r.windSpeed, r.rain24Hr, r.rainTotal, r.rain1Hr,
                   r.barTrend, r.stability, r.storm}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

QString historyDuplicateQuery(qint32 sourceId, DateTime when) {
  // sqlDateText / sqlTimeText carry their own apostrophes.
  return QStringLiteral("SELECT 1 FROM HISTORY WHERE SourceID = ") + QString::number(sourceId) +
         QStringLiteral(" AND DateText = ") + sqlDateText(when) + QStringLiteral(" AND TimeText = ") +
         sqlTimeText(when);
}

QString historyInsertStatement(const HistoryRow& r) {
  QString s;
  s.reserve(400);
  s += QStringLiteral(
      "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity,"
      " Dewpoint, Windchill, WindSpeed, WindDir, Rain24Hr, RainTotal, TimeText, DateText,"
      " DateRead, Rain1Hr, BarTrend, Stability, Storm, SourceID) VALUES (");
  for (double v : {r.pressure, r.inTemperature, r.inHumidity, r.outTemperature, r.outHumidity,
                   r.dewpoint, r.windchill, r.windSpeed}) {
    s += sqlNumber(v);
    s += kSep;
  }
  s += r.windDir ? sqlText(*r.windDir) : QStringLiteral("NULL");
  s += kSep;
  s += sqlNumber(r.rain24Hr);
  s += kSep;
  s += sqlNumber(r.rainTotal);
  s += kSep;
  s += sqlTimeText(r.when);
  s += kSep;
  s += sqlDateText(r.when);
  s += kSep;
  s += sqlDateTimeLiteral(r.when);
  for (double v : {r.rain1Hr, r.barTrend, r.stability, r.storm}) {
    s += kSep;
    s += sqlNumber(v);
  }
  s += kSep;
  s += QString::number(r.sourceId);
  s += u')';
  return s;
}

Result<bool> historyRowExists(const Database& db, qint32 sourceId, DateTime when) {
  // The cursor is released on return, before any insert, so the read never
  // holds a statement open while the table changes under it.
  auto found = db.query(historyDuplicateQuery(sourceId, when));
  if (!found) return Error(found.error());
  return !found.value().atEnd();
}

Status insertHistoryRow(const Database& db, const HistoryRow& row) {
  if (!allFinite(row)) return Error(errors::overflow());
  auto n = db.execute(historyInsertStatement(row));
  if (!n) return Error(n.error());
  return success();
}

Result<bool> storeHistoryRow(const Database& db, const HistoryRow& row) {
  auto exists = historyRowExists(db, row.sourceId, row.when);
  if (!exists) return Error(exists.error());
  if (exists.value()) return false;
  auto inserted = insertHistoryRow(db, row);
  if (!inserted) return Error(inserted.error());
  return true;
}

}  // namespace nephelon

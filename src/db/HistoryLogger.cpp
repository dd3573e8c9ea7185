#include "db/HistoryLogger.h"

#include "sources/Source.h"
#include "db/Database.h"
#include "db/SqlText.h"

namespace nephelon {

namespace {

QString insertStatement(const Source& source) {
  const Reading& w = source.wData();
  const DateTime when = w.ReadDate();
  const QString sep = QStringLiteral(", ");
  return QStringLiteral(
             "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity,"
             " Dewpoint, Windchill, WindSpeed, WindDir, RainTotal, TimeText, DateText, DateRead,"
             " Rain1Hr, Rain24Hr, BarTrend, Stability, Storm, SourceID) VALUES (") +
         sqlNumber(w.Barometer()) + sep + sqlNumber(w.TemperatureIn()) + sep +
         sqlNumber(w.HumidityIn()) + sep + sqlNumber(w.TemperatureOut()) + sep +
         sqlNumber(w.HumidityOut()) + sep + sqlNumber(w.Dewpoint()) + sep +
         sqlNumber(w.WindChill()) + sep + sqlFixed(w.WindSpeed(), 1) + sep +
         sqlText(w.WindDirection()) + sep + sqlNumber(w.RainTotal()) + sep + sqlTimeText(when) +
         sep + sqlDateText(when) + sep + sqlDateTimeLiteral(when) + sep + sqlNumber(w.Rain1hr()) +
         sep + sqlNumber(w.Rain24hr()) + sep + QString::number(w.TrendData()) + sep +
         QString::number(w.StabilityData()) + sep + QString::number(w.StormWarningData()) + sep +
         QString::number(source.sourceID()) + QStringLiteral(") ON CONFLICT DO NOTHING");
}

}  // namespace

bool logReading(const Env& env, const QString& primaryDb, const Source& source) {
  return logReadingOutcome(env, primaryDb, source) != LogOutcome::Failed;
}

LogOutcome logReadingOutcome(const Env& env, const QString& primaryDb, const Source& source) {
  if (primaryDb.isEmpty()) return LogOutcome::Failed;
  bool exists = false;
  const Status s =
      withDatabase(env, primaryDb, QStringLiteral("Database Write Error: "), [&](const Database& db) -> Status {
        // The test and the insert are one step under the write lock: two
        // writers at once (cron's --once beside the cycle) would otherwise
        // both find nothing and both insert.
        Transaction tx = db.transaction();
        if (!tx.ok()) return Error(tx.error());
        {
          auto rs = db.query(QStringLiteral("SELECT 1 FROM HISTORY WHERE SourceID = ") +
                             QString::number(source.sourceID()) + QStringLiteral(" AND DateRead = ") +
                             sqlDateTimeLiteral(source.wData().ReadDate()));
          if (!rs) return Error(rs.error());
          exists = !rs.value().atEnd();
        }
        if (exists) return success();  // nothing written: the guard lets go
        auto n = db.execute(insertStatement(source));
        if (!n) return Error(n.error());
        // No row changed: the unique index already holds that minute.
        exists = n.value() == 0;
        return tx.commit();
      });
  if (!s) return LogOutcome::Failed;
  return exists ? LogOutcome::AlreadyThere : LogOutcome::Inserted;
}

}  // namespace nephelon

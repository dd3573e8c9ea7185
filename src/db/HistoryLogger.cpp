/*
 * Turns a reading into one INSERT and runs it behind a duplicate test in a single transaction.
 * Both logReadingOutcome overloads pass logOn to a withDatabase, one with the environment alone
 * and the other through the kept connections, and get back a Status plus the exists flag, set by
 * reference. outcomeOf folds these two into a LogOutcome, which logReading reduces to a bool.
 */
#include "db/HistoryLogger.h"

#include "db/Database.h"
#include "db/KeptConnections.h"
#include "db/SqlText.h"

namespace nephelon {

namespace {

QString insertStatement(qint32 sourceID, const Reading& w) {
  const DateTime when = w.readDate;
  const QString sep = QStringLiteral(", ");
  // The values follow the column list position by position, so a column added or moved needs the
  // same change in both. readDate fills three columns: TimeText, DateText and DateRead. A row that
  // a unique index refuses ends as zero changed rows, not as an error, which logOn relies on.
  return QStringLiteral(
             "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity,"
             " Dewpoint, Windchill, WindSpeed, WindDir, RainTotal, TimeText, DateText, DateRead,"
             " Rain1Hr, Rain24Hr, BarTrend, Stability, Storm, SourceID) VALUES (") +
         sqlNumber(w.barometer) + sep + sqlNumber(w.temperatureIn) + sep + sqlNumber(w.humidityIn) + sep +
         sqlNumber(w.temperatureOut) + sep + sqlNumber(w.humidityOut) + sep + sqlNumber(w.dewpoint) + sep +
         sqlNumber(w.windChill) + sep + sqlFixed(w.windSpeed, 1) + sep + sqlText(w.windDirection) + sep +
         sqlNumber(w.rainTotal) + sep + sqlTimeText(when) + sep + sqlDateText(when) + sep + sqlDateTimeLiteral(when) +
         sep + sqlNumber(w.rain1hr) + sep + sqlNumber(w.rain24hr) + sep + QString::number(w.trend.code) + sep +
         QString::number(w.stability.code) + sep + QString::number(w.stormWarning.code) + sep +
         QString::number(sourceID) + QStringLiteral(") ON CONFLICT DO NOTHING");
}

// The test and the insert as one step under the write lock: two writers at
// once (cron's --once beside the cycle) would otherwise both find nothing and
// both insert. exists: whether the minute's row was there already.
Status logOn(const Database& db, qint32 sourceID, const Reading& reading, bool& exists) {
  // Cleared at the start so that a run reports only what it found itself, whatever the caller's
  // flag held before.
  exists = false;
  Transaction tx = db.transaction();
  if (!tx.ok()) return tx.failure();
  {
    // The inner block ends this result's life before the insert and the commit use the same
    // connection.
    auto rs = db.query(QStringLiteral("SELECT 1 FROM HISTORY WHERE SourceID = ") + QString::number(sourceID) +
                       QStringLiteral(" AND DateRead = ") + sqlDateTimeLiteral(reading.readDate));
    if (!rs) return rs.failure();
    exists = !rs.value().atEnd();
  }
  if (exists) return success();  // nothing written: the guard lets go
  auto n = db.execute(insertStatement(sourceID, reading));
  if (!n) return n.failure();
  // No row changed: the unique index already holds that minute.
  exists = n.value() == 0;
  return tx.commit();
}

LogOutcome outcomeOf(const Status& s, bool exists) {
  // The status is tested first: after a failed commit exists may hold either value and says
  // nothing about the stored row.
  if (!s) return LogOutcome::Failed;
  return exists ? LogOutcome::AlreadyThere : LogOutcome::Inserted;
}

}  // namespace

bool logReading(const Env& env, const QString& primaryDb, qint32 sourceID, const Reading& reading) {
  return logReadingOutcome(env, primaryDb, sourceID, reading) != LogOutcome::Failed;
}

LogOutcome logReadingOutcome(const Env& env, const QString& primaryDb, qint32 sourceID, const Reading& reading) {
  if (primaryDb.isEmpty()) return LogOutcome::Failed;
  bool exists = false;
  const Status s = withDatabase(env, primaryDb, QStringLiteral("Database Write Error: "),
                                [&](const Database& db) { return logOn(db, sourceID, reading, exists); });
  return outcomeOf(s, exists);
}

LogOutcome logReadingOutcome(const Env& env, KeptConnections& kept, const QString& primaryDb, qint32 sourceID,
                             const Reading& reading) {
  if (primaryDb.isEmpty()) return LogOutcome::Failed;
  bool exists = false;
  const Status s = kept.withDatabase(env, primaryDb, QStringLiteral("Database Write Error: "),
                                     [&](const Database& db) { return logOn(db, sourceID, reading, exists); });
  return outcomeOf(s, exists);
}

}  // namespace nephelon

#include "db/HistoryDays.h"

#include "db/Connection.h"
#include "db/Database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace nephelon {

namespace {

// History's number columns: the ones a max and min summary can read.
const char* const kColumns[] = {"Pressure", "InTemperature", "InHumidity", "OutTemperature",
                                "OutHumidity", "Dewpoint", "Windchill", "WindSpeed",
                                "RainTotal", "Rain1Hr", "Rain24Hr"};

const char* const kObjects[] = {"HistoryDays", "HistoryDaysStale", "HistoryDaysOnInsert", "HistoryDaysOnUpdate",
                                "HistoryDaysOnDelete"};

// How many stale days one commit rebuilds at most: a long backlog (rows
// written by another program) is worked off over several commits, so no
// single writer is held up for long.
constexpr int kDaysPerCommit = 400;

// Marks the day of row (NEW or OLD) stale, once. NOT EXISTS rather than a
// conflict clause: a conflict clause of the statement that fires the trigger
// would override the trigger's own, so an "INSERT OR ABORT INTO History"
// would fail on a day already marked.
QString markDay(const QString& row) {
  const QString day = QStringLiteral("substr(%1.DateRead, 1, 10)").arg(row);
  return QStringLiteral(
             " INSERT INTO HistoryDaysStale (SourceID, Day) SELECT %1.SourceID, %2"
             " WHERE %1.SourceID IS NOT NULL AND %1.DateRead IS NOT NULL"
             " AND NOT EXISTS (SELECT 1 FROM HistoryDaysStale WHERE SourceID = %1.SourceID AND Day = %2);")
      .arg(row, day);
}

// The stale days one refresh takes, in key order.
QString chosenDays(int maxDays) {
  return QStringLiteral("(SELECT SourceID, Day FROM HistoryDaysStale ORDER BY SourceID, Day LIMIT %1)")
      .arg(maxDays);
}

QString refreshStatements(int maxDays) {
  QString names;
  QString aggregates;
  for (const char* c : kColumns) {
    names += QStringLiteral(", Min%1, Max%1").arg(QLatin1String(c));
    aggregates += QStringLiteral(", MIN(h.%1), MAX(h.%1)").arg(QLatin1String(c));
  }
  const QString chosen = chosenDays(maxDays);
  return QStringLiteral("DELETE FROM HistoryDays WHERE (SourceID, Day) IN ") + chosen + u';' +
         QStringLiteral("INSERT INTO HistoryDays (SourceID, Day, DateText") + names + u')' +
         QStringLiteral(" SELECT s.SourceID, s.Day, h.DateText") + aggregates + QStringLiteral(" FROM ") + chosen +
         QStringLiteral(
             " AS s CROSS JOIN History AS h ON h.SourceID = s.SourceID"
             " AND h.DateRead BETWEEN s.Day || ' 00:00:00' AND s.Day || ' 23:59:59'"
             " GROUP BY s.SourceID, s.Day, h.DateText;") +
         QStringLiteral("DELETE FROM HistoryDaysStale WHERE (SourceID, Day) IN ") + chosen + u';';
}

// The same rebuild on PostgreSQL, one statement in one snapshot: the days
// taken off the stale list are the days rebuilt, whatever other writers
// mark meanwhile (their marks wait for this commit and then stand).
QString postgresRefreshStatement(int maxDays) {
  QString names;
  QString aggregates;
  for (const char* c : kColumns) {
    names += QStringLiteral(", Min%1, Max%1").arg(QLatin1String(c));
    aggregates += QStringLiteral(", MIN(h.%1), MAX(h.%1)").arg(QLatin1String(c));
  }
  return QStringLiteral(
             "WITH chosen AS (DELETE FROM HistoryDaysStale WHERE (SourceID, Day) IN "
             "(SELECT SourceID, Day FROM HistoryDaysStale ORDER BY SourceID, Day LIMIT %1) RETURNING SourceID, Day),"
             " gone AS (DELETE FROM HistoryDays AS d USING chosen AS c WHERE d.SourceID = c.SourceID AND d.Day = c.Day)"
             " INSERT INTO HistoryDays (SourceID, Day, DateText")
             .arg(maxDays) +
         names + QStringLiteral(") SELECT s.SourceID, s.Day, h.DateText") + aggregates +
         QStringLiteral(
             " FROM chosen AS s JOIN History AS h ON h.SourceID = s.SourceID"
             " AND h.DateRead BETWEEN s.Day || ' 00:00:00' AND s.Day || ' 23:59:59'"
             " GROUP BY s.SourceID, s.Day, h.DateText");
}

QStringList postgresSchema() {
  QString columns;
  for (const char* c : kColumns) {
    columns += QStringLiteral(", Min%1 double precision, Max%1 double precision").arg(QLatin1String(c));
  }
  // Statement triggers over the rows a statement changed: one mark per day,
  // however many rows a statement (a \copy) writes.
  const auto mark = [](const char* rows) {
    return QStringLiteral(
               "INSERT INTO HistoryDaysStale (SourceID, Day) SELECT DISTINCT SourceID, substr(DateRead, 1, 10)"
               " FROM %1 WHERE SourceID IS NOT NULL AND DateRead IS NOT NULL ON CONFLICT DO NOTHING;")
        .arg(QLatin1String(rows));
  };
  const auto function = [](const char* name, const QString& body) {
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$BEGIN ")
               .arg(QLatin1String(name)) +
           body + QStringLiteral(" RETURN NULL; END$body$");
  };
  return {
      QStringLiteral("CREATE TABLE HistoryDays (SourceID integer, Day text COLLATE \"C\", DateText text COLLATE \"C\"") +
          columns + u')',
      QStringLiteral("CREATE INDEX HistoryDaysBySourceAndDay ON HistoryDays (SourceID, Day)"),
      QStringLiteral(
          "CREATE TABLE HistoryDaysStale (SourceID integer NOT NULL, Day text COLLATE \"C\" NOT NULL,"
          " PRIMARY KEY (SourceID, Day))"),
      function("historydays_mark_new", mark("new_rows")),
      function("historydays_mark_old", mark("old_rows")),
      function("historydays_mark_both", mark("old_rows") + u' ' + mark("new_rows")),
      QStringLiteral("CREATE TRIGGER HistoryDaysOnInsert AFTER INSERT ON History REFERENCING NEW TABLE AS new_rows"
                     " FOR EACH STATEMENT EXECUTE FUNCTION historydays_mark_new()"),
      QStringLiteral("CREATE TRIGGER HistoryDaysOnUpdate AFTER UPDATE ON History"
                     " REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows"
                     " FOR EACH STATEMENT EXECUTE FUNCTION historydays_mark_both()"),
      QStringLiteral("CREATE TRIGGER HistoryDaysOnDelete AFTER DELETE ON History REFERENCING OLD TABLE AS old_rows"
                     " FOR EACH STATEMENT EXECUTE FUNCTION historydays_mark_old()"),
  };
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

QString dayText(DateTime value) {
  const auto c = value.civil();
  return QStringLiteral("%1-%2-%3")
      .arg(c.year, 4, 10, QLatin1Char('0'))
      .arg(c.month, 2, 10, QLatin1Char('0'))
      .arg(c.day, 2, 10, QLatin1Char('0'));
}

Result<int> staleDays(const Database& db) {
  auto rows = db.query(QStringLiteral("SELECT count(*) FROM HistoryDaysStale"));
  if (!rows) return Error(rows.error());
  return rows.value().integer(0);
}

}  // namespace

QStringList historyDaysSchema(Engine engine) {
  if (engine == Engine::PostgreSQL) return postgresSchema();
  QString columns;
  for (const char* c : kColumns) columns += QStringLiteral(", Min%1, Max%1").arg(QLatin1String(c));
  return {
      // DateText and the values without a type: they hold what History
      // holds, unconverted, so MIN and MAX over them give what they give
      // over History.
      QStringLiteral("CREATE TABLE HistoryDays (SourceID INTEGER, Day TEXT, DateText") + columns + u')',
      QStringLiteral("CREATE INDEX HistoryDaysBySourceAndDay ON HistoryDays (SourceID, Day)"),
      QStringLiteral(
          "CREATE TABLE HistoryDaysStale (SourceID INTEGER NOT NULL, Day TEXT NOT NULL,"
          " PRIMARY KEY (SourceID, Day)) WITHOUT ROWID"),
      QStringLiteral("CREATE TRIGGER HistoryDaysOnInsert AFTER INSERT ON History BEGIN") + markDay(u"NEW"_qs) +
          QStringLiteral(" END"),
      QStringLiteral("CREATE TRIGGER HistoryDaysOnUpdate AFTER UPDATE ON History BEGIN") + markDay(u"OLD"_qs) +
          markDay(u"NEW"_qs) + QStringLiteral(" END"),
      QStringLiteral("CREATE TRIGGER HistoryDaysOnDelete AFTER DELETE ON History BEGIN") + markDay(u"OLD"_qs) +
          QStringLiteral(" END"),
  };
}

Result<bool> hasHistoryDays(const Database& db) {
  if (db.engine() == Engine::PostgreSQL) {
    auto rows = db.query(QStringLiteral(
        "SELECT (SELECT count(*) FROM pg_class WHERE relname IN ('historydays', 'historydaysstale')"
        " AND relnamespace = current_schema()::regnamespace) + (SELECT count(*) FROM pg_trigger"
        " WHERE tgrelid = to_regclass('history') AND tgname IN"
        " ('historydaysoninsert', 'historydaysonupdate', 'historydaysondelete'))"));
    if (!rows) return Error(rows.error());
    auto n = rows.value().integer(0);
    if (!n) return Error(n.error());
    return n.value() == static_cast<int>(std::size(kObjects));
  }
  QString names;
  for (const char* o : kObjects) names += (names.isEmpty() ? QStringLiteral("'") : QStringLiteral(", '")) +
                                          QLatin1String(o) + u'\'';
  auto rows = db.query(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name IN (") + names + u')');
  if (!rows) return Error(rows.error());
  auto n = rows.value().integer(0);
  if (!n) return Error(n.error());
  return n.value() == static_cast<int>(std::size(kObjects));
}

Status buildHistoryDays(const Database& db, const std::function<void(int, int)>& progress) {
  int total = 0;
  {
    Transaction tx = db.transaction();
    if (!tx.ok()) return Error(tx.error());
    auto there = hasHistoryDays(db);
    if (!there) return Error(there.error());
    if (there.value()) return success();
    for (const QString& statement : historyDaysSchema(db.engine())) {
      if (auto r = db.executeNative(statement); !r) return Error(r.error());
    }
    // From here on the triggers mark what other writers change, so every
    // day is either built or stale.
    auto marked = db.execute(QStringLiteral(
        "INSERT INTO HistoryDaysStale (SourceID, Day) SELECT DISTINCT SourceID, substr(DateRead, 1, 10)"
        " FROM History WHERE SourceID IS NOT NULL AND DateRead IS NOT NULL"));
    if (!marked) return Error(marked.error());
    total = marked.value();
    if (progress) progress(0, total);
    // The commit builds the first batch of days, as every commit does.
    if (auto s = tx.commit(); !s) return s;
  }
  for (int before = total;;) {
    auto left = staleDays(db);
    if (!left) return Error(left.error());
    // Other writers may have marked days meanwhile: never past the end.
    if (progress) progress(std::max(0, total - left.value()), total);
    if (left.value() == 0) return success();
    if (left.value() >= before) return Error(QStringLiteral("The daily summary of History could not be built."));
    before = left.value();
    db.letWaitingWritersIn();
    Transaction tx = db.transaction();
    if (!tx.ok()) return Error(tx.error());
    if (auto s = tx.commit(); !s) return s;
  }
}

void refreshStaleDays(Connection& connection) {
  if (connection.engine() == Engine::PostgreSQL) {
    if (!connection.inTransaction()) return;
    static const QString kRefresh = QStringLiteral("SAVEPOINT historydays_refresh; ") +
                                    postgresRefreshStatement(kDaysPerCommit) +
                                    QStringLiteral("; RELEASE historydays_refresh");
    if (!connection.execNative(kRefresh)) {
      // Undone whole: the days stay stale and readers take them from History.
      (void)connection.execNative(QStringLiteral("ROLLBACK TO historydays_refresh; RELEASE historydays_refresh"));
    }
    return;
  }
  sqlite3* db = connection.raw();
  if (sqlite3_get_autocommit(db) != 0) return;  // the transaction is gone already
  if (sqlite3_table_column_metadata(db, "main", "HistoryDaysStale", "Day", nullptr, nullptr, nullptr, nullptr,
                                    nullptr) != SQLITE_OK ||
      sqlite3_table_column_metadata(db, "main", "HistoryDays", "Day", nullptr, nullptr, nullptr, nullptr,
                                    nullptr) != SQLITE_OK) {
    return;
  }
  sqlite3_stmt* any = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM HistoryDaysStale LIMIT 1", -1, &any, nullptr) != SQLITE_OK) {
    sqlite3_finalize(any);
    return;
  }
  const bool stale = sqlite3_step(any) == SQLITE_ROW;
  sqlite3_finalize(any);
  if (!stale) return;
  static const QByteArray kRefresh = refreshStatements(kDaysPerCommit).toUtf8();
  if (!exec(db, "SAVEPOINT HistoryDaysRefresh")) return;
  if (exec(db, kRefresh.constData())) {
    (void)exec(db, "RELEASE HistoryDaysRefresh");
    return;
  }
  // Undone whole: the days stay stale and readers take them from History.
  (void)exec(db, "ROLLBACK TO HistoryDaysRefresh");
  (void)exec(db, "RELEASE HistoryDaysRefresh");
}

bool historyDaysHolds(const QString& column) {
  for (const char* c : kColumns) {
    if (column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QString historyDaysMaxMinStatement(const QString& column, qint32 dataID, DateTime from, DateTime to) {
  const QString id = QString::number(dataID);
  const QString first = u'\'' + dayText(from) + u'\'';
  const QString beforeLast = u'\'' + dayText(to.addDays(-1)) + u'\'';
  const QString last = dayText(to);
  return QStringLiteral(
             "SELECT Right(DateText, 4) & Mid(DateText, 4, 2) & Left(DateText, 2) AS DateTxt,"
             " DateText, Min(Low) AS MinData, Max(High) AS MaxData FROM (") +
         QStringLiteral("SELECT DateText, Min%1 AS Low, Max%1 AS High FROM HistoryDays AS d WHERE SourceID = ")
             .arg(column) +
         id + QStringLiteral(" AND Day BETWEEN ") + first + QStringLiteral(" AND ") + beforeLast +
         QStringLiteral(
             " AND NOT EXISTS (SELECT 1 FROM HistoryDaysStale AS s WHERE s.SourceID = d.SourceID AND s.Day = d.Day)"
             " UNION ALL ") +
         QStringLiteral(
             "SELECT h.DateText, h.%1, h.%1 FROM HistoryDaysStale AS s CROSS JOIN History AS h"
             " ON h.SourceID = s.SourceID AND h.DateRead BETWEEN s.Day || ' 00:00:00' AND s.Day || ' 23:59:59'"
             " WHERE s.SourceID = ")
             .arg(column) +
         id + QStringLiteral(" AND s.Day BETWEEN ") + first + QStringLiteral(" AND ") + beforeLast +
         QStringLiteral(" UNION ALL ") +
         QStringLiteral("SELECT DateText, %1, %1 FROM History WHERE SourceID = ").arg(column) + id +
         QStringLiteral(" AND DateRead BETWEEN '") + last + QStringLiteral(" 00:00:00' AND '") + last +
         QStringLiteral(" 23:59:00') AS days GROUP BY DateText ORDER BY 1");
}

}  // namespace nephelon

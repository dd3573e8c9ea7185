#include "db/HistoryDays.h"

#include "db/Connection.h"
#include "db/Database.h"
#include "db/PgCursor.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nephelon {

namespace {

// History's number columns: the ones a max and min summary can read.
const char* const kColumns[] = {"Pressure",  "InTemperature", "InHumidity", "OutTemperature", "OutHumidity", "Dewpoint",
                                "Windchill", "WindSpeed",     "RainTotal",  "Rain1Hr",        "Rain24Hr"};

// The index is the one the summary finds a day's rows by.
// The rain counter whose reading at the rain day's start (09:00) the
// summary keeps: a rain day's rain is the difference of two such readings,
// as the rainfall summary counts it, and each stays within its own day.
const char* const kRainCounter = "RainTotal";

// The 16 compass points as the station writes them, clockwise from north:
// WindFrom<Point> sums the day's wind speeds from each, as the wind rose
// does (numbers above 0 only, the point matched exactly, letter case too).
const char* const kPoints[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                               "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
const char* const kWindSpeed = "WindSpeed";
const char* const kWindDirection = "WindDir";

// Every column each number column has in the summary, after its name.
const char* const kPerColumn[] = {"Min%1", "Max%1", "Min%1Time", "Max%1Time", "Sum%1", "Count%1"};

// The columns of a day's row after DateText, in the order of the insert.
QString summaryColumns() {
  QString names;
  for (const char* c : kColumns) {
    for (const char* f : kPerColumn) names += QStringLiteral(", ") + QString::fromLatin1(f).arg(QLatin1String(c));
  }
  names += QStringLiteral(", RainDayStart, RainDayStartTime");
  for (const char* p : kPoints) names += QStringLiteral(", WindFrom") + QLatin1String(p);
  return names;
}

const char* const kObjects[] = {"HistoryDays",         "HistoryDaysStale",    "HistoryDaysOnInsert",
                                "HistoryDaysOnUpdate", "HistoryDaysOnDelete", "HistoryBySourceAndDate"};

// How many stale days one commit rebuilds at most: a long backlog (rows
// written by another program) is worked off over several commits, so no
// single writer is held up for long.
constexpr int kDaysPerCommit = 400;
// Stale days a commit leaves to readers: each costs a reader the day's
// rows from History, a few hundred.
constexpr int kFewDays = 8;

// The day of row (NEW or OLD) is marked: whether it needs marking.
QString unmarked(const QString& row) {
  return QStringLiteral(
             "(%1.SourceID IS NOT NULL AND %1.DateRead IS NOT NULL AND NOT EXISTS (SELECT 1 FROM HistoryDaysStale"
             " WHERE SourceID = %1.SourceID AND Day = substr(%1.DateRead, 1, 10)))")
      .arg(row);
}

// Marks the day of row stale, once. The test sits in the trigger's WHEN,
// so that a row whose day is marked already (nearly every row of an
// import) runs no INSERT at all; the statement costs several times the
// test. A trigger on one row needs no second test in its body; the update's,
// on two, tests each. NOT EXISTS rather than a conflict clause: the conflict
// clause of the statement that fires the trigger would override the
// trigger's own, so an "INSERT OR ABORT INTO History" would fail on a day
// marked already. Every connection parses these at its first statement,
// hence the short bodies.
QString trigger(const char* name, const char* event, const QStringList& rows) {
  QStringList when;
  QString body;
  for (const QString& row : rows) {
    when << unmarked(row);
    body += QStringLiteral(" INSERT INTO HistoryDaysStale SELECT %1.SourceID, substr(%1.DateRead, 1, 10)").arg(row) +
            (rows.size() > 1 ? QStringLiteral(" WHERE ") + unmarked(row) : QString()) + u';';
  }
  return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON History WHEN ").arg(QLatin1String(name), QLatin1String(event)) +
         when.join(QStringLiteral(" OR ")) + QStringLiteral(" BEGIN") + body + QStringLiteral(" END");
}

// The rows of a day, by the (SourceID, DateRead) index: left to itself the
// planner may take the (SourceID, DateText) one and walk every row of the
// source for each day.
const char* const kDayRows =
    " CROSS JOIN History AS h INDEXED BY HistoryBySourceAndDate ON h.SourceID = s.SourceID"
    " AND h.DateRead BETWEEN s.Day || ' 00:00:00' AND s.Day || ' 23:59:59'";

// The statements of a refresh: the old rows of the days go, the days' rows
// of History are read in day order (the days from HistoryDaysStale itself,
// in its key order, so nothing is sorted), the new rows go in, the marks
// go. Each takes the stale days up to the key (?1, ?2) when bounded, all of
// them otherwise.
struct RefreshStatements {
  QByteArray deleteDays;
  QByteArray readRows;
  QByteArray insertDay;
  QByteArray deleteMarks;
};

RefreshStatements refreshStatements(bool bounded) {
  const QString names = summaryColumns();
  QString columns;
  QString marks = QStringLiteral(", ?, ?");
  for (const char* c : kColumns) {
    columns += QStringLiteral(", h.%1").arg(QLatin1String(c));
    marks += QStringLiteral(", ?, ?, ?, ?, ?, ?");
  }
  columns += QStringLiteral(", h.") + QLatin1String(kWindDirection);
  for (std::size_t p = 0; p < std::size(kPoints); ++p) marks += QStringLiteral(", ?");
  const QString upTo = bounded ? QStringLiteral(" WHERE (SourceID, Day) <= (?1, ?2)") : QString();
  const QString sUpTo = bounded ? QStringLiteral(" WHERE (s.SourceID, s.Day) <= (?1, ?2)") : QString();
  return {
      (QStringLiteral("DELETE FROM HistoryDays WHERE (SourceID, Day) IN (SELECT SourceID, Day FROM HistoryDaysStale") +
       upTo + u')')
          .toUtf8(),
      (QStringLiteral("SELECT s.SourceID, s.Day, h.DateText, h.DateRead") + columns +
       QStringLiteral(" FROM HistoryDaysStale AS s") + QLatin1String(kDayRows) + sUpTo +
       QStringLiteral(" ORDER BY s.SourceID, s.Day"))
          .toUtf8(),
      (QStringLiteral("INSERT INTO HistoryDays (SourceID, Day, DateText") + names +
       QStringLiteral(") VALUES (?, ?, ?") + marks + u')')
          .toUtf8(),
      (QStringLiteral("DELETE FROM HistoryDaysStale") + upTo).toUtf8(),
  };
}

// One value as the engine compares it for MIN, MAX and GROUP BY with the
// BINARY collation: NULL first, then numbers by value (whole and real
// alike), then texts and then blobs byte by byte, a shorter prefix first.
// Numbers are held as they are, texts and blobs as their bytes, so keeping
// the best value so far costs no allocation once a few are seen.
struct Value {
  int type = SQLITE_NULL;
  sqlite3_int64 whole = 0;
  double real = 0;
  std::string bytes;

  void set(sqlite3_value* v, int t) {
    type = t;
    if (type == SQLITE_INTEGER) whole = sqlite3_value_int64(v);
    else if (type == SQLITE_FLOAT) real = sqlite3_value_double(v);
    else if (type == SQLITE_TEXT)
      bytes.assign(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                   static_cast<std::size_t>(sqlite3_value_bytes(v)));
    else if (type == SQLITE_BLOB)
      bytes.assign(static_cast<const char*>(sqlite3_value_blob(v)), static_cast<std::size_t>(sqlite3_value_bytes(v)));
  }

  [[nodiscard]] int bind(sqlite3_stmt* st, int i) const {
    switch (type) {
      case SQLITE_INTEGER:
        return sqlite3_bind_int64(st, i, whole);
      case SQLITE_FLOAT:
        return sqlite3_bind_double(st, i, real);
      case SQLITE_TEXT:
        return sqlite3_bind_text(st, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
      case SQLITE_BLOB:
        return sqlite3_bind_blob(st, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
      default:
        return sqlite3_bind_null(st, i);
    }
  }
};

int typeClass(int type) {
  switch (type) {
    case SQLITE_NULL:
      return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return 1;
    case SQLITE_TEXT:
      return 2;
    default:
      return 3;
  }
}

// <0, 0 or >0 as a is below, equal to or above v, whose type is vt.
int compare(const Value& a, sqlite3_value* v, int vt) {
  if (a.type == SQLITE_FLOAT && vt == SQLITE_FLOAT) {  // nearly every value of a number column
    const double b = sqlite3_value_double(v);
    return a.real < b ? -1 : a.real > b ? 1 : 0;
  }
  const int ca = typeClass(a.type);
  const int cv = typeClass(vt);
  if (ca != cv) return ca < cv ? -1 : 1;
  if (ca == 0) return 0;
  if (ca == 1) {
    if (a.type == SQLITE_INTEGER && vt == SQLITE_INTEGER) {
      const sqlite3_int64 b = sqlite3_value_int64(v);
      return a.whole < b ? -1 : a.whole > b ? 1 : 0;
    }
    // long double holds every 64-bit whole number and every double exactly.
    const long double x = a.type == SQLITE_INTEGER ? static_cast<long double>(a.whole) : a.real;
    const long double y = vt == SQLITE_INTEGER ? static_cast<long double>(sqlite3_value_int64(v))
                                               : static_cast<long double>(sqlite3_value_double(v));
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const void* b = vt == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
  const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
  const std::size_t common = std::min(a.bytes.size(), n);
  const int c = common == 0 ? 0 : std::memcmp(a.bytes.data(), b, common);
  if (c != 0) return c;
  return a.bytes.size() < n ? -1 : a.bytes.size() > n ? 1 : 0;
}

// The rows of one DateText of one day: each column's smallest and largest
// value as MIN and MAX keep them (NULLs skipped, the first of equals kept),
// the earliest DateRead of each, and the sum and count of its numbers (texts
// and blobs are no values to take a mean of); the rain counter's first number
// from 09:00 on, and its DateRead.
struct Group {
  Value dateText;
  std::array<Value, std::size(kColumns)> low;
  std::array<Value, std::size(kColumns)> high;
  std::array<Value, std::size(kColumns)> lowTime;
  std::array<Value, std::size(kColumns)> highTime;
  std::array<long double, std::size(kColumns)> sum{};
  std::array<sqlite3_int64, std::size(kColumns)> count{};
  Value rainStart;
  Value rainStartTime;
  std::array<long double, std::size(kPoints)> wind{};
  std::array<bool, std::size(kPoints)> windFrom{};  // whether any speed came from that point
};

// Where a column is in kColumns.
std::size_t columnIndex(const char* name) {
  for (std::size_t c = 0; c < std::size(kColumns); ++c) {
    if (std::strcmp(kColumns[c], name) == 0) return c;
  }
  return std::size(kColumns);
}

// The compass point a direction names exactly, or none.
std::optional<std::size_t> pointOf(sqlite3_value* v) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
  for (std::size_t p = 0; p < std::size(kPoints); ++p) {
    if (std::strlen(kPoints[p]) == n && std::memcmp(kPoints[p], text, n) == 0) return p;
  }
  return std::nullopt;
}

bool isNumber(int type) { return type == SQLITE_INTEGER || type == SQLITE_FLOAT; }

// Reads the days' rows and writes one HistoryDays row per day and DateText,
// grouping as GROUP BY s.SourceID, s.Day, h.DateText with MIN and MAX of
// each column would: in this loop rather than in SQL, where 22 aggregates
// a row cost more than reading the row.
bool rebuildDays(sqlite3* db, const RefreshStatements& sql, sqlite3_value* sourceID, sqlite3_value* day) {
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* insert = nullptr;
  bool ok = sqlite3_prepare_v2(db, sql.readRows.constData(), -1, &read, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.insertDay.constData(), -1, &insert, nullptr) == SQLITE_OK;
  if (ok && sourceID != nullptr) {
    ok = sqlite3_bind_value(read, 1, sourceID) == SQLITE_OK && sqlite3_bind_value(read, 2, day) == SQLITE_OK;
  }
  static const std::size_t kRain = columnIndex(kRainCounter);
  static const std::size_t kWind = columnIndex(kWindSpeed);
  Value source;
  Value date;
  std::vector<Group> groups;
  std::size_t used = 0;  // groups of the current day; the rest are kept for reuse
  const auto flush = [&] {
    for (std::size_t g = 0; ok && g < used; ++g) {
      const Group& group = groups[g];
      int i = 1;
      ok = source.bind(insert, i++) == SQLITE_OK && date.bind(insert, i++) == SQLITE_OK &&
           group.dateText.bind(insert, i++) == SQLITE_OK;
      for (std::size_t c = 0; ok && c < group.low.size(); ++c) {
        ok = group.low[c].bind(insert, i++) == SQLITE_OK && group.high[c].bind(insert, i++) == SQLITE_OK &&
             group.lowTime[c].bind(insert, i++) == SQLITE_OK && group.highTime[c].bind(insert, i++) == SQLITE_OK &&
             (group.count[c] == 0 ? sqlite3_bind_null(insert, i++)
                                  : sqlite3_bind_double(insert, i++, static_cast<double>(group.sum[c]))) == SQLITE_OK &&
             sqlite3_bind_int64(insert, i++, group.count[c]) == SQLITE_OK;
      }
      ok = ok && group.rainStart.bind(insert, i++) == SQLITE_OK && group.rainStartTime.bind(insert, i++) == SQLITE_OK;
      for (std::size_t p = 0; ok && p < group.wind.size(); ++p) {
        ok = (group.windFrom[p] ? sqlite3_bind_double(insert, i++, static_cast<double>(group.wind[p]))
                                : sqlite3_bind_null(insert, i++)) == SQLITE_OK;
      }
      ok = ok && sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    used = 0;
  };
  bool any = false;
  int rc = SQLITE_ROW;
  while (ok && (rc = sqlite3_step(read)) == SQLITE_ROW) {
    sqlite3_value* s = sqlite3_column_value(read, 0);
    sqlite3_value* d = sqlite3_column_value(read, 1);
    const int st = sqlite3_value_type(s);
    const int dt = sqlite3_value_type(d);
    if (!any || compare(source, s, st) != 0 || compare(date, d, dt) != 0) {
      flush();
      source.set(s, st);
      date.set(d, dt);
      any = true;
    }
    sqlite3_value* text = sqlite3_column_value(read, 2);
    const int tt = sqlite3_value_type(text);
    std::size_t g = 0;
    while (g < used && compare(groups[g].dateText, text, tt) != 0) ++g;
    if (g == used) {
      if (used == groups.size()) groups.emplace_back();
      Group& fresh = groups[used++];
      fresh.dateText.set(text, tt);
      for (Value& v : fresh.low) v.type = SQLITE_NULL;
      for (Value& v : fresh.high) v.type = SQLITE_NULL;
      for (Value& v : fresh.lowTime) v.type = SQLITE_NULL;
      for (Value& v : fresh.highTime) v.type = SQLITE_NULL;
      fresh.sum.fill(0);
      fresh.count.fill(0);
      fresh.rainStart.type = fresh.rainStartTime.type = SQLITE_NULL;
      fresh.wind.fill(0);
      fresh.windFrom.fill(false);
    }
    Group& group = groups[g];
    // Rows come in day order, not time order: the earliest time is kept by
    // comparing.
    sqlite3_value* when = sqlite3_column_value(read, 3);
    const int wt = sqlite3_value_type(when);
    for (std::size_t c = 0; c < group.low.size(); ++c) {
      sqlite3_value* v = sqlite3_column_value(read, static_cast<int>(c) + 4);
      const int vt = sqlite3_value_type(v);
      if (vt == SQLITE_NULL) continue;
      const int low = group.low[c].type == SQLITE_NULL ? 1 : compare(group.low[c], v, vt);
      if (low > 0 || (low == 0 && compare(group.lowTime[c], when, wt) > 0)) {
        group.low[c].set(v, vt);
        group.lowTime[c].set(when, wt);
      }
      const int high = group.high[c].type == SQLITE_NULL ? -1 : compare(group.high[c], v, vt);
      if (high < 0 || (high == 0 && compare(group.highTime[c], when, wt) > 0)) {
        group.high[c].set(v, vt);
        group.highTime[c].set(when, wt);
      }
      if (isNumber(vt)) {
        group.sum[c] += static_cast<long double>(sqlite3_value_double(v));
        ++group.count[c];
      }
      if (c == kWind && isNumber(vt) && sqlite3_value_double(v) > 0) {
        if (const auto point = pointOf(sqlite3_column_value(read, static_cast<int>(std::size(kColumns)) + 4))) {
          group.wind[*point] += static_cast<long double>(sqlite3_value_double(v));
          group.windFrom[*point] = true;
        }
      }
      if (c == kRain && isNumber(vt) && wt == SQLITE_TEXT &&
          std::strcmp(reinterpret_cast<const char*>(sqlite3_value_text(when)) + std::min(11, sqlite3_value_bytes(when)),
                      "09:00:00") >= 0 &&
          (group.rainStartTime.type == SQLITE_NULL || compare(group.rainStartTime, when, wt) > 0)) {
        group.rainStart.set(v, vt);
        group.rainStartTime.set(when, wt);
      }
    }
  }
  ok = ok && rc == SQLITE_DONE;
  if (ok) flush();
  sqlite3_finalize(read);
  sqlite3_finalize(insert);
  return ok;
}

// Runs sql, with the values bound to ?1 and ?2 when given.
bool run(sqlite3* db, const QByteArray& sql, sqlite3_value* sourceID, sqlite3_value* day) {
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &st, nullptr) == SQLITE_OK;
  if (ok && sourceID != nullptr) {
    ok = sqlite3_bind_value(st, 1, sourceID) == SQLITE_OK && sqlite3_bind_value(st, 2, day) == SQLITE_OK;
  }
  ok = ok && sqlite3_step(st) == SQLITE_DONE;
  sqlite3_finalize(st);
  return ok;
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
  if (!rows) return rows.failure();
  return rows.value().integer(0);
}

// The same rebuild on PostgreSQL, one statement in one snapshot: the days
// taken off the stale list are the days rebuilt, whatever other writers
// mark meanwhile (their marks wait for this commit and then stand). The
// days to take end at the maxDays-th mark, found once ("<= ALL" of no row
// takes every mark); an IN over a LIMIT is rerun for each mark. Each day's
// rows are read in a LATERAL, by the (SourceID, DateRead) index: as a plain
// join the planner hashes History on SourceID and tests every row of the
// source against every day.
QString postgresRefreshStatement(int maxDays) {
  const QString names = summaryColumns();
  QString aggregates;
  for (const char* c : kColumns) {
    aggregates += QStringLiteral(
                      ", MIN(h.%1), MAX(h.%1),"
                      " (array_agg(h.DateRead ORDER BY h.%1, h.DateRead) FILTER (WHERE h.%1 IS NOT NULL))[1],"
                      " (array_agg(h.DateRead ORDER BY h.%1 DESC, h.DateRead) FILTER (WHERE h.%1 IS NOT NULL))[1],"
                      " SUM(h.%1), COUNT(h.%1)")
                      .arg(QLatin1String(c));
  }
  const QString rainFrom = QStringLiteral(" FILTER (WHERE h.%1 IS NOT NULL AND h.DateRead >= s.Day || ' 09:00:00')")
                               .arg(QLatin1String(kRainCounter));
  aggregates += QStringLiteral(", (array_agg(h.%1 ORDER BY h.DateRead)").arg(QLatin1String(kRainCounter)) + rainFrom +
                QStringLiteral(")[1], MIN(h.DateRead)") + rainFrom;
  for (const char* p : kPoints) {
    aggregates += QStringLiteral(", SUM(h.%1) FILTER (WHERE h.%1 > 0 AND h.%2 COLLATE \"C\" = '%3')")
                      .arg(QLatin1String(kWindSpeed), QLatin1String(kWindDirection), QLatin1String(p));
  }
  return QStringLiteral(
             "WITH chosen AS (DELETE FROM HistoryDaysStale WHERE (SourceID, Day) <= ALL"
             " (SELECT SourceID, Day FROM HistoryDaysStale ORDER BY SourceID, Day OFFSET %1 LIMIT 1)"
             " RETURNING SourceID, Day),"
             " gone AS (DELETE FROM HistoryDays AS d USING chosen AS c WHERE d.SourceID = c.SourceID AND d.Day = c.Day)"
             " INSERT INTO HistoryDays (SourceID, Day, DateText")
             .arg(maxDays - 1) +
         names +
         QStringLiteral(") SELECT s.SourceID, s.Day, a.* FROM chosen AS s CROSS JOIN LATERAL (SELECT h.DateText") +
         aggregates +
         QStringLiteral(
             " FROM History AS h WHERE h.SourceID = s.SourceID"
             " AND h.DateRead BETWEEN s.Day || ' 00:00:00' AND s.Day || ' 23:59:59'"
             " GROUP BY h.DateText) AS a");
}

QStringList postgresSchema() {
  QString columns;
  for (const char* c : kColumns) {
    columns += QStringLiteral(
                   ", Min%1 double precision, Max%1 double precision, Min%1Time text COLLATE \"C\","
                   " Max%1Time text COLLATE \"C\", Sum%1 double precision, Count%1 bigint")
                   .arg(QLatin1String(c));
  }
  columns += QStringLiteral(", RainDayStart double precision, RainDayStartTime text COLLATE \"C\"");
  for (const char* p : kPoints) columns += QStringLiteral(", WindFrom%1 double precision").arg(QLatin1String(p));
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
      QStringLiteral(
          "CREATE TABLE HistoryDays (SourceID integer, Day text COLLATE \"C\", DateText text COLLATE \"C\"") +
          columns + u')',
      QStringLiteral("CREATE INDEX HistoryDaysBySourceAndDay ON HistoryDays (SourceID, Day)"),
      QStringLiteral("CREATE TABLE HistoryDaysStale (SourceID integer NOT NULL, Day text COLLATE \"C\" NOT NULL,"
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

}  // namespace

QStringList historyDaysSchema(Engine engine) {
  if (engine == Engine::PostgreSQL) return postgresSchema();
  const QString columns = summaryColumns();
  return {
      // DateText and the values without a type: they hold what History
      // holds, unconverted, so MIN and MAX over them give what they give
      // over History.
      QStringLiteral("CREATE TABLE HistoryDays (SourceID INTEGER, Day TEXT, DateText") + columns + u')',
      QStringLiteral("CREATE INDEX HistoryDaysBySourceAndDay ON HistoryDays (SourceID, Day)"),
      QStringLiteral("CREATE TABLE HistoryDaysStale (SourceID INTEGER NOT NULL, Day TEXT NOT NULL,"
                     " PRIMARY KEY (SourceID, Day)) WITHOUT ROWID"),
      trigger("HistoryDaysOnInsert", "INSERT", {u"NEW"_qs}),
      trigger("HistoryDaysOnUpdate", "UPDATE", {u"OLD"_qs, u"NEW"_qs}),
      trigger("HistoryDaysOnDelete", "DELETE", {u"OLD"_qs}),
  };
}

Result<bool> hasHistoryDays(const Database& db) {
  if (db.engine() == Engine::PostgreSQL) {
    auto rows =
        db.query(QStringLiteral("SELECT (SELECT count(*) FROM pg_class WHERE relname IN"
                                " ('historydays', 'historydaysstale', 'historybysourceanddate')"
                                " AND relnamespace = current_schema()::regnamespace) + (SELECT count(*) FROM pg_trigger"
                                " WHERE tgrelid = to_regclass('history') AND tgname IN"
                                " ('historydaysoninsert', 'historydaysonupdate', 'historydaysondelete'))"
                                " + (SELECT count(*) FROM pg_attribute WHERE attrelid = to_regclass('historydays')"
                                " AND attname = 'windfromnnw')"));
    if (!rows) return rows.failure();
    auto n = rows.value().integer(0);
    if (!n) return n.failure();
    return n.value() == static_cast<int>(std::size(kObjects)) + 1;
  }
  QString names;
  for (const char* o : kObjects)
    names += (names.isEmpty() ? QStringLiteral("'") : QStringLiteral(", '")) + QLatin1String(o) + u'\'';
  // The summary's last column too: a summary made before it was added is
  // made again.
  auto rows = db.query(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name IN (") + names +
                       QStringLiteral(") UNION ALL SELECT count(*) FROM pragma_table_info('HistoryDays')"
                                      " WHERE name = 'WindFromNNW'"));
  if (!rows) return rows.failure();
  auto n = rows.value().integer(0);
  if (!n) return n.failure();
  if (n.value() != static_cast<int>(std::size(kObjects))) return false;
  if (Status next = rows.value().moveNext(); !next) return next.failure();
  auto column = rows.value().integer(0);
  if (!column) return column.failure();
  return column.value() == 1;
}

Status buildHistoryDays(const Database& db, const std::function<void(int, int)>& progress) {
  int total = 0;
  {
    Transaction tx = db.transaction();
    if (!tx.ok()) return tx.failure();
    auto there = hasHistoryDays(db);
    if (!there) return there.failure();
    if (there.value()) return success();
    // A summary of fewer columns, made by an earlier version, goes first.
    const QString on = db.engine() == Engine::PostgreSQL ? QStringLiteral(" ON History") : QString();
    for (const char* name : {"HistoryDaysOnInsert", "HistoryDaysOnUpdate", "HistoryDaysOnDelete"}) {
      if (auto r = db.executeNative(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(name) + on); !r)
        return r.failure();
    }
    for (const char* table : {"HistoryDays", "HistoryDaysStale"}) {
      if (auto r = db.executeNative(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table)); !r)
        return r.failure();
    }
    for (const QString& statement : historyDaysSchema(db.engine())) {
      if (auto r = db.executeNative(statement); !r) return r.failure();
    }
    // From here on the triggers mark what other writers change, so every
    // day is either built or stale.
    auto marked = db.execute(
        QStringLiteral("INSERT INTO HistoryDaysStale (SourceID, Day) SELECT DISTINCT SourceID, substr(DateRead, 1, 10)"
                       " FROM History WHERE SourceID IS NOT NULL AND DateRead IS NOT NULL"));
    if (!marked) return marked.failure();
    total = marked.value();
    if (progress) progress(0, total);
    // Its commit builds the first batch, as a commit does with days enough.
    if (auto s = tx.commit(); !s) return s;
  }
  return rebuildEveryStaleDay(db, [&](int left) {
    // Other writers may have marked days meanwhile: never past the end.
    if (progress) progress(std::max(0, total - left), total);
  });
}

Status bringHistoryDaysUpToDate(const Database& db, const std::function<void(int, int)>& progress) {
  if (Status built = buildHistoryDays(db, progress); !built) return built;
  return rebuildEveryStaleDay(db);
}

Status rebuildEveryStaleDay(const Database& db, const std::function<void(int)>& left) {
  for (int before = std::numeric_limits<int>::max();;) {
    auto stale = staleDays(db);
    if (!stale) return stale.failure();
    if (left) left(stale.value());
    if (stale.value() == 0) return success();
    if (stale.value() >= before)
      return Error(ErrorKind::Database, QStringLiteral("The daily summary of History could not be built."));
    before = stale.value();
    db.letWaitingWritersIn();
    if (auto s = db.rebuildStaleDays(); !s) return s;
  }
}

void refreshStaleDays(Connection& connection, bool all) {
  if (connection.engine() == Engine::PostgreSQL) {
    if (!connection.inTransaction()) return;
    // Everything in a savepoint: a failure (a database without the summary)
    // undoes only this, and the days stay stale for readers to take from
    // History. A few days are left to readers, as on SQLite: the logger's
    // reading would otherwise plan and run the rebuild at every commit, in
    // a server process that has just started (a connection per operation).
    static const QByteArray kFew = QByteArrayLiteral(
                                       "SAVEPOINT historydays_refresh;"
                                       " SELECT count(*) FROM (SELECT 1 FROM HistoryDaysStale LIMIT ") +
                                   QByteArray::number(kFewDays) + ") AS few";
    static const QString kRefresh =
        postgresRefreshStatement(kDaysPerCommit) + QStringLiteral("; RELEASE historydays_refresh");
    static const QString kUndo = QStringLiteral("ROLLBACK TO historydays_refresh; RELEASE historydays_refresh");
    connection.beforeCommand();
    PgResult few(PQexec(connection.pg(), kFew.constData()));
    if (PQresultStatus(few.get()) != PGRES_TUPLES_OK || PQntuples(few.get()) != 1) {
      (void)connection.execNative(kUndo);
      return;
    }
    const int stale = std::atoi(PQgetvalue(few.get(), 0, 0));
    if (stale == 0 || (!all && stale < kFewDays)) {
      (void)connection.execNative(QStringLiteral("RELEASE historydays_refresh"));
      return;
    }
    if (!connection.execNative(kRefresh)) (void)connection.execNative(kUndo);
    return;
  }
  sqlite3* db = connection.raw();
  if (sqlite3_get_autocommit(db) != 0) return;  // the transaction is gone already
  if (sqlite3_table_column_metadata(db, "main", "HistoryDaysStale", "Day", nullptr, nullptr, nullptr, nullptr,
                                    nullptr) != SQLITE_OK ||
      sqlite3_table_column_metadata(db, "main", "HistoryDays", "Day", nullptr, nullptr, nullptr, nullptr, nullptr) !=
          SQLITE_OK) {
    return;
  }
  // The key of the last day this refresh takes: the kDaysPerCommit-th
  // stale one, or none when there are fewer. Fewer than kFewDays are left
  // to readers unless asked for (the logger's one day, rebuilt at every
  // reading, would cost more than readers pay to take it from History).
  sqlite3_stmt* last = nullptr;
  const int rc = sqlite3_prepare_v2(db,
                                    "SELECT SourceID, Day FROM HistoryDaysStale ORDER BY SourceID, Day LIMIT 1"
                                    " OFFSET ?1",
                                    -1, &last, nullptr);
  sqlite3_value* sourceID = nullptr;
  sqlite3_value* day = nullptr;
  bool due = false;
  bool bounded = false;
  if (rc == SQLITE_OK) {
    sqlite3_bind_int(last, 1, kDaysPerCommit - 1);
    if (sqlite3_step(last) == SQLITE_ROW) {
      bounded = due = true;
      sourceID = sqlite3_value_dup(sqlite3_column_value(last, 0));
      day = sqlite3_value_dup(sqlite3_column_value(last, 1));
    }
  }
  sqlite3_finalize(last);
  if (!bounded) {
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM (SELECT 1 FROM HistoryDaysStale LIMIT ?1)", -1, &count, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_int(count, 1, kFewDays);
      if (sqlite3_step(count) == SQLITE_ROW) {
        const int n = sqlite3_column_int(count, 0);
        due = n > 0 && (all || n >= kFewDays);
      }
    }
    sqlite3_finalize(count);
  }
  if (due && exec(db, "SAVEPOINT HistoryDaysRefresh")) {
    static const RefreshStatements kAll = refreshStatements(false);
    static const RefreshStatements kUpTo = refreshStatements(true);
    const RefreshStatements& sql = bounded ? kUpTo : kAll;
    const bool ok = run(db, sql.deleteDays, sourceID, day) && rebuildDays(db, sql, sourceID, day) &&
                    run(db, sql.deleteMarks, sourceID, day);
    // Undone whole on a failure: the days stay stale and readers take
    // them from History.
    if (!ok) (void)exec(db, "ROLLBACK TO HistoryDaysRefresh");
    (void)exec(db, "RELEASE HistoryDaysRefresh");
  }
  sqlite3_value_free(sourceID);
  sqlite3_value_free(day);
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
         QStringLiteral("SELECT h.DateText, h.%1, h.%1 FROM HistoryDaysStale AS s").arg(column) +
         QLatin1String(kDayRows) + QStringLiteral(" WHERE s.SourceID = ") + id + QStringLiteral(" AND s.Day BETWEEN ") +
         first + QStringLiteral(" AND ") + beforeLast + QStringLiteral(" UNION ALL ") +
         QStringLiteral("SELECT DateText, %1, %1 FROM History WHERE SourceID = ").arg(column) + id +
         QStringLiteral(" AND DateRead BETWEEN '") + last + QStringLiteral(" 00:00:00' AND '") + last +
         QStringLiteral(" 23:59:00') AS days GROUP BY DateText ORDER BY 1");
}

}  // namespace nephelon

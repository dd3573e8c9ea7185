// The three summaries on ten years of 5-minute readings of one source
// (about 1,050,000 rows), each against the same translated statement run
// through the sqlite3 C API on a connection kept open, in the same run:
//   - max and min per day of the outdoor temperature over one year (goal:
//     within 1.2x, on the read-only connection the summary keeps), with the query
//     plan of the statement, which must search an index, not scan History,
//     on a database made before the daily summary (immutable, so it cannot
//     be made there); then on one with it (goal: under 4 ms, the same rows
//     as the statement), against the statement and against its own;
//   - a month of rainfall and a day of wind (goal: within 1.5x);
//   - the records of a year (goal: within 1.5x of their statements over the
//     daily summary), and against the same answers from statements over
//     History;
//   - the climate report of a month (goal: within 1.5x of its statement over
//     the daily summary), and against the same days' figures from a
//     statement over History.
// The results are compared with the reference's rows, so a fast wrong
// answer cannot pass.
//
//   summary_bench [--dir FOLDER] [--runs N] [--only maxmin|rain|wind|records|report]
//
// The databases are made once in FOLDER and kept for the next run; the
// time to build the daily summary of the ten years is printed when made.

#include "sources/SourceCollection.h"
#include "db/Database.h"
#include "db/HistoryDays.h"
#include "db/JetSql.h"
#include "db/Schema.h"
#include "graph/ClimateReport.h"
#include "graph/MaxMinSummary.h"
#include "graph/RainSummary.h"
#include "graph/StationRecords.h"
#include "graph/WindSummary.h"
#include "prefs/Settings.h"
#include "support/BenchEnv.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace {

using namespace nephelon;

constexpr qint32 kDataID = 1;
const char* const kDirections[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                   "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};

bool check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  return false;
}

// Ten years from 1 January 2014, one row every 5 minutes.
bool fill(const QString& path) {
  sqlite3* db = nullptr;
  if (!check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open")) return false;
  bool ok = check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* st = nullptr;
  ok = ok && check(sqlite3_prepare_v2(db,
                                      "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature,"
                                      " OutHumidity, Dewpoint, Windchill, WindSpeed, WindDir, RainTotal, TimeText,"
                                      " DateText, DateRead, Rain1Hr, Rain24Hr, BarTrend, Stability, Storm, SourceID)"
                                      " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,0,0,0,0,0,?)",
                                      -1, &st, nullptr),
                   db, "prepare");
  const DateTime start = *DateTime::fromCivil(2014, 1, 1);
  const qint64 rows = 3652LL * 288;
  double rain = 0;
  char timeText[8];
  char dateText[16];
  char dateRead[24];
  for (qint64 i = 0; ok && i < rows; ++i) {
    const auto t = start.addMinutes(5.0 * static_cast<double>(i)).civil();
    const double dayAngle = 2 * M_PI * static_cast<double>(i % 288) / 288.0;
    const double outTemp = std::round((12 + 8 * std::sin(dayAngle) + static_cast<double>(i % 97) / 20.0) * 10) / 10;
    if (i % 37 == 0) rain = std::round((rain + 0.3) * 10) / 10;
    std::snprintf(timeText, sizeof timeText, "%02d:%02d", t.hour, t.minute);
    std::snprintf(dateText, sizeof dateText, "%02d.%02d.%04d", t.day, t.month, t.year);
    std::snprintf(dateRead, sizeof dateRead, "%04d-%02d-%02d %02d:%02d:00", t.year, t.month, t.day, t.hour, t.minute);
    sqlite3_bind_double(st, 1, 1000 + static_cast<double>(i % 400) / 10.0);
    sqlite3_bind_double(st, 2, 21);
    sqlite3_bind_double(st, 3, 45);
    sqlite3_bind_double(st, 4, outTemp);
    sqlite3_bind_double(st, 5, 30 + static_cast<double>(i % 70));
    sqlite3_bind_double(st, 6, outTemp - 3);
    sqlite3_bind_double(st, 7, outTemp - 1);
    sqlite3_bind_double(st, 8, static_cast<double>(i % 250) / 10.0);
    sqlite3_bind_text(st, 9, kDirections[(i / 7) % 16], -1, SQLITE_STATIC);
    sqlite3_bind_double(st, 10, rain);
    sqlite3_bind_text(st, 11, timeText, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 12, dateText, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 13, dateRead, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 14, kDataID);
    ok = check(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  return ok;
}

// The summary's tables and triggers dropped: a database as made before them.
bool withoutHistoryDays(const QString& path) {
  sqlite3* db = nullptr;
  bool ok =
      check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
  for (const char* drop :
       {"DROP TRIGGER HistoryDaysOnInsert", "DROP TRIGGER HistoryDaysOnUpdate", "DROP TRIGGER HistoryDaysOnDelete",
        "DROP TABLE HistoryDays", "DROP TABLE HistoryDaysStale"}) {
    ok = ok && check(sqlite3_exec(db, drop, nullptr, nullptr, nullptr), db, drop);
  }
  sqlite3_close(db);
  return ok;
}

// chattr +i or -i: whether it worked.
bool setImmutable(const QString& path, bool on) {
  if (!QFileInfo::exists(path)) return false;
  return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

double milliseconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The mean time of runs calls after one to warm the caches.
double timeOf(int runs, const std::function<void()>& work) {
  work();
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < runs; ++i) work();
  return milliseconds(t) / runs;
}

// Two pieces of work timed in turns, one run of each after the other, so
// that a shared machine's load falls on both alike: the median of each, in
// milliseconds.
std::pair<double, double> interleavedMedians(int runs, const std::function<void()>& ours,
                                             const std::function<void()>& theirs) {
  ours();
  theirs();
  std::vector<double> a;
  std::vector<double> b;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    ours();
    a.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    t.restart();
    theirs();
    b.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  return {median(a), median(b)};
}

// The statement translated, stepped to its end on the open connection, the
// given columns read from every row as the operation reads them.
std::vector<std::vector<double>> reference(sqlite3* db, const QString& jet, const std::vector<int>& numbers,
                                           const std::vector<int>& texts, std::size_t* bytes) {
  const QByteArray sql = translateJetSql(jet).value().toUtf8();
  sqlite3_stmt* st = nullptr;
  std::vector<std::vector<double>> rows;
  if (!check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "prepare")) return rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::vector<double> row;
    for (const int c : numbers) row.push_back(sqlite3_column_double(st, c));
    for (const int c : texts) *bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  return rows;
}

void printPlan(sqlite3* db, const QString& jet) {
  const QByteArray sql = "EXPLAIN QUERY PLAN " + translateJetSql(jet).value().toUtf8();
  sqlite3_stmt* st = nullptr;
  if (!check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "plan")) return;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::printf("    plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
  }
  sqlite3_finalize(st);
}

void report(const char* what, double ours, double theirs, double goal, bool same) {
  const double ratio = ours / theirs;
  std::printf("%-34s ours %8.2f ms  sqlite3 C API %8.2f ms  ratio %.2f (goal <= %.1f: %s)  results %s\n", what, ours,
              theirs, ratio, goal, ratio <= goal ? "met" : "NOT met", same ? "identical" : "DIFFER");
}

// One record as the references find it: the value, and its time or day.
struct Found {
  std::optional<double> value;
  QString when;
  friend bool operator==(const Found&, const Found&) = default;
};

// The first row's number and text, as the records read them.
Found firstFound(sqlite3* db, const QString& sql) {
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* st = nullptr;
  Found found{std::nullopt, QStringLiteral("-")};
  if (!check(sqlite3_prepare_v2(db, utf8.constData(), -1, &st, nullptr), db, "prepare")) return found;
  if (sqlite3_step(st) == SQLITE_ROW) {
    found.value = sqlite3_column_double(st, 0);
    found.when = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  }
  sqlite3_finalize(st);
  return found;
}

// Most rain in a day, the total and the spells from each day's counter at
// 09:00 (rows of day and counter, the day before the year first), as the
// records count them.
std::vector<Found> rainFound(sqlite3* db, const QString& sql) {
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* st = nullptr;
  if (!check(sqlite3_prepare_v2(db, utf8.constData(), -1, &st, nullptr), db, "prepare")) return {};
  Found most{std::nullopt, QStringLiteral("-")};
  Found total{std::nullopt, QStringLiteral("-")};
  Found spells[2] = {{std::nullopt, QStringLiteral("-")}, {std::nullopt, QStringLiteral("-")}};
  int length[2] = {0, 0};
  QDate start[2];
  QDate previousDay;
  double previous = 0;
  QString first;
  QString last;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const QString dayText = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    const QDate day = QDate::fromString(dayText, Qt::ISODate);
    if (day == previousDay) continue;
    const double counter = sqlite3_column_double(st, 1);
    if (previousDay.isValid()) {
      const double daily = std::max(0.0, std::round((counter - previous) * 1e9) / 1e9);
      if (!most.value || daily > *most.value) most = {daily, dayText};
      total.value = std::round((total.value.value_or(0) + daily) * 1e9) / 1e9;
      if (first.isEmpty()) first = dayText;
      last = dayText;
      for (int wet = 0; wet < 2; ++wet) {
        const bool ofKind = previousDay.daysTo(day) == 1 && (daily >= 0.2) == (wet == 1);
        if (!ofKind) {
          length[wet] = 0;
          continue;
        }
        if (length[wet]++ == 0) start[wet] = day;
        if (!spells[wet].value || length[wet] > *spells[wet].value) {
          spells[wet] = {length[wet], start[wet].toString(Qt::ISODate) + QStringLiteral(" to ") + dayText};
        }
      }
    }
    previousDay = day;
    previous = counter;
  }
  sqlite3_finalize(st);
  if (total.value) total.when = first + QStringLiteral(" to ") + last;
  return {most, total, spells[0], spells[1]};
}

// The records of 2020 by statements through the C API, in the print order:
// over the daily summary (its own statements), or over History.
std::vector<Found> recordsFound(sqlite3* db, bool overHistory) {
  const QString number = QStringLiteral("typeof(%1) IN ('integer', 'real')");
  const QString days =
      QStringLiteral(" WHERE SourceID = %1 AND Day >= '2020-01-01' AND Day <= '2020-12-31'").arg(kDataID);
  const QString readings =
      QStringLiteral(" WHERE SourceID = %1 AND DateRead >= '2020-01-01' AND DateRead < '2021-01-01'").arg(kDataID);
  const auto extreme = [&](const char* column, bool highest) {
    const QString order = highest ? QStringLiteral("DESC") : QStringLiteral("ASC");
    if (overHistory) {
      return firstFound(db, QStringLiteral("SELECT %1, substr(DateRead, 1, 16) FROM History").arg(column) + readings +
                                QStringLiteral(" AND ") + number.arg(column) +
                                QStringLiteral(" ORDER BY %1 %2, DateRead LIMIT 1").arg(column, order));
    }
    const QString field = (highest ? QStringLiteral("Max") : QStringLiteral("Min")) + QLatin1String(column);
    return firstFound(db, QStringLiteral("SELECT %1, substr(%1Time, 1, 16) FROM HistoryDays").arg(field) + days +
                              QStringLiteral(" AND ") + number.arg(field) +
                              QStringLiteral(" ORDER BY %1 %2, %1Time LIMIT 1").arg(field, order));
  };
  const auto daily = [&](bool highestMinimum) {
    const QString of = highestMinimum ? QStringLiteral("MIN") : QStringLiteral("MAX");
    const QString order = highestMinimum ? QStringLiteral("DESC") : QStringLiteral("ASC");
    if (overHistory) {
      return firstFound(
          db, QStringLiteral("SELECT %1(OutTemperature) AS v, substr(DateRead, 1, 10) AS d FROM History").arg(of) +
                  readings + QStringLiteral(" AND ") + number.arg(QStringLiteral("OutTemperature")) +
                  QStringLiteral(" GROUP BY d ORDER BY v %1, d LIMIT 1").arg(order));
    }
    const QString field = (highestMinimum ? QStringLiteral("Min") : QStringLiteral("Max")) + u"OutTemperature"_qs;
    return firstFound(db, QStringLiteral("SELECT %1(%2) AS v, Day FROM HistoryDays").arg(of, field) + days +
                              QStringLiteral(" AND ") + number.arg(field) +
                              QStringLiteral(" GROUP BY Day ORDER BY v %1, Day LIMIT 1").arg(order));
  };
  std::vector<Found> found = {extreme("OutTemperature", true),
                              extreme("OutTemperature", false),
                              daily(true),
                              daily(false),
                              extreme("Pressure", true),
                              extreme("Pressure", false),
                              extreme("OutHumidity", true),
                              extreme("OutHumidity", false),
                              extreme("WindSpeed", true),
                              extreme("Windchill", false),
                              extreme("Dewpoint", true)};
  const std::vector<Found> rain =
      overHistory
          ? rainFound(db, QStringLiteral("SELECT substr(DateRead, 1, 10) AS d, RainTotal, MIN(DateRead) FROM History"
                                         " WHERE SourceID = %1 AND DateRead >= '2019-12-31 09:00:00'"
                                         " AND DateRead < '2021-01-01' AND substr(DateRead, 12) >= '09:00:00' AND ")
                                  .arg(kDataID) +
                              number.arg(QStringLiteral("RainTotal")) + QStringLiteral(" GROUP BY d ORDER BY d"))
          : rainFound(db, QStringLiteral("SELECT Day, RainDayStart FROM HistoryDays WHERE SourceID = %1 AND"
                                         " Day >= '2019-12-31' AND Day <= '2020-12-31' AND ")
                                  .arg(kDataID) +
                              number.arg(QStringLiteral("RainDayStart")) +
                              QStringLiteral(" ORDER BY Day, RainDayStartTime"));
  if (rain.size() != 4) return {};
  found.push_back(rain[0]);
  found.push_back(extreme("Rain1Hr", true));
  found.insert(found.end(), rain.begin() + 1, rain.end());
  return found;
}

// The report's statement stepped to its end, every column read.
int stepAll(sqlite3* db, const QByteArray& sql, std::size_t* bytes) {
  sqlite3_stmt* st = nullptr;
  if (!check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "prepare")) return 0;
  int rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (sqlite3_column_type(st, c) == SQLITE_TEXT) *bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
      else (void)sqlite3_column_double(st, c);
    }
  }
  sqlite3_finalize(st);
  return rows;
}

// The wind rose's order, in which ties between points go to the first.
const char* const kRoseOrder[] = {"N", "NNW", "NW", "WNW", "W", "WSW", "SW", "SSW",
                                  "S", "SSE", "SE", "ESE", "E", "ENE", "NE", "NNE"};

// A day line's MEAN HIGH LOW AVGWIND HIGHWIND DOMDIR of March 2020 from
// History itself, formatted as the report formats them.
QStringList historyDayFigures(sqlite3* db) {
  QString sql = QStringLiteral(
      "SELECT substr(DateRead, 1, 10) AS d, AVG(OutTemperature), MAX(OutTemperature), MIN(OutTemperature),"
      " AVG(WindSpeed), MAX(WindSpeed)");
  for (const char* point : kRoseOrder) {
    sql += QStringLiteral(", SUM(CASE WHEN WindDir = '%1' AND WindSpeed > 0 THEN WindSpeed END)").arg(point);
  }
  sql += QStringLiteral(
             " FROM History WHERE SourceID = %1 AND DateRead >= '2020-03-01' AND DateRead < '2020-04-01'"
             " GROUP BY d ORDER BY d")
             .arg(kDataID);
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* st = nullptr;
  QStringList lines;
  if (!check(sqlite3_prepare_v2(db, utf8.constData(), -1, &st, nullptr), db, "prepare")) return lines;
  const auto fixed = [&](int c) { return QString::number(sqlite3_column_double(st, c), 'f', 1); };
  while (sqlite3_step(st) == SQLITE_ROW) {
    int best = -1;
    for (int p = 0; p < 16; ++p) {
      if (sqlite3_column_type(st, 6 + p) == SQLITE_NULL) continue;
      if (best < 0 || sqlite3_column_double(st, 6 + p) > sqlite3_column_double(st, 6 + best)) best = p;
    }
    lines << QStringList{fixed(1), fixed(2), fixed(3),
                         fixed(4), fixed(5), best < 0 ? QStringLiteral("-") : QString::fromLatin1(kRoseOrder[best])}
                 .join(u' ');
  }
  sqlite3_finalize(st);
  return lines;
}

// The same figures read back from the report's day lines.
QStringList reportDayFigures(const QString& report) {
  QStringList lines;
  for (const QString& line : report.split(u'\n')) {
    const QStringList f = line.simplified().split(u' ');
    bool isDay = false;
    (void)f.value(0).toInt(&isDay);
    if (!isDay || f.size() != 13) continue;
    lines << QStringList{f[1], f[2], f[4], f[9], f[10], f[12]}.join(u' ');
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString dir = QDir::tempPath();
  int runs = 10;
  QString only;
  const QStringList a = app.arguments();
  for (qsizetype i = 1; i + 1 < a.size(); i += 2) {
    if (a[i] == QLatin1String("--dir")) dir = a[i + 1];
    else if (a[i] == QLatin1String("--runs")) runs = a[i + 1].toInt();
    else if (a[i] == QLatin1String("--only")) only = a[i + 1];
  }
  const auto wanted = [&](const char* name) { return only.isEmpty() || only == QLatin1String(name); };
  QDir().mkpath(dir);
  // The program's first connection sets the engine up before anything else
  // uses it; so it does here, for the references too.
  (void)Database::open(QDir(dir).filePath(QStringLiteral("none.db")));
  // A database as made before the daily summary, and a copy that has it.
  const QString plain = QDir(dir).filePath(QStringLiteral("summary-ten-years-plain.db"));
  const QString path = QDir(dir).filePath(QStringLiteral("summary-ten-years-days.db"));
  QFile::remove(QDir(dir).filePath(QStringLiteral("summary-ten-years.db")));  // an earlier bench's
  setImmutable(plain, false);
  if (!QFileInfo::exists(plain)) {
    std::printf("making %s (ten years of 5-minute readings)...\n", qPrintable(plain));
    std::fflush(stdout);
    QElapsedTimer made;
    made.start();
    if (!createDatabase(plain).ok() || !withoutHistoryDays(plain) || !fill(plain)) {
      QFile::remove(plain);
      return 1;
    }
    std::printf("  made in %.1f s\n", milliseconds(made) / 1000);
    QFile::remove(path);
  }
  if (!QFileInfo::exists(path)) {
    if (!QFile::copy(plain, path)) return 1;
    auto days = Database::open(path);
    if (!days) return 1;
    QElapsedTimer built;
    built.start();
    int shown = -1;
    const Status done = buildHistoryDays(days.value(), [&](int n, int total) {
      const int percent = total > 0 ? n * 100 / total : 100;
      if (percent / 25 != shown / 25) std::printf("  daily summary built: %d%% of %d days\n", percent, total);
      shown = percent;
      std::fflush(stdout);
    });
    if (!done) {
      std::fprintf(stderr, "buildHistoryDays: %s\n", qPrintable(done.error()));
      QFile::remove(path);
      return 1;
    }
    std::printf("  the daily summary of the ten years built in %.2f s\n", milliseconds(built) / 1000);
  }

  bench::BenchEnv be;
  SourceCollection sources;
  for (const auto& [id, file] : {std::pair{1, path}, std::pair{2, plain}}) {
    Source source;
    source.sourceID = id;
    source.sourceDatabase = file;
    source.dataID = kDataID;
    sources.add(QString::number(id), std::move(source));
  }
  Settings settings;

  sqlite3* db = nullptr;
  sqlite3* plainDb = nullptr;
  if (!check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open") ||
      !check(sqlite3_open_v2(QFile::encodeName(plain).constData(), &plainDb, SQLITE_OPEN_READONLY, nullptr), plainDb,
             "open")) {
    return 1;
  }
  std::size_t bytes = 0;
  std::vector<std::vector<double>> rows;
  bool same = false;

  // Max and min per day of 2020.
  if (wanted("maxmin")) {
    const DateTime from = *DateTime::fromCivil(2020, 1, 1);
    const DateTime to = *DateTime::fromCivil(2020, 12, 31);
    const QString column = QStringLiteral("OutTemperature");
    const QString maxMin = MaxMinSummary::statement(column, kDataID, from, to);
    std::printf("max and min per day, 2020 (%s)\n", qPrintable(translateJetSql(maxMin).value()));
    printPlan(plainDb, maxMin);
    const double refMaxMin = timeOf(runs, [&] { rows = reference(plainDb, maxMin, {2, 3}, {0, 1}, &bytes); });
    const auto sameRows = [&](const MaxMinSummary& s) {
      bool equal =
          s.chart().series.size() == 2 && s.chart().series[1].points.size() == rows.size() && rows.size() == 366;
      for (std::size_t i = 0; equal && i < rows.size(); ++i) {
        equal = s.chart().series[1].points[i].value == rows[i][0] && s.chart().series[0].points[i].value == rows[i][1];
      }
      return equal;
    };

    // Without the summary: a file it cannot be made in (immutable, which
    // holds even for root) is read with the statement itself.
    if (setImmutable(plain, true)) {
      MaxMinSummary summary(be.env, settings);
      summary.setClearPrevious(true);
      const double ours = timeOf(runs, [&] { (void)summary.drawMaxMinChart(sources, 2, 1, from, to); });
      report("max and min, a year, no summary", ours, refMaxMin, 1.2, sameRows(summary));
      setImmutable(plain, false);
    } else {
      std::printf("max and min, a year, no summary: not measured (chattr +i refused)\n");
    }

    // With it.
    const QString daysSql = historyDaysMaxMinStatement(column, kDataID, from, to);
    std::printf("  with the daily summary (%s)\n", qPrintable(daysSql));
    printPlan(db, daysSql);
    MaxMinSummary summary(be.env, settings);
    summary.setClearPrevious(true);
    std::vector<std::vector<double>> daysRows;
    // Short enough for the load of the moment to decide a mean: medians of
    // runs taken in turns, ten times as many.
    const auto [ours, refDays] = interleavedMedians(
        runs * 10, [&] { (void)summary.drawMaxMinChart(sources, 1, 1, from, to); },
        [&] {
          daysRows = reference(db, daysSql, {2, 3}, {0, 1}, &bytes);
        });
    const bool identical = sameRows(summary);
    std::printf(
        "%-34s ours %8.2f ms  the statement over History %8.2f ms: %.3fx (goal: under 4 ms: %s)  "
        "results %s\n",
        "max and min, a year, daily summary", ours, refMaxMin, ours / refMaxMin, ours < 4 ? "met" : "NOT met",
        identical ? "identical" : "DIFFER");
    report("  against its statement", ours, refDays, 1.2, daysRows == rows);
  }

  // Rainfall of March 2020.
  if (wanted("rain")) {
    const DateTime march = *DateTime::fromCivil(2020, 3, 1);
    const QString rainSql = RainSummary::statement(kDataID, march, *DateTime::fromCivil(2020, 4, 1));
    std::printf("rainfall, March 2020\n");
    printPlan(db, rainSql);
    RainSummary rain(be.env);
    const double oursRain = timeOf(runs, [&] { (void)rain.drawRainChart(sources, 1, march); });
    const double refRain = timeOf(runs, [&] { rows = reference(db, rainSql, {0}, {1}, &bytes); });
    same = !rows.empty() && rain.chart().title.value(0).endsWith(
                                QStringLiteral("Total is ") +
                                QString::number(std::round((rows.back()[0] - rows.front()[0]) * 1e9) / 1e9, 'g', 15) +
                                QStringLiteral("mm"));
    report("rainfall, a month", oursRain, refRain, 1.5, same);
  }

  // Wind of 15 March 2020.
  if (wanted("wind")) {
    const DateTime day = *DateTime::fromCivil(2020, 3, 15);
    const QString windSql = WindSummary::statement(kDataID, day);
    std::printf("wind, 15 March 2020\n");
    printPlan(db, windSql);
    WindSummary wind(be.env);
    const double oursWind = timeOf(runs, [&] { (void)wind.drawWindSummary(sources, 1, day); });
    const double refWind = timeOf(runs, [&] { rows = reference(db, windSql, {7}, {8, 10}, &bytes); });
    double sum = 0;
    for (const auto& r : rows) sum += r[0];
    double roseSum = 0;
    for (const ChartPoint& p : wind.chart().series.at(0).points) roseSum += p.value;
    report("wind, a day", oursWind, refWind, 1.5, rows.size() == 288 && std::abs(sum - roseSum) < 1e-6);
    const double openWind = timeOf(runs, [&] {
      sqlite3* own = nullptr;
      sqlite3_open_v2(QFile::encodeName(path).constData(), &own, SQLITE_OPEN_READONLY, nullptr);
      rows = reference(own, windSql, {7}, {8, 10}, &bytes);
      sqlite3_close(own);
    });
    std::printf("%-34s sqlite3 C API, a connection per run %8.2f ms, ratio %.2f\n", "", openWind, openWind / refWind);
    // Ordered by DateRead itself, the engine walks the source's every row.
    if (only.isEmpty()) {
      QString plain = windSql;
      plain.replace(QStringLiteral("order by +DateRead"), QStringLiteral("order by DateRead"));
      printPlan(db, plain);
      const double refPlain = timeOf(std::max(1, runs / 5), [&] { rows = reference(db, plain, {7}, {8, 10}, &bytes); });
      std::printf("%-34s sqlite3 C API %8.2f ms, %.0fx ours\n", "  the day ordered by DateRead", refPlain,
                  refPlain / oursWind);
    }
  }

  // The records of 2020.
  if (wanted("records")) {
    auto days = Database::open(path);
    // A summary of an earlier bench's columns is made again.
    if (!days || !buildHistoryDays(days.value(), {}).ok() || !rebuildEveryStaleDay(days.value()).ok()) return 1;
    std::vector<StationRecord> records;
    std::vector<Found> theirs;
    const auto [ours, refDays] = interleavedMedians(
        runs * 10,
        [&] {
          auto read = readStationRecords(days.value(), kDataID, u"2020-01-01"_qs, u"2020-12-31"_qs);
          if (read) records = std::move(read.value());
        },
        [&] { theirs = recordsFound(db, false); });
    std::vector<Found> fromHistory;
    const double refHistory = timeOf(std::max(1, runs / 5), [&] { fromHistory = recordsFound(db, true); });
    std::vector<Found> oursFound;
    for (const StationRecord& r : records) oursFound.push_back({r.value, r.when});
    report("records of a year", ours, refDays, 1.5, oursFound == theirs && records.size() == 16);
    std::printf("%-34s ours %8.2f ms  statements over History %8.2f ms: %.4fx  results %s\n", "", ours, refHistory,
                ours / refHistory, oursFound == fromHistory ? "identical" : "DIFFER");
  }

  // The climate report of March 2020.
  if (wanted("report")) {
    auto days = Database::open(path);
    if (!days || !buildHistoryDays(days.value(), {}).ok() || !rebuildEveryStaleDay(days.value()).ok()) return 1;
    QString columns = QStringLiteral(
        "SELECT Day, SumOutTemperature, CountOutTemperature, MaxOutTemperature, MaxOutTemperatureTime,"
        " MinOutTemperature, MinOutTemperatureTime, SumWindSpeed, CountWindSpeed, MaxWindSpeed, MaxWindSpeedTime,"
        " RainDayStart, RainDayStartTime");
    for (const char* point : kRoseOrder) columns += QStringLiteral(", WindFrom") + QLatin1String(point);
    const QByteArray statement =
        (columns + QStringLiteral(" FROM HistoryDays WHERE SourceID = %1 AND Day BETWEEN '2020-02-29' AND '2020-03-31'")
                       .arg(kDataID))
            .toUtf8();
    QString reportText;
    int rowsRead = 0;
    const auto [ours, refDays] = interleavedMedians(
        runs * 10,
        [&] {
          auto made = monthReport(days.value(), kDataID, u"Bench"_qs, 2020, 3, DegreeDayBases{});
          if (made) reportText = made.value();
        },
        [&] { rowsRead = stepAll(db, statement, &bytes); });
    QStringList fromHistory;
    const double refHistory = timeOf(std::max(1, runs / 5), [&] { fromHistory = historyDayFigures(db); });
    const QStringList oursFigures = reportDayFigures(reportText);
    report("climate report of a month", ours, refDays, 1.5, rowsRead == 32 && oursFigures.size() == 31);
    std::printf("%-34s ours %8.2f ms  a statement over History %8.2f ms: %.4fx  day figures %s\n", "", ours, refHistory,
                ours / refHistory, oursFigures == fromHistory ? "identical" : "DIFFER");
  }

  sqlite3_close(db);
  sqlite3_close(plainDb);
  std::printf("(%zu text bytes read by the reference)\n", bytes);
  return be.errors.count == 0 ? 0 : 1;
}

// How much the logger's way of working costs: logReading opens a connection
// for every call, tests for the minute's row and inserts it. The baseline
// runs the same two statements, prepared once, on a connection that stays
// open, with the same journal (the file's rollback journal) and
// synchronous=FULL, so each insert commits to disk on both sides. History holds 1,000,000 rows of one source
// at 5-minute readings first, as ten years of a station would.
//
//   history_logger_bench [--dir FOLDER] [--rows N] [--calls N]
//
// Prints the time per call of each and their ratio. The goal is a ratio
// within 3.

#include "core/Clock.h"
#include "core/DateTime.h"
#include "support/BenchEnv.h"
#include "support/BenchFail.h"
#include "core/Env.h"
#include "core/Reading.h"
#include "db/HistoryLogger.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using namespace nephelon;
using Timer = std::chrono::steady_clock;

// The stored texts of a reading `minutes` after 1 January 2000 00:00.
struct Stamp {
  // Room beyond the texts' length keeps the formatting checks quiet.
  char dateRead[40];
  char dateText[40];
  char timeText[16];
};

Stamp stampAt(long long minutes) {
  // Days to civil date (Howard Hinnant's algorithm), day 0 = 2000-01-01.
  long long days = minutes / 1440 + 10957;  // days since 1970-01-01
  const int minuteOfDay = static_cast<int>(minutes % 1440);
  days += 719468;
  const long long era = days / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
  Stamp s{};
  std::snprintf(s.dateRead, sizeof s.dateRead, "%04lld-%02u-%02u %02d:%02d:00", y, m, d, minuteOfDay / 60,
                minuteOfDay % 60);
  std::snprintf(s.dateText, sizeof s.dateText, "%02u.%02u.%04lld", d, m, y);
  std::snprintf(s.timeText, sizeof s.timeText, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
  return s;
}

using nephelon::bench::check;

constexpr const char* kInsert =
    "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity, Dewpoint,"
    " Windchill, WindSpeed, WindDir, RainTotal, TimeText, DateText, DateRead, Rain1Hr, Rain24Hr, BarTrend,"
    " Stability, Storm, SourceID) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kExists = "SELECT 1 FROM History WHERE SourceID = ? AND DateRead = ?";
constexpr int kSource = 1;

void bindRow(sqlite3_stmt* st, long long i, const Stamp& s) {
  const double v = static_cast<double>(i % 100);
  for (int c = 1; c <= 8; ++c) sqlite3_bind_double(st, c, 1000.0 + v / (c + 1));
  sqlite3_bind_text(st, 9, "NNE", -1, SQLITE_STATIC);
  sqlite3_bind_double(st, 10, 310.2);
  sqlite3_bind_text(st, 11, s.timeText, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 12, s.dateText, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 13, s.dateRead, -1, SQLITE_TRANSIENT);
  sqlite3_bind_double(st, 14, 0.3);
  sqlite3_bind_double(st, 15, 4.8);
  sqlite3_bind_int(st, 16, 1);
  sqlite3_bind_int(st, 17, 2);
  sqlite3_bind_int(st, 18, 0);
  sqlite3_bind_int(st, 19, kSource);
}

sqlite3* openNative(const std::string& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
  sqlite3_busy_timeout(db, 5000);
  check(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db, "synchronous");
  return db;
}

void fill(const std::string& path, long long rows) {
  sqlite3* db = openNative(path);
  // Bulk load only: the timed runs use FULL.
  check(sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr), db, "prepare");
  for (long long i = 0; i < rows; ++i) {
    bindRow(st, i, stampAt(i * 5));
    check(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

// Minutes after 2000-01-01 that no row holds yet: past the filled range,
// and never a multiple of 5, so neither side finds the other's rows.
long long freshMinute(long long rows, long long n) { return rows * 5 + n * 5 + 1; }

double loggerRound(const Env& env, const QString& path, long long rows, long long first, int calls) {
  Reading w;
  w.barometer = 1012.3;
  w.windSpeed = 8.099352;
  w.windDirection = QStringLiteral("NNE");
  const DateTime base = DateTime::fromCivil(2000, 1, 1).value();
  const auto start = Timer::now();
  for (int c = 0; c < calls; ++c) {
    w.readDate = base.addMinutes(static_cast<double>(freshMinute(rows, first + c)));
    if (!logReading(env, path, kSource, w)) std::exit(1);
  }
  return std::chrono::duration<double, std::micro>(Timer::now() - start).count() / calls;
}

// The baseline's connection is opened and its statements prepared before
// the clock starts, and closed after it stops: only the statements count.
double nativeRound(const std::string& path, long long rows, long long first, int calls) {
  sqlite3* db = openNative(path);
  sqlite3_stmt* exists = nullptr;
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db, kExists, -1, &exists, nullptr), db, "prepare");
  check(sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr), db, "prepare");
  const auto start = Timer::now();
  for (int c = 0; c < calls; ++c) {
    const long long i = first + c;
    const Stamp s = stampAt(freshMinute(rows, i));
    sqlite3_bind_int(exists, 1, kSource);
    sqlite3_bind_text(exists, 2, s.dateRead, -1, SQLITE_TRANSIENT);
    const int found = sqlite3_step(exists);
    check(found, db, "exists");
    sqlite3_reset(exists);
    if (found == SQLITE_DONE) {
      bindRow(insert, i, s);
      check(sqlite3_step(insert), db, "insert");
      sqlite3_reset(insert);
    }
  }
  const double perCall = std::chrono::duration<double, std::micro>(Timer::now() - start).count() / calls;
  sqlite3_finalize(exists);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return perCall;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString dir = QDir::currentPath() + QStringLiteral("/bench-data");
  long long rows = 1000000;
  int calls = 300;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--dir")) dir = args[i + 1];
    else if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toLongLong();
    else if (args[i] == QLatin1String("--calls")) calls = args[i + 1].toInt();
  }
  if (rows < 1 || calls < 1 || !QDir().mkpath(dir)) {
    std::fprintf(stderr, "usage: history_logger_bench [--dir FOLDER] [--rows N] [--calls N]\n");
    return 2;
  }

  const QString path = dir + QStringLiteral("/bench-history.db");
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QString::fromLatin1(suffix));
  if (auto made = createDatabase(path); !made) {
    std::fprintf(stderr, "create: %s\n", made.error().toUtf8().constData());
    return 1;
  }
  const std::string nativePath = QFile::encodeName(path).toStdString();
  const auto fillStart = Timer::now();
  fill(nativePath, rows);
  std::printf("History filled with %lld rows in %.1f s (%s)\n", rows,
              std::chrono::duration<double>(Timer::now() - fillStart).count(), nativePath.c_str());

  ManualClock clock{DateTime()};
  bench::QuietUserInterface ui;
  bench::CountingSink sink;
  Env env(clock, ui, sink);

  // Rounds alternate so that drift of the machine (caches, other load)
  // falls on both sides alike; the median round counts. The logger runs as
  // in use: alone on the file, so each call's connection is the last one to
  // close. A third series runs it while another program (a reader, say
  // sqlite3) holds the file open.
  constexpr int kRounds = 7;
  const int perRound = std::max(1, calls / kRounds);
  std::vector<double> logger;
  std::vector<double> native;
  std::vector<double> loggerBeside;
  long long next = 0;
  (void)loggerRound(env, path, rows, next, 5);  // warm-up: the driver plugin, the page cache
  next += 5;
  (void)nativeRound(nativePath, rows, next, 5);
  next += 5;
  for (int r = 0; r < kRounds; ++r) {
    logger.push_back(loggerRound(env, path, rows, next, perRound));
    next += perRound;
    native.push_back(nativeRound(nativePath, rows, next, perRound));
    next += perRound;
    sqlite3* reader = openNative(nativePath);
    check(sqlite3_exec(reader, "SELECT COUNT(*) FROM Sources", nullptr, nullptr, nullptr), reader, "reader");
    loggerBeside.push_back(loggerRound(env, path, rows, next, perRound));
    next += perRound;
    sqlite3_close(reader);
  }

  const double l = median(logger);
  const double n = median(native);
  const double b = median(loggerBeside);
  std::printf("logReading, connection per call, alone:        %9.1f us per call\n", l);
  std::printf("logReading, another connection open beside it: %9.1f us per call\n", b);
  std::printf("same statements, prepared, open connection:    %9.1f us per call\n", n);
  std::printf("ratio: %.2f (goal: within 3); beside another connection: %.2f\n", l / n, b / n);
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QString::fromLatin1(suffix));
  return sink.count == 0 ? 0 : 1;
}

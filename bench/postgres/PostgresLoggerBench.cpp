// The logger on a PostgreSQL database: logReading opens a connection for
// every call, takes the writers' lock, tests for the minute's row and
// inserts it; the cycle's logger does the same on the connection it keeps
// (KeptConnections.h). The baseline runs the same two statements, prepared
// once, in one transaction a call, on a connection that stays open. Also
// timed: a connection opened and closed alone, to show what of a call it
// takes.
//
//   postgres_logger_bench --database URI [--calls N]
//
// Prints the time per call of each, the ratio of both loggers to the
// baseline, and what a call's time goes to: the connection, a new server
// process's first statements, the statements.

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Env.h"
#include "db/HistoryLogger.h"
#include "db/KeptConnections.h"
#include "core/Reading.h"
#include "support/BenchEnv.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <libpq-fe.h>
#include <string>
#include <vector>

namespace {

using namespace nephelon;
using Timer = std::chrono::steady_clock;

constexpr int kSource = 41;

void check(PGresult* r, PGconn* c, const char* what) {
  const auto s = PQresultStatus(r);
  PQclear(r);
  if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return;
  std::fprintf(stderr, "%s: %s\n", what, PQerrorMessage(c));
  std::exit(1);
}

double micros(Timer::time_point since, int calls) {
  return std::chrono::duration<double, std::micro>(Timer::now() - since).count() / calls;
}

// Fresh minutes for each round: none of them stored yet.
DateTime minuteOf(long long n) { return DateTime::fromCivil(2030, 1, 1).value().addMinutes(static_cast<double>(n)); }

// With kept, the calls share its connection, opened by the round's first.
double loggerRound(const Env& env, const QString& uri, long long first, int calls, KeptConnections* kept = nullptr) {
  Reading w;
  w.barometer = 1012.3;
  w.windSpeed = 8.099352;
  w.windDirection = QStringLiteral("NNE");
  const auto start = Timer::now();
  for (int c = 0; c < calls; ++c) {
    w.readDate = minuteOf(first + c);
    const bool logged = kept != nullptr ? logReadingOutcome(env, *kept, uri, kSource, w) != LogOutcome::Failed
                                        : logReading(env, uri, kSource, w);
    if (!logged) std::exit(1);
  }
  return micros(start, calls);
}

double nativeRound(const std::string& uri, long long first, int calls) {
  PGconn* c = PQconnectdb(uri.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::fprintf(stderr, "connect: %s\n", PQerrorMessage(c));
    std::exit(1);
  }
  check(PQprepare(c, "exists", "SELECT 1 FROM History WHERE SourceID = $1 AND DateRead = $2", 0, nullptr), c,
        "prepare");
  check(PQprepare(c, "insert",
                  "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity, Dewpoint,"
                  " Windchill, WindSpeed, WindDir, RainTotal, TimeText, DateText, DateRead, Rain1Hr, Rain24Hr,"
                  " BarTrend, Stability, Storm, SourceID) VALUES (1012.3, 0, 0, 0, 0, 0, 0, 8.1, 'NNE', 0, $1, $2,"
                  " $3, 0, 0, 0, 0, 0, $4)",
                  0, nullptr),
        c, "prepare");
  const std::string source = std::to_string(kSource);
  const auto start = Timer::now();
  for (int i = 0; i < calls; ++i) {
    const auto m = minuteOf(first + i).civil();
    char read[32], date[16], time[8];
    std::snprintf(read, sizeof read, "%04d-%02d-%02d %02d:%02d:00", m.year, m.month, m.day, m.hour, m.minute);
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", m.day, m.month, m.year);
    std::snprintf(time, sizeof time, "%02d:%02d", m.hour, m.minute);
    check(PQexec(c, "BEGIN"), c, "begin");
    const char* test[] = {source.c_str(), read};
    PGresult* found = PQexecPrepared(c, "exists", 2, test, nullptr, nullptr, 0);
    const bool there = PQntuples(found) > 0;
    check(found, c, "exists");
    if (!there) {
      const char* values[] = {time, date, read, source.c_str()};
      check(PQexecPrepared(c, "insert", 4, values, nullptr, nullptr, 0), c, "insert");
    }
    check(PQexec(c, "COMMIT"), c, "commit");
  }
  const double t = micros(start, calls);
  PQfinish(c);
  return t;
}

double connectRound(const std::string& uri, int calls) {
  const auto start = Timer::now();
  for (int i = 0; i < calls; ++i) {
    PGconn* c = PQconnectdb(uri.c_str());
    if (PQstatus(c) != CONNECTION_OK) std::exit(1);
    PQfinish(c);
  }
  return micros(start, calls);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString uri;
  int calls = 300;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--database")) uri = args[i + 1];
    else if (args[i] == QLatin1String("--calls")) calls = args[i + 1].toInt();
  }
  if (uri.isEmpty() || calls < 1) {
    std::fprintf(stderr, "usage: postgres_logger_bench --database URI [--calls N]\n");
    return 2;
  }
  ManualClock clock{DateTime()};
  bench::QuietUserInterface ui;
  bench::CountingSink sink;
  Env env(clock, ui, sink);
  const std::string native = uri.toStdString();
  // Rounds alternate, so drift of the machine falls on both alike; the
  // median of five counts.
  std::vector<double> ours, keeping, theirs, opens;
  for (int round = 0; round < 5; ++round) {
    ours.push_back(loggerRound(env, uri, 3LL * round * calls, calls));
    KeptConnections kept;
    keeping.push_back(loggerRound(env, uri, (3LL * round + 1) * calls, calls, &kept));
    theirs.push_back(nativeRound(native, (3LL * round + 2) * calls, calls));
    opens.push_back(connectRound(native, calls));
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double o = median(ours), k = median(keeping), n = median(theirs), c = median(opens);
  std::printf("logReading, a connection per call   %8.1f us per call\n", o);
  std::printf("logReading, the kept connection     %8.1f us per call\n", k);
  std::printf("same statements, open connection    %8.1f us per call\n", n);
  // What is neither the connection nor the statements is the new server
  // process's first work: reading the tables' descriptions, compiling the
  // trigger, planning with nothing cached.
  const double fresh = std::max(0.0, o - c - n);
  std::printf(
      "connection per call: ratio %.2f; of a call: opening and closing the connection %.1f us (%.0f%%), a new"
      " server process's first statements %.1f us (%.0f%%), the statements themselves %.1f us (%.0f%%)\n",
      o / n, c, 100 * c / o, fresh, 100 * fresh / o, n, 100 * n / o);
  std::printf("kept connection: ratio %.2f (goal <= 3: %s)\n", k / n, k / n <= 3 ? "met" : "NOT met");
  return 0;
}

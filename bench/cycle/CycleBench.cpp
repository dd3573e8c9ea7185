// What one due cycle costs per source, against doing the same job by hand.
//
// A weather database of 1,000,000 History rows (spread over the sources at
// 10-minute readings), 100 sources each with its own current-data file
// written by the station simulator, AutoDataBase on. The cycle is Main's own
// timer handler at a due minute, on a manual clock; every source is read,
// stamped, tested for its minute and inserted (its own connection each,
// synchronous=FULL on the file's journal).
//
// The references, per source:
//   processes   `nephelon read FILE` and then one `sqlite3 DB "INSERT ..."`
//               with the values it printed: what a cron script would do;
//   in-process  the same two jobs without the process starts: the reader
//               into a reading, then one native SQLite connection opened,
//               one INSERT, closed (the file's journal and synchronous
//               setting, as the sqlite3 program uses them).
//
//   cycle_bench --dir FOLDER --nephelon PATH --sim PATH [--sqlite3 PATH]
//               [--rows N] [--sources N] [--cycles N]

#include "app/Main.h"
#include "app/MainExtensions.h"
#include "core/Clock.h"
#include "core/Env.h"
#include "core/Numbers.h"
#include "core/CurrentDataReader.h"
#include "db/Schema.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "support/BenchEnv.h"
#include "support/BenchFail.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using namespace nephelon;
using Timer = std::chrono::steady_clock;

using nephelon::bench::check;
using nephelon::bench::fail;

// Opens an existing database for reading and writing. SQLITE_OPEN_CREATE is left out, so a wrong
// path is an error from SQLite and not a new, empty file. The caller owns the handle and must
// close it.
sqlite3* openNative(const QString& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
  // Waits up to 5 seconds for another connection's lock before a statement gives up with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// Counts over a connection of its own, so the number holds what other connections have committed
// by then. main compares two such counts to learn how many rows a cycle added.
long long countRows(const QString& path) {
  sqlite3* db = openNative(path);
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM History", -1, &st, nullptr), db, "count");
  check(sqlite3_step(st), db, "count");
  // COUNT(*) gives one row even for an empty table, so there is a column to read. It must be read
  // before the statement is finalized.
  const long long n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// The history: source i % sources, every 10 minutes from 2025-01-01 on,
// values that vary. One statement, journal writes off for the load only.
void fill(const QString& path, long long rows, int sources) {
  sqlite3* db = openNative(path);
  // The setting belongs to this connection and ends when it closes, so the connections opened
  // later for the timed work don't inherit it.
  check(sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), db, "synchronous");
  // The recursion starts at 0 and stops at rows - 1, which gives exactly `rows` rows. With
  // 1,000,000 rows and 100 sources, i = 250 is source 50 in slot 2, at 00:20 on the first day; the
  // last row, i = 999,999, is source 99 in slot 9,999, at 2025-03-11 10:30.
  const std::string sql =
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows - 1) +
      "), t(i, s, d) AS (SELECT i, i % " + std::to_string(sources) + ", datetime('2025-01-01', '+' || ((i / " +
      std::to_string(sources) +
      ") * 10) || ' minutes') FROM n) "
      "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity, Dewpoint,"
      " Windchill, WindSpeed, WindDir, RainTotal, TimeText, DateText, DateRead, Rain1Hr, Rain24Hr, BarTrend,"
      " Stability, Storm, SourceID) SELECT 1000 + (i % 40), 21, 45, (i % 300) / 10.0, 70, 7, 9, (i % 200) / 10.0,"
      " 'NNE', 300 + i / 1000.0, strftime('%H:%M', d), strftime('%d.%m.%Y', d), d, 0.2, 3.4, 1, 2, 0, s FROM t";
  check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "fill");
  sqlite3_close(db);
}

// A file's position in the list becomes its SourceID, the same numbering from 0 that fill gives
// the rows through i % sources. The order of the files therefore decides which history belongs to
// which station.
void addSources(const QString& path, const std::vector<QString>& files) {
  sqlite3* db = openNative(path);
  // One transaction round all the inserts means one commit for the whole list instead of one per
  // source.
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string sql =
        "INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, DataID, LogMultiple) VALUES (" +
        std::to_string(i) + ", 'Station " + std::to_string(i) + "', 0, '" + files[i].toStdString() + "', " +
        std::to_string(i) + ", 1)";
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "source");
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

// Copies this process's environment and redirects two folders into the bench folder, so that child
// programs that follow the XDG variables use neither the user's settings nor data. This process's
// own environment stays as it is.
QProcessEnvironment isolated(const QString& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
  return env;
}

// Runs a program to its end and returns what it wrote to standard output. The call blocks until
// the program exits, so a time taken round it includes the process start and exit.
QByteArray run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  // The wait comes first because the exit status and code mean something only once the program has
  // ended. A program that can't start or runs longer than 60 seconds fails here too, as does a
  // crash or a non-zero exit code.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    fail((program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
          QString::fromLocal8Bit(p.readAllStandardError()))
             .toStdString());
  }
  return p.readAllStandardOutput();
}

// "Name = value" lines of `nephelon read`.
std::map<QString, QString> parseReading(const QByteArray& out) {
  std::map<QString, QString> values;
  for (const QByteArray& line : out.split('\n')) {
    const int eq = line.indexOf(" = ");
    // Lines without the separator, or with nothing before it, are skipped. The first " = " splits
    // the line: "Barometer = 1012.3" has it at 9, so the value starts at 12. If a name comes
    // twice, the later value stays.
    if (eq > 0) values[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 3));
  }
  return values;
}

// Writes one History row as SQL text for both references, so they insert the same columns.
// `minute` counts from midnight on 2027-01-01 and must stay below 1440 to give a real time. A name
// missing from the map becomes 0 without any error.
QString insertFor(const std::map<QString, QString>& v, int source, int minute) {
  const auto at = [&](const char* key) {
    const auto it = v.find(QString::fromLatin1(key));
    return it == v.end() ? QStringLiteral("0") : it->second;
  };
  // Minute 107 gives "2027-01-01 01:47:00"; mid(11, 5) further down takes "01:47" out of it for
  // TimeText.
  const QString stamp =
      QStringLiteral("2027-01-01 %1:%2:00").arg(minute / 60, 2, 10, QChar(u'0')).arg(minute % 60, 2, 10, QChar(u'0'));
  // Each arg call fills the lowest markers still open: nine values for %1 to %9, eight for %10 to
  // %17, then the source for %18. A new column therefore shifts every marker after it and the
  // argument lists with them.
  return QStringLiteral(
             "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity, Dewpoint,"
             " Windchill, WindSpeed, WindDir, RainTotal, TimeText, DateText, DateRead, Rain1Hr, Rain24Hr, BarTrend,"
             " Stability, Storm, SourceID) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, '%9', %10, '%11', '01.01.2027',"
             " '%12', %13, %14, %15, %16, %17, %18)")
      .arg(at("Barometer"), at("TemperatureIn"), at("HumidityIn"), at("TemperatureOut"), at("HumidityOut"),
           at("Dewpoint"), at("WindChill"), at("WindSpeed"), at("WindDirection"))
      .arg(at("RainTotal"), stamp.mid(11, 5), stamp, at("Rain1hr"), at("Rain24hr"), at("TrendData"),
           at("StabilityData"), at("StormWarningData"))
      .arg(source);
}

// The same values as `nephelon read` prints them.
std::map<QString, QString> valuesOf(const Reading& w) {
  // The keys below must match the ones insertFor looks up letter for letter, since a misspelt one
  // would be stored as 0.
  const auto n = [](double v) { return generalNumber(v); };
  return {{QStringLiteral("Barometer"), n(w.barometer)},
          {QStringLiteral("TemperatureIn"), n(w.temperatureIn)},
          {QStringLiteral("HumidityIn"), n(w.humidityIn)},
          {QStringLiteral("TemperatureOut"), n(w.temperatureOut)},
          {QStringLiteral("HumidityOut"), n(w.humidityOut)},
          {QStringLiteral("Dewpoint"), n(w.dewpoint)},
          {QStringLiteral("WindChill"), n(w.windChill)},
          {QStringLiteral("WindSpeed"), n(w.windSpeed)},
          {QStringLiteral("WindDirection"), w.windDirection},
          {QStringLiteral("RainTotal"), n(w.rainTotal)},
          {QStringLiteral("Rain1hr"), n(w.rain1hr)},
          {QStringLiteral("Rain24hr"), n(w.rain24hr)},
          {QStringLiteral("TrendData"), QString::number(w.trend.code)},
          {QStringLiteral("StabilityData"), QString::number(w.stability.code)},
          {QStringLiteral("StormWarningData"), QString::number(w.stormWarning.code)}};
}

// Takes a copy, so the caller's order survives the sort. The list must not be empty. With an even
// number of values this is the upper of the two middle ones: the third of four.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Milliseconds with their fraction, from a steady clock that changes to the system time don't
// disturb.
double msSince(Timer::time_point start) {
  return std::chrono::duration<double, std::milli>(Timer::now() - start).count();
}

}  // namespace

// Builds the database, the station files and the settings first, then times the cycles, then the
// two references on the same files and database. The references come last because their inserts
// would otherwise upset the row counts that check each cycle.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString dir = QStringLiteral("bench-data/cycle");
  QString nephelonBin;
  QString simBin;
  QString sqliteBin = QStringLiteral("sqlite3");
  long long rows = 1000000;
  int sources = 100;
  int cycles = 5;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    const QString& k = args[i];
    const QString& v = args[i + 1];
    if (k == QLatin1String("--dir")) dir = v;
    else if (k == QLatin1String("--nephelon")) nephelonBin = v;
    else if (k == QLatin1String("--sim")) simBin = v;
    else if (k == QLatin1String("--sqlite3")) sqliteBin = v;
    else if (k == QLatin1String("--rows")) rows = v.toLongLong();
    else if (k == QLatin1String("--sources")) sources = v.toInt();
    else if (k == QLatin1String("--cycles")) cycles = v.toInt();
    else fail("unknown option " + k.toStdString());
  }
  // toInt and toLongLong give 0 for text that isn't a number, so the tests against 1 also catch an
  // unreadable count.
  if (nephelonBin.isEmpty() || simBin.isEmpty() || rows < 1 || sources < 1 || cycles < 1) {
    fail(
        "usage: cycle_bench --dir FOLDER --nephelon PATH --sim PATH [--sqlite3 PATH] [--rows N] [--sources N] "
        "[--cycles N]");
  }

  // Deletes everything in the folder given with --dir, so it must be one that holds nothing else
  // of value. Each run then starts from a new database.
  QDir(dir).removeRecursively();
  QDir().mkpath(dir + QStringLiteral("/stations"));
  const QString db = QDir(dir).absoluteFilePath(QStringLiteral("weather.db"));
  const QProcessEnvironment env = isolated(QDir(dir).absolutePath());

  std::printf("setting up: %lld rows, %d sources, in %s\n", rows, sources, db.toUtf8().constData());
  // Brings the line out before the long load, even when the output is buffered.
  std::fflush(stdout);
  // The schema has to exist before fill, which opens the file without creating it and inserts into
  // History.
  if (const Status made = createDatabase(db); !made) fail(made.error().toStdString());
  fill(db, rows, sources);
  std::vector<QString> files;
  for (int i = 0; i < sources; ++i) {
    files.push_back(QDir(dir).absoluteFilePath(QStringLiteral("stations/%1.lst").arg(i)));
    run(simBin,
        {QStringLiteral("--out"), files.back(), QStringLiteral("--once"), QStringLiteral("--seed"),
         QString::number(i + 1), QStringLiteral("--start"), QStringLiteral("2026-06-01 11:55:00")},
        env);
  }
  addSources(db, files);

  const QString config = QDir(dir).absoluteFilePath(QStringLiteral("Nephelon.conf"));
  {
    // The block ends this store's life before the second store opens the same file, and sync has
    // written the values by then.
    SettingsStore seed(config);
    seed.write(QStringLiteral("Misc"), QStringLiteral("FirstRun"), QStringLiteral("False"));
    seed.write(QStringLiteral("Misc"), QStringLiteral("ErrorLog"),
               QDir(dir).absoluteFilePath(QStringLiteral("ErrorLog.txt")));
    seed.write(QStringLiteral("Data"), QStringLiteral("Database"), db);
    seed.write(QStringLiteral("Data"), QStringLiteral("Interval"), QStringLiteral("0"));
    seed.write(QStringLiteral("Data"), QStringLiteral("AutoDataBase"), QStringLiteral("1"));
    if (!seed.sync()) fail("cannot write " + config.toStdString());
  }

  // --- the cycle ---------------------------------------------------------
  ManualClock clock(DateTime::fromCivil(2026, 6, 1, 12, 0, 0).value());
  bench::QuietUserInterface ui;
  bench::CountingSink errors;
  const Env envMain(clock, ui, errors);
  SettingsStore store(config);
  Settings settings;
  SettingsMapper mapper(envMain, store);
  PreferencesPresenter preferences(envMain, settings, mapper);
  if (!preferences.loadSettings()) fail("settings did not load");
  NoGraph graph;
  NoTray tray;
  Main main(envMain, settings, preferences.exports(), graph, tray);
  main.startUp();
  main.setTimerEnabled(false);  // ticks are driven here
  // The cycle's time is later divided by `sources`, so a source that didn't load would make the
  // cost per source look too low.
  if (main.sources().size() != static_cast<std::size_t>(sources)) fail("not every source loaded");

  std::vector<double> perCycle;
  // Counted after startUp, so rows written before this point don't count towards the first cycle.
  long long before = countRows(db);
  for (int c = 0; c < cycles; ++c) {
    // The ticks between two minutes' work, untimed, then the due one.
    while (main.tickCounter() > 1) main.onTick();
    // The clock stands still during the untimed ticks and moves 5 seconds past the due time just
    // before the timed one.
    clock.set(main.nextCycle().addSeconds(5));
    const auto start = Timer::now();
    main.onTick();
    perCycle.push_back(msSince(start));
    const long long after = countRows(db);
    // With 100 sources the table must grow by exactly 100 rows and no error may be reported.
    // Otherwise the time just taken would be that of a different amount of work. The count itself
    // runs after the time is taken.
    if (after - before != sources || errors.count != 0) fail("the cycle did not log every source once");
    before = after;
  }
  const double cycleMs = median(perCycle);

  // --- the references ----------------------------------------------------
  const int refSources = std::min(sources, 100);
  double readMs = 0;
  double insertMs = 0;
  for (int i = 0; i < refSources; ++i) {
    auto start = Timer::now();
    const QByteArray out =
        run(nephelonBin,
            {QStringLiteral("read"), files[static_cast<std::size_t>(i)], QStringLiteral("--config"), config}, env);
    // Parsing the output and building the statement fall between the two timed stretches and count
    // in neither.
    readMs += msSince(start);
    const QString sql = insertFor(parseReading(out), i, i);
    start = Timer::now();
    run(sqliteBin, {db, sql}, env);
    insertMs += msSince(start);
  }
  readMs /= refSources;
  insertMs /= refSources;

  double inProcessMs = 0;
  for (int i = 0; i < refSources; ++i) {
    const auto start = Timer::now();
    Reading reading;
    const auto read =
        readCurrentData(files[static_cast<std::size_t>(i)], CurrentDataFormat::Sectioned, reading, envMain.clock());
    // An error and a plain false both end the run here, so a reading that wasn't filled is never
    // inserted.
    if (!read.valueOr(false)) fail("in-process read failed");
    sqlite3* native = openNative(db);
    // Minutes 100 to 199 keep clear of the 0 to 99 used by the process reference: source 7 has
    // 00:07 there and 01:47 here.
    const QByteArray sql = insertFor(valuesOf(reading), i, 100 + i).toUtf8();
    check(sqlite3_exec(native, sql.constData(), nullptr, nullptr, nullptr), native, "insert");
    // Closing is inside the timed stretch because the sqlite3 program also opens and closes the
    // database for each insert.
    sqlite3_close(native);
    inProcessMs += msSince(start);
  }
  inProcessMs /= refSources;

  // The cycle is divided by all sources, the references by the at most 100 they ran, so the
  // figures compare per source. A cycle of 250 ms over 100 sources is 2.5 ms each; against 5 ms
  // for the processes the ratio is 0.50.
  const double cyclePerSource = cycleMs / sources;
  const double processes = readMs + insertMs;
  std::printf("\none due cycle, %d sources, %lld rows in History (median of %d cycles)\n", sources, rows, cycles);
  std::printf("  cycle                      %8.1f ms   %7.3f ms per source\n", cycleMs, cyclePerSource);
  std::printf("  reference, as processes:   nephelon read %.3f ms + sqlite3 insert %.3f ms = %.3f ms per source\n",
              readMs, insertMs, processes);
  std::printf("  reference, in-process:     read + open/insert/close %.3f ms per source\n", inProcessMs);
  std::printf("  ratio cycle / processes    %8.2f   (aim: under 2)\n", cyclePerSource / processes);
  std::printf("  ratio cycle / in-process   %8.2f\n", cyclePerSource / inProcessMs);
  // The ratios are printed but don't affect the exit code, so a script that wants to enforce the
  // aim has to read the output.
  return 0;
}

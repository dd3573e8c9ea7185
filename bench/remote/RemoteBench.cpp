// Fetch speed and server memory, measured over loopback with real files:
//  - a day of 1-minute readings (1,440 records) and a year of 5-minute
//    readings (105,120 records, requested day by day on one connection);
//  - against the history importer storing the same rows from a file into
//    a fresh database (the same duplicate test and insert per row);
//  - the server runs as a child process (this program with --serve) so its
//    resident memory (VmRSS, sampled while it serves, and VmHWM) is its own.
//
//   remote_bench --dir DIR [--year-days N]

#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlText.h"
#include "import/HistoryFileImport.h"
#include "import/HistoryRow.h"
#include "prefs/SettingsStore.h"
#include "remote/FetchSession.h"
#include "remote/RemoteServer.h"
#include "support/BenchEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>

namespace nephelon {
namespace {

using Bench = bench::BenchEnv;

// Every value follows from i, so a run with the same arguments builds the same rows. The
// remainders keep each one in a narrow range: i = 1234 gives pressure 1003.4, indoor humidity 74,
// outdoor temperature -0.91 and wind speed 4. Source 0 must match the row that freshDatabase adds
// to Sources.
HistoryRow rowAt(DateTime when, int i) {
  HistoryRow r;
  r.pressure = 1000 + (i % 300) / 10.0;
  r.inTemperature = 20.5;
  r.inHumidity = 40 + i % 50;
  r.outTemperature = -3.25 + (i % 1000) / 100.0;
  r.outHumidity = 60 + i % 40;
  r.dewpoint = 1.5;
  r.windchill = -5.5;
  r.windSpeed = i % 30;
  r.windDir = QStringLiteral("NNE");
  r.rainTotal = 100 + (i % 500) / 10.0;
  r.when = when;
  r.sourceId = 0;
  return r;
}

// Readings of source 0 every step minutes on each of days from first.
std::vector<HistoryRow> readings(DateTime first, int days, int step) {
  std::vector<HistoryRow> out;
  int i = 0;
  for (int d = 0; d < days; ++d) {
    // The index i runs on from day to day instead of restarting, so the days differ in their
    // values. A step of 5 gives 288 rows a day, 105,120 over 365 days; step must be above 0 or
    // this loop never ends.
    for (int m = 0; m < 1440; m += step) out.push_back(rowAt(first.addDays(d).addMinutes(m), i++));
  }
  return out;
}

QString freshDatabase(const QString& path) {
  QFile::remove(path);
  // SQLite's side files go with the database: left behind by an interrupted run, they would belong
  // to a file that no longer exists.
  QFile::remove(path + QStringLiteral("-wal"));
  QFile::remove(path + QStringLiteral("-shm"));
  const Status made = createDatabase(path);
  if (!made) std::fprintf(stderr, "createDatabase: %s\n", made.error().toUtf8().constData());
  auto db = Database::open(path);
  (void)db.value().execute(QStringLiteral(
      "INSERT INTO Sources (SourceID, SourceName, SourceType, DataID, LogMultiple) VALUES (0, 'Station', 0, 0, 1)"));
  return path;
}

void fill(const QString& path, const std::vector<HistoryRow>& rows) {
  auto db = Database::open(path);
  // One transaction around all rows, since SQLite would otherwise commit each insert by itself,
  // which is very slow for a year of readings.
  Transaction tx = db.value().transaction();
  for (const HistoryRow& r : rows) (void)db.value().execute(historyInsertStatement(r));
  (void)tx.commit();
}

// The station's history file of the same rows (12 blank-separated fields).
QString historyFile(const QString& path, const std::vector<HistoryRow>& rows) {
  QFile f(path);
  (void)f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  for (const HistoryRow& r : rows) {
    // The wind direction can be dereferenced because rowAt sets it in every row. The time has no
    // seconds, which loses nothing here: readings steps by whole minutes.
    const QStringList fields{
        generalNumber(r.pressure),       generalNumber(r.inTemperature),   generalNumber(r.inHumidity),
        generalNumber(r.outTemperature), generalNumber(r.outHumidity),     generalNumber(r.dewpoint),
        generalNumber(r.windchill),      generalNumber(r.windSpeed),       *r.windDir,
        generalNumber(r.rainTotal),      formatDateTime(r.when, u"HH:nn"), formatDateTime(r.when, u"dd.mm.yyyy")};
    f.write(fields.join(u' ').toLatin1() + "\r\n");
  }
  return path;
}

// Reads one figure from Linux's /proc status text. The key includes its colon: for "VmRSS:" a line
// "VmRSS:   5120 kB" gives 5120. The result is -1 if the file can't be opened, as after the
// process has ended, or if no line starts with the key.
qint64 statusKb(qint64 pid, const char* key) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

struct FetchResult {
  double seconds = 0;
  int stored = 0;
  bool ok = false;
  // The highest of the samples taken during this fetch; it stays 0 if the timer never fired.
  qint64 serverPeakRssKb = 0;
  // The kernel's own peak for the server since it started, so a later fetch's figure also covers
  // the earlier ones.
  qint64 serverHwmKb = 0;
};

FetchResult fetch(Bench& b, QProcess& server, quint16 port, const QString& clientDb, const QString& settings,
                  std::vector<DateTime> days) {
  SettingsStore store(settings);
  store.write(QStringLiteral("Data"), QStringLiteral("LocalPort"), QStringLiteral("0"));
  FetchSession::Options o;
  o.host = QStringLiteral("127.0.0.1");
  o.port = port;
  // The name freshDatabase gives source 0, in the server's database and the client's alike.
  o.sources = {QStringLiteral("Station")};
  o.days = std::move(days);
  o.idleTimeoutMilliseconds = 600000;
  // A year in one fetch may take longer than a day's default deadline.
  o.deadlineMilliseconds = 3600 * 1000;
  FetchSession f(b.env, store, clientDb, o);
  FetchResult r;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout,
                   [&] { r.serverPeakRssKb = std::max(r.serverPeakRssKb, statusKb(server.processId(), "VmRSS:")); });
  // The samples are taken on this thread, by the same event loop that runs the fetch.
  sampler.start(20);
  QEventLoop loop;
  QObject::connect(&f, &FetchSession::finished, &loop, &QEventLoop::quit);
  QElapsedTimer t;
  t.start();
  f.start();
  // A fetch that ends inside start() has already emitted finished, and a quit sent before exec()
  // has no effect, so entering the loop then would wait forever.
  if (!f.done()) loop.exec();
  r.seconds = t.nsecsElapsed() / 1e9;
  r.stored = f.tallies().empty() ? 0 : f.tallies()[0].counts.stored;
  r.ok = f.ok();
  r.serverHwmKb = statusKb(server.processId(), "VmHWM:");
  if (!r.ok) std::fprintf(stderr, "fetch failed: %s\n", f.failure().toUtf8().constData());
  return r;
}

// Times the import alone: callers build the database and the text file as arguments, before the
// clock starts.
double import(Bench& b, const QString& db, const QString& file) {
  QElapsedTimer t;
  t.start();
  if (!importHistoryFile(b.env, db, file, 0, false)) std::fprintf(stderr, "import failed\n");
  return t.nsecsElapsed() / 1e9;
}

int serve(const QString& db) {
  Bench b;
  RemoteServer server(b.env, db, [](const QString&) {});
  // Port 0 lets the system pick a free one, which the parent learns from the line printed below.
  if (!server.listen(QHostAddress::LocalHost, 0)) return 1;
  std::printf("%d\n", server.serverPort());
  // Standard output to a pipe is buffered in blocks; without the flush the port would stay in the
  // buffer while the parent waits for it.
  std::fflush(stdout);
  return QCoreApplication::exec();
}

// The last figure compares speeds, not times: a fetch of 4 s against an import of 8 s prints 2.00,
// so above 1 the fetch is faster. A fetch that failed or stored a different number of rows is
// marked.
void compare(const char* what, int records, const FetchResult& f, double importSeconds) {
  std::printf("%-34s %7d records  fetch %8.2f s %9.0f rec/s   import %8.2f s %9.0f rec/s   fetch/import %.2f%s\n", what,
              records, f.seconds, f.stored / f.seconds, importSeconds, records / importSeconds,
              importSeconds / f.seconds, f.ok && f.stored == records ? "" : "   (INCOMPLETE)");
}

}  // namespace
}  // namespace nephelon

int main(int argc, char* argv[]) {
  using namespace nephelon;
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  // The child's mode, tested first so that it never reaches the measuring code below.
  if (args.size() == 3 && args[1] == QLatin1String("--serve")) return serve(args[2]);
  QString dir = QDir::tempPath();
  int yearDays = 365;
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--dir")) dir = args[i + 1];
    if (args[i] == QLatin1String("--year-days")) yearDays = args[i + 1].toInt();
  }
  Bench b;
  const QString serverDb = freshDatabase(dir + QStringLiteral("/server.db"));
  // The single day lies outside the year that starts in 2005, so both sets fit in one server
  // database without sharing a minute.
  const DateTime dayStart = *DateTime::fromCivil(2004, 3, 5);
  const DateTime yearStart = *DateTime::fromCivil(2005, 1, 1);
  const auto day = readings(dayStart, 1, 1);
  const auto year = readings(yearStart, yearDays, 5);
  fill(serverDb, day);
  fill(serverDb, year);

  QProcess server;
  server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), serverDb});
  // The port line is the child's first output, so its arrival also shows that the server is
  // listening.
  if (!server.waitForReadyRead(10000)) return 1;
  const quint16 port = static_cast<quint16>(server.readLine().trimmed().toUInt());
  // Taken before the first fetch, as the baseline for the memory figures printed at the end.
  const qint64 idleRss = statusKb(server.processId(), "VmRSS:");

  std::printf("databases in %s\n", dir.toUtf8().constData());
  const auto dayFetch = fetch(b, server, port, freshDatabase(dir + QStringLiteral("/client-day.db")),
                              dir + QStringLiteral("/client.conf"), {dayStart});
  const double dayImport = import(b, freshDatabase(dir + QStringLiteral("/import-day.db")),
                                  historyFile(dir + QStringLiteral("/day.txt"), day));
  compare("a day of 1-minute readings", static_cast<int>(day.size()), dayFetch, dayImport);

  std::vector<DateTime> days;
  // One entry for each day, matching the days that readings generated from the same start.
  for (int d = 0; d < yearDays; ++d) days.push_back(yearStart.addDays(d));
  const auto yearFetch = fetch(b, server, port, freshDatabase(dir + QStringLiteral("/client-year.db")),
                               dir + QStringLiteral("/client.conf"), days);
  const double yearImport = import(b, freshDatabase(dir + QStringLiteral("/import-year.db")),
                                   historyFile(dir + QStringLiteral("/year.txt"), year));
  compare(yearDays == 365 ? "a year of 5-minute readings" : "days of 5-minute readings", static_cast<int>(year.size()),
          yearFetch, yearImport);
  std::printf("server resident memory: idle %lld KiB, serving the year at most %lld KiB (peak VmHWM %lld KiB)\n",
              static_cast<long long>(idleRss), static_cast<long long>(yearFetch.serverPeakRssKb),
              static_cast<long long>(yearFetch.serverHwmKb));
  // The child's event loop has no end of its own, so it is killed, then waited for before its
  // QProcess is destroyed.
  server.kill();
  server.waitForFinished();
  // The exit code reflects the two fetches; a failed import only prints a message.
  return dayFetch.ok && yearFetch.ok ? 0 : 1;
}

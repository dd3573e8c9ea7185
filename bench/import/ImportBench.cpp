// Imports a generated station history file of --lines lines (ten years of
// 5-minute readings for 1,000,000) into an empty database, then again into
// the full one, and compares both times with sqlite3 importing the same rows
// as CSV inside one transaction into the same table with the same indexes.
// Prints the times, the two ratios and the peak memory of this process;
// and the processor time of each side, which a busy machine blurs less.
//
//   import_bench [--lines N] [--dir FOLDER] [--sqlite3 PROGRAM]

#include "core/Clock.h"
#include "core/DateFormat.h"
#include "core/Env.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "import/HistoryFileImport.h"
#include "support/BenchEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

using namespace nephelon;

const char* const kDirections[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                   "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};

// The history file (TAB-separated, 12 fields, CR LF) and the same rows as
// sqlite3 stores them, as CSV in the table's column order.
bool writeFiles(const QString& historyPath, const QString& csvPath, qint64 lines) {
  QFile history(historyPath);
  QFile csv(csvPath);
  if (!history.open(QIODevice::WriteOnly) || !csv.open(QIODevice::WriteOnly)) return false;
  const DateTime start = *DateTime::fromCivil(2014, 1, 1);
  QByteArray h;
  QByteArray c;
  char buffer[512];
  for (qint64 i = 0; i < lines; ++i) {
    const auto t = start.addMinutes(5.0 * static_cast<double>(i)).civil();
    const double pressure = 1000 + static_cast<double>(i % 400) / 10.0;
    const double inTemp = 20 + static_cast<double>(i % 50) / 10.0;
    const int inHum = 40 + static_cast<int>(i % 20);
    const double outTemp = -5 + static_cast<double>(i % 300) / 10.0;
    const int outHum = 30 + static_cast<int>(i % 70);
    const double dew = outTemp - 3;
    const double chill = outTemp - 1;
    const double speed = static_cast<double>(i % 250) / 10.0;
    const char* dir = kDirections[i % 16];
    const double rain = static_cast<double>(i % 10000) / 10.0;
    int n = std::snprintf(buffer, sizeof buffer,
                          "%.1f\t%.1f\t%d\t%.1f\t%d\t%.1f\t%.1f\t%.1f\t%s\t%.1f\t%02d:%02d\t%02d.%02d.%04d\r\n",
                          pressure, inTemp, inHum, outTemp, outHum, dew, chill, speed, dir, rain, t.hour, t.minute,
                          t.day, t.month, t.year);
    h.append(buffer, n);
    // Pressure .. WindDir, RainTotal, TimeText, DateText, DateRead, Rain1Hr,
    // Rain24Hr, BarTrend, Stability, Storm, SourceID.
    n = std::snprintf(buffer, sizeof buffer,
                      "%.1f,%.1f,%d,%.1f,%d,%.1f,%.1f,%.1f,%s,%.1f,%02d:%02d,%02d.%02d.%04d,"
                      "%04d-%02d-%02d %02d:%02d:00,0,0,0,0,0,1\n",
                      pressure, inTemp, inHum, outTemp, outHum, dew, chill, speed, dir, rain, t.hour, t.minute, t.day,
                      t.month, t.year, t.year, t.month, t.day, t.hour, t.minute);
    c.append(buffer, n);
    if (h.size() > (1 << 20)) {
      if (history.write(h) != h.size() || csv.write(c) != c.size()) return false;
      h.clear();
      c.clear();
    }
  }
  return history.write(h) == h.size() && csv.write(c) == c.size();
}

double seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

// User and system time of this process, or of its waited-for children.
double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qint64 lines = 1000000;
  QString folder;
  QString sqlite3 = QStringLiteral("sqlite3");
  const QStringList a = app.arguments();
  for (int i = 1; i + 1 < a.size(); i += 2) {
    if (a[i] == QLatin1String("--lines")) lines = a[i + 1].toLongLong();
    else if (a[i] == QLatin1String("--dir")) folder = a[i + 1];
    else if (a[i] == QLatin1String("--sqlite3")) sqlite3 = a[i + 1];
  }
  QTemporaryDir temp(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/import-bench-XXXXXX")
                                      : folder + QStringLiteral("/import-bench-XXXXXX"));
  if (!temp.isValid()) {
    std::fprintf(stderr, "cannot make a work folder\n");
    return 1;
  }
  const QString history = temp.filePath(QStringLiteral("History.txt"));
  const QString csv = temp.filePath(QStringLiteral("History.csv"));
  const QString ours = temp.filePath(QStringLiteral("ours.db"));
  const QString reference = temp.filePath(QStringLiteral("reference.db"));
  // The schema as it was before the daily summary: the same table without
  // its triggers, so the ratio against it shows what the triggers cost.
  const QString plainReference = temp.filePath(QStringLiteral("reference-plain.db"));
  if (!writeFiles(history, csv, lines)) {
    std::fprintf(stderr, "cannot write the input files\n");
    return 1;
  }
  for (const QString& db : {ours, reference, plainReference}) {
    if (auto made = createDatabase(db); !made) {
      std::fprintf(stderr, "createDatabase: %s\n", made.error().toUtf8().constData());
      return 1;
    }
  }
  {
    auto db = Database::open(plainReference);
    if (!db) return 1;
    for (const char* drop :
         {"DROP TRIGGER HistoryDaysOnInsert", "DROP TRIGGER HistoryDaysOnUpdate", "DROP TRIGGER HistoryDaysOnDelete",
          "DROP TABLE HistoryDays", "DROP TABLE HistoryDaysStale"}) {
      if (!db.value().execute(QString::fromLatin1(drop))) return 1;
    }
  }
  std::printf("lines: %lld (History.txt %lld bytes)\n", static_cast<long long>(lines),
              static_cast<long long>(QFile(history).size()));
  const long memoryBefore = peakKilobytes();

  bench::BenchEnv b;
  const Env& env = b.env;

  QElapsedTimer timer;
  timer.start();
  const double cpuStart = cpuSeconds(RUSAGE_SELF);
  const bool first = importHistoryFile(env, ours, history, 1, true);
  const double firstSeconds = seconds(timer);
  const double firstCpu = cpuSeconds(RUSAGE_SELF) - cpuStart;
  const QString firstMessage = b.ui.lastMessage;
  timer.restart();
  const double cpuBetween = cpuSeconds(RUSAGE_SELF);
  const bool second = importHistoryFile(env, ours, history, 1, true);
  const double secondSeconds = seconds(timer);
  const double secondCpu = cpuSeconds(RUSAGE_SELF) - cpuBetween;
  const QString secondMessage = b.ui.lastMessage;
  if (!first || !second || b.errors.count != 0) {
    std::fprintf(stderr, "an import failed\n");
    return 1;
  }

  // sqlite3 importing the CSV in one transaction; its processor time in cpu.
  const auto sqliteImport = [&](const QString& db, double& cpu) -> double {
    QProcess process;
    QElapsedTimer t;
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    t.start();
    process.start(sqlite3, {db});
    process.write(QStringLiteral(".bail on\n.mode csv\nBEGIN;\n.import '%1' History\nCOMMIT;\n").arg(csv).toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const double s = seconds(t);
    cpu = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      std::fprintf(stderr, "sqlite3 failed: %s\n", process.readAllStandardError().constData());
      return -1;
    }
    return s;
  };
  double referenceCpu = 0;
  double plainCpu = 0;
  const double referenceSeconds = sqliteImport(reference, referenceCpu);
  const double plainSeconds = sqliteImport(plainReference, plainCpu);
  if (referenceSeconds < 0 || plainSeconds < 0) return 1;

  // Both databases must hold the same number of rows, or the race was unfair.
  qint64 rowCounts[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    auto db = Database::open(i == 0 ? ours : reference);
    if (!db) return 1;
    auto rs = db.value().query(QStringLiteral("SELECT Count(*) FROM History"));
    if (!rs) return 1;
    rowCounts[i] = rs.value().integer(0).valueOr(-1);
  }

  std::printf("first import:  %8.2f s  (%s)\n", firstSeconds, firstMessage.toUtf8().constData());
  std::printf("second import: %8.2f s  (%s)\n", secondSeconds, secondMessage.toUtf8().constData());
  std::printf("sqlite3 .import in one transaction: %8.2f s\n", referenceSeconds);
  std::printf("  the same without the daily summary's triggers: %8.2f s\n", plainSeconds);
  std::printf("rows: ours %lld, reference %lld\n", static_cast<long long>(rowCounts[0]),
              static_cast<long long>(rowCounts[1]));
  std::printf("ratio first / reference:  %.2f  (goal <= 1.2)\n", firstSeconds / referenceSeconds);
  std::printf("ratio second / reference: %.2f  (goal <= 1)\n", secondSeconds / referenceSeconds);
  std::printf("against sqlite3 without the triggers: first %.2f (goal <= 1.5), second %.2f (goal <= 1)\n",
              firstSeconds / plainSeconds, secondSeconds / plainSeconds);
  std::printf(
      "processor time: first %.2f s, second %.2f s, sqlite3 %.2f s, without the triggers %.2f s;"
      " first / reference %.2f, first / without the triggers %.2f\n",
      firstCpu, secondCpu, referenceCpu, plainCpu, firstCpu / referenceCpu, firstCpu / plainCpu);
  std::printf("peak memory: %ld kB before the imports, %ld kB after\n", memoryBefore, peakKilobytes());
  return rowCounts[0] == rowCounts[1] && rowCounts[0] == lines ? 0 : 1;
}

// What publishing over MQTT adds to one due cycle of 100 sources: the same
// cycle (Main's own timer handler at a due minute, on a manual clock, every
// source read and logged) with no one told of its readings, with the
// publisher on and its broker (Debian's mosquitto) running, and with the
// publisher on and its broker stopped. The three take turns, cycle by
// cycle; each figure is the median.
//
//   mqtt_bench --dir FOLDER --sim PATH [--sources N] [--cycles N] [--broker PATH]

#include "app/Main.h"
#include "app/MainExtensions.h"
#include "core/Clock.h"
#include "core/Env.h"
#include "db/Schema.h"
#include "mqtt/MqttPublisher.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "support/BenchEnv.h"
#include "support/BenchFail.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using namespace nephelon;
using Timer = std::chrono::steady_clock;

using nephelon::bench::fail;

void addSources(const QString& path, const std::vector<QString>& files) {
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) fail("open " + path.toStdString());
  std::string sql = "BEGIN;";
  for (std::size_t i = 0; i < files.size(); ++i) {
    sql += "INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, DataID, LogMultiple) VALUES (" +
           std::to_string(i) + ", 'Station " + std::to_string(i) + "', 0, '" + files[i].toStdString() + "', " +
           std::to_string(i) + ", 1);";
  }
  sql += "COMMIT;";
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  sqlite3_close(db);
}

int freePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) fail("no free port");
  return probe.serverPort();
}

void runEvents(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

// Passes the cycle's calls on, adding up the time they take: the
// publisher's own share of a cycle, apart from the disk's noise.
class TimedObserver final : public ReadingObserver {
 public:
  explicit TimedObserver(ReadingObserver& inner) : inner_(inner) {}
  void currentRead(const Source& source, const Reading& reading) override {
    const auto start = Timer::now();
    inner_.currentRead(source, reading);
    const double took = std::chrono::duration<double, std::milli>(Timer::now() - start).count();
    ms += took;
    currentMs += took;
  }
  void readingLogged(const Source& source, const Reading& reading) override {
    const auto start = Timer::now();
    inner_.readingLogged(source, reading);
    ms += std::chrono::duration<double, std::milli>(Timer::now() - start).count();
  }
  double ms = 0;
  double currentMs = 0;

 private:
  ReadingObserver& inner_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString dir = QStringLiteral("bench-data/mqtt");
  QString simBin;
  QString brokerBin = QStringLiteral("/usr/sbin/mosquitto");
  int sources = 100;
  int cycles = 9;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    const QString& k = args[i];
    const QString& v = args[i + 1];
    if (k == QLatin1String("--dir")) dir = v;
    else if (k == QLatin1String("--sim")) simBin = v;
    else if (k == QLatin1String("--broker")) brokerBin = v;
    else if (k == QLatin1String("--sources")) sources = v.toInt();
    else if (k == QLatin1String("--cycles")) cycles = v.toInt();
    else fail("unknown option " + k.toStdString());
  }
  if (simBin.isEmpty() || sources < 1 || cycles < 1)
    fail("usage: mqtt_bench --dir FOLDER --sim PATH [--sources N] [--cycles N] [--broker PATH]");

  QDir(dir).removeRecursively();
  QDir().mkpath(dir + QStringLiteral("/stations"));
  const QString db = QDir(dir).absoluteFilePath(QStringLiteral("weather.db"));
  if (const Status made = createDatabase(db); !made) fail(made.error().toStdString());
  std::vector<QString> files;
  for (int i = 0; i < sources; ++i) {
    files.push_back(QDir(dir).absoluteFilePath(QStringLiteral("stations/%1.lst").arg(i)));
    QProcess sim;
    sim.start(simBin, {QStringLiteral("--out"), files.back(), QStringLiteral("--once"), QStringLiteral("--seed"),
                       QString::number(i + 1), QStringLiteral("--start"), QStringLiteral("2026-06-01 11:55:00")});
    if (!sim.waitForFinished(60000) || sim.exitCode() != 0) fail("the station simulator failed");
  }
  addSources(db, files);

  // The broker, on a port of its own.
  const int port = freePort();
  const QString brokerConfig = QDir(dir).absoluteFilePath(QStringLiteral("mosquitto.conf"));
  {
    QFile f(brokerConfig);
    if (!f.open(QIODevice::WriteOnly)) fail("cannot write the broker's config");
    f.write("persistence false\nlistener " + QByteArray::number(port) + " 127.0.0.1\nallow_anonymous true\n");
  }
  QProcess broker;
  broker.start(brokerBin, {QStringLiteral("-c"), brokerConfig});
  if (!broker.waitForStarted(10000)) fail("the broker did not start");
  for (int i = 0; i < 100; ++i) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (probe.waitForConnected(100)) break;
    QThread::msleep(50);
  }

  const QString config = QDir(dir).absoluteFilePath(QStringLiteral("Nephelon.conf"));
  {
    SettingsStore seed(config);
    seed.write(QStringLiteral("Misc"), QStringLiteral("FirstRun"), QStringLiteral("False"));
    seed.write(QStringLiteral("Misc"), QStringLiteral("ErrorLog"),
               QDir(dir).absoluteFilePath(QStringLiteral("ErrorLog.txt")));
    seed.write(QStringLiteral("Data"), QStringLiteral("Database"), db);
    seed.write(QStringLiteral("Data"), QStringLiteral("Interval"), QStringLiteral("0"));
    seed.write(QStringLiteral("Data"), QStringLiteral("AutoDataBase"), QStringLiteral("1"));
    if (!seed.sync()) fail("cannot write " + config.toStdString());
  }

  ManualClock clock(DateTime::fromCivil(2026, 6, 1, 12, 0, 0).value());
  bench::QuietUserInterface ui;
  bench::CountingSink errors;
  const Env env(clock, ui, errors);
  SettingsStore store(config);
  Settings settings;
  SettingsMapper mapper(env, store);
  PreferencesPresenter preferences(env, settings, mapper);
  if (!preferences.loadSettings()) fail("settings did not load");
  NoGraph graph;
  NoTray tray;
  Main main(env, settings, preferences.exports(), graph, tray);
  main.startUp();
  main.setTimerEnabled(false);  // ticks are driven here
  if (main.sources().size() != static_cast<std::size_t>(sources)) fail("not every source loaded");

  // The publishers: one to the running broker, one to a port nothing
  // listens on, as a broker stopped leaves it.
  Settings up = settings;
  up.mqtt().enabled = true;
  up.mqtt().host = QStringLiteral("127.0.0.1");
  up.mqtt().port = port;
  Settings down = up;
  down.mqtt().port = freePort();
  bench::CountingSink quiet;  // the stopped broker's report is expected
  const Env downEnv(clock, ui, quiet);
  MqttPublisher publishing(env, up);
  MqttPublisher stranded(downEnv, down);
  if (!publishing.start(main.sources()) || !stranded.start(main.sources())) fail("no MQTT client");
  runEvents(2000);  // connected, online and discovery out

  ReadingObserver nobody;
  TimedObserver timedNobody(nobody);
  TimedObserver timedPublishing(publishing);
  TimedObserver timedStranded(stranded);
  struct Mode {
    const char* name;
    TimedObserver* observer;
    std::vector<double> ms;
  };
  std::vector<Mode> modes{
      {"off", &timedNobody, {}}, {"on", &timedPublishing, {}}, {"broker stopped", &timedStranded, {}}};
  for (int c = 0; c < cycles; ++c) {
    for (Mode& mode : modes) {
      main.setReadingObserver(*mode.observer);
      // The ticks between two minutes' work, untimed, then the due one.
      while (main.tickCounter() > 1) main.onTick();
      clock.set(main.nextCycle().addSeconds(5));
      const auto start = Timer::now();
      main.onTick();
      mode.ms.push_back(std::chrono::duration<double, std::milli>(Timer::now() - start).count());
      if (errors.count != 0) fail("the cycle reported an error");
      runEvents(200);  // what the client's thread sends, between the cycles
    }
  }
  main.setReadingObserver(nobody);
  // The publisher's whole work for a cycle, its calls and what it publishes
  // after the cycle, alone.
  std::vector<double> alone;
  for (int c = 0; c < cycles; ++c) {
    const auto start = Timer::now();
    main.sources().forEach([&](const LoadedSource& s) {
      publishing.currentRead(s.source, s.latest);
      publishing.readingLogged(s.source, s.latest);
    });
    publishing.publishHanded();
    alone.push_back(std::chrono::duration<double, std::milli>(Timer::now() - start).count());
    runEvents(200);
  }
  const double off = median(modes[0].ms);
  const double on = median(modes[1].ms);
  const double stopped = median(modes[2].ms);
  std::printf("one due cycle, %d sources (median of %d cycles each, taken in turns)\n", sources, cycles);
  std::printf("  publishing off              %8.1f ms\n", off);
  std::printf("  publishing on               %8.1f ms   ratio %.3f (aim: within 1.05)\n", on, on / off);
  std::printf("  on, broker stopped          %8.1f ms   ratio %.3f (aim: within 1.05)\n", stopped, stopped / off);
  std::printf("  in the publisher's calls, per cycle: on %.2f ms, broker stopped %.2f ms\n",
              timedPublishing.ms / cycles, timedStranded.ms / cycles);
  std::printf("  the publisher's work for a cycle, alone: %.2f ms\n", median(alone));
  std::printf("  of which currentRead: on %.2f ms, broker stopped %.2f ms\n", timedPublishing.currentMs / cycles,
              timedStranded.currentMs / cycles);
  std::printf("  messages the broker took: %d\n", publishing.acknowledged());
  publishing.finish(2000);
  stranded.finish(0);
  broker.kill();
  broker.waitForFinished(5000);
  return 0;
}

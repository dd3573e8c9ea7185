#pragma once
// A Main over a real weather database and a settings file in a temporary
// folder, with a manual clock, a graph that records what the cycle asks of
// it, and a tray that records its states. Current-data files are written by
// the station simulator's own writers.

#include "AtomicFile.h"
#include "RssFileWriter.h"
#include "SectionedFileWriter.h"
#include "WeatherModel.h"
#include "app/Main.h"
#include "db/DbFixture.h"
#include "db/SqlText.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"

#include <QCoreApplication>
#include <QStringList>
#include <deque>
#include <functional>
#include <ostream>
#include <memory>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace nephelon::testing {

// The timer needs an application object on this thread.
inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "nephelon-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

class RecordingGraph final : public GraphOperations {
 public:
  void loadFavouritesMenu() override { calls.push_back(QStringLiteral("menu")); }
  void applyScreenColours(qint32 font, qint32 back) override {
    calls.push_back(QStringLiteral("colours %1 %2").arg(font).arg(back));
  }
  void prepareGraph() override { calls.push_back(QStringLiteral("prepare")); }
  [[nodiscard]] std::optional<qint32> firstFavourite() const override { return favourite; }
  [[nodiscard]] bool loadFav(qint32 id) override {
    calls.push_back(QStringLiteral("loadFav %1").arg(id));
    return loadFavResult;
  }
  [[nodiscard]] bool refreshGraph() override {
    if (onRefresh) onRefresh();
    calls.push_back(QStringLiteral("refresh"));
    if (refreshResults.empty()) return true;
    const bool ok = refreshResults.front();
    refreshResults.pop_front();
    return ok;
  }
  [[nodiscard]] bool exportGraphPicture(int n) override {
    calls.push_back(QStringLiteral("picture %1").arg(n));
    return true;
  }

  bool loadFavResult = true;

  // Only the calls of the cycle: start-up's are dropped.
  [[nodiscard]] QStringList take() {
    QStringList out = calls;
    calls.clear();
    return out;
  }

  QStringList calls;
  std::optional<qint32> favourite;
  std::deque<bool> refreshResults;  // then true
  std::function<void()> onRefresh;
};

class RecordingTray final : public TrayIcon {
 public:
  void install() override { ++installed; }
  void setTrayState(int state) override { states.push_back(state); }
  void setTip(const QString& text) override { tip = text; }
  void remove() override { ++removed; }
  std::vector<int> states;
  QString tip;
  int installed = 0;
  int removed = 0;
};

// A station reading as the simulator writes it, with the fields a test cares
// about set.
struct Station {
  DateTime when;
  double temperatureOut = 12.5;
  double windKnots = 8.1;
  int tendency = 1;  // rising
  int picture = 2;   // stable
  int storm = 0;
};

class MainFixture : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    ensureApplication();
    configPath = t.path(QStringLiteral("Nephelon.conf"));
    SettingsStore seed(configPath);
    seed.write(QStringLiteral("Misc"), QStringLiteral("FirstRun"), QStringLiteral("False"));
    seed.write(QStringLiteral("Misc"), QStringLiteral("ErrorLog"), t.path(QStringLiteral("ErrorLog.txt")));
    seed.write(QStringLiteral("Data"), QStringLiteral("Database"), dbPath);
    seed.write(QStringLiteral("Data"), QStringLiteral("Interval"), QStringLiteral("0"));  // 10 minutes
    ASSERT_TRUE(seed.sync());
  }

  void TearDown() override {
    main.reset();
    preferences.reset();
    mapper.reset();
    store.reset();
    DbFixture::TearDown();
  }

  // The settings as start-up loads them; the Sources rows must be in first,
  // since the load shows source 0 in the source editor.
  void loadSettings() {
    store = std::make_unique<SettingsStore>(configPath);
    settings = Settings();
    mapper = std::make_unique<SettingsMapper>(t.env, *store);
    preferences = std::make_unique<PreferencesPresenter>(t.env, settings, *mapper);
    ASSERT_TRUE(preferences->loadSettings());
    (void)preferences->loadExports();
  }

  // The boxes the cycle reads.
  enum class Box { AutoRefresh, AutoGraph, AutoExport, AutoPicture, AutoDatabase };

  // Ticks a box in the preferences, first filling the field its tick rule
  // asks for.
  void tick(Box box) {
    using Fields = PreferencesPresenter::SourceFields;
    const auto needSource = [&](QString Fields::*field, const char* value) {
      if ((preferences->sourceFields().*field).isEmpty()) {
        preferences->editSource([&](Fields& f) { f.*field = QString::fromLatin1(value); });
      }
    };
    DataSettings& data = settings.data();
    bool ticked = false;
    switch (box) {
      case Box::AutoRefresh:
        needSource(&Fields::currentDataFile, "currdat.lst");
        preferences->setAutoRefresh(true);
        ticked = data.autoRefresh;
        break;
      case Box::AutoGraph:
        needSource(&Fields::historyFile, "History.txt");
        preferences->setAutoGraph(true);
        ticked = data.autoGraph;
        break;
      case Box::AutoExport:
        preferences->setAutoExport(true);
        ticked = data.autoExport;
        break;
      case Box::AutoPicture:
        if (data.graphic.isEmpty()) data.graphic = QStringLiteral("/tmp");
        preferences->setAutoPicture(true);
        ticked = data.autoPicture;
        break;
      case Box::AutoDatabase:
        preferences->setAutoDatabase(true);
        ticked = data.autoDatabase;
        break;
    }
    ASSERT_TRUE(ticked) << "tick rule refused box " << static_cast<int>(box);
  }

  void startMain() {
    if (!preferences) loadSettings();
    main = std::make_unique<Main>(t.env, settings, preferences->exports(), graph, tray);
    main->startUp();
  }

  // One timer tick, 5 seconds after the last.
  void tickOnce() {
    t.clock.advanceSeconds(5);
    main->onTick();
  }
  void runMinutes(int minutes) {
    for (int i = 0; i < minutes * Main::kTicksPerMinute; ++i) tickOnce();
  }
  // Ticks until the minute's work has run at or after the given time.
  void runUntil(DateTime when) {
    do {
      tickOnce();
    } while (t.clock.now() < when || main->tickCounter() != Main::kTicksPerMinute);
  }

  void addSource(qint32 id, const QString& name, const QString& file, const QString& logMultiple = QStringLiteral("1"),
                 int type = 0, const QString& exportFile = QString()) {
    exec(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, SourceDatabase,"
                        " DataID, ImportFilename, ExportFilename, LogMultiple) VALUES (%1, %2, %3, %4, NULL, %1,"
                        " NULL, %5, %6)")
             .arg(id)
             .arg(sqlTextOrNull(name))
             .arg(type)
             .arg(sqlTextOrNull(file), sqlTextOrNull(exportFile), logMultiple));
  }

  [[nodiscard]] static sim::StationSample sample(const Station& s) {
    sim::StationSample x;
    x.epochSeconds = s.when.toQDateTime().toSecsSinceEpoch();
    x.temperatureOut = s.temperatureOut;
    x.temperatureIn = 21;
    x.humidityOut = 70;
    x.humidityIn = 45;
    x.dewpoint = 7;
    x.windChill = s.temperatureOut;
    x.windSpeedKnots = s.windKnots;
    x.windPoint = 1;
    x.pressure = 1013.2;
    x.tendency = s.tendency;
    x.picture = s.picture;
    x.stormAlarm = s.storm;
    x.rainTotal = 100;
    x.rain1h = 0.2;
    x.rain24h = 3.4;
    return x;
  }

  // Writes a sectioned current-data file (or an RSS one) and returns its path.
  QString writeStation(const QString& name, const Station& s, bool rss = false) const {
    const QString file = t.path(name);
    const QByteArray bytes = rss ? sim::RssFileWriter::render(sample(s), QStringLiteral("Home"))
                                 : sim::SectionedFileWriter::render(sample(s));
    const Status written = sim::AtomicFile::write(file, bytes);
    EXPECT_TRUE(written.ok()) << written.error().toStdString();
    return file;
  }

  struct Row {
    qint32 sourceID;
    QString dateRead;
    double temperature;
    friend bool operator==(const Row&, const Row&) = default;
  };
  // The History table in source and time order.
  [[nodiscard]] std::vector<Row> history() const {
    std::vector<Row> rows;
    auto rs = open().query(
        QStringLiteral("SELECT SourceID, DateRead, OutTemperature FROM History ORDER BY SourceID, DateRead"));
    EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
    if (!rs) return rows;
    const RecordSet& r = rs.value();
    while (!r.atEnd()) {
      rows.push_back({r.integer(0).valueOr(-1), r.text(1).valueOr(QString()), r.number(2).valueOr(-999)});
      EXPECT_TRUE(r.moveNext().ok());
    }
    return rows;
  }
  [[nodiscard]] QStringList timesOf(qint32 sourceID) const {
    QStringList out;
    for (const Row& r : history()) {
      if (r.sourceID == sourceID) out << r.dateRead;
    }
    return out;
  }

  QString configPath;
  std::unique_ptr<SettingsStore> store;
  Settings settings;
  std::unique_ptr<SettingsMapper> mapper;
  std::unique_ptr<PreferencesPresenter> preferences;
  RecordingGraph graph;
  RecordingTray tray;
  std::unique_ptr<Main> main;
};

}  // namespace nephelon::testing

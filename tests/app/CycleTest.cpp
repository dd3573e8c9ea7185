// The refresh cycle: Main::onTick driven tick by tick on a manual clock.
// Start-up runs at 12:00:00, so the minute's work runs at hh:mm:05 and the
// first cycle is due at 12:10.

#include "MainFixture.h"

#include "core/DateFormat.h"
#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;
using testing::MainFixture;
using testing::Station;

DateTime today(int hour, int minute, int second = 0) { return at(2026, 12, 18, hour, minute, second); }
QString iso(int hour, int minute) {
  return QStringLiteral("2026-12-18 %1:%2:00").arg(hour, 2, 10, QChar(u'0')).arg(minute, 2, 10, QChar(u'0'));
}

const QString kReadError = QStringLiteral("Current Data Read Error: \r\n");
const QString kWriteError = QStringLiteral("Database Write Error: \r\n");

class CycleTest : public MainFixture {
 protected:
  QString station(const QString& name, double temperature = 12.5) {
    return writeStation(name, Station{today(11, 58), temperature});
  }
  [[nodiscard]] int reportsStartingWith(const QString& title) const {
    int n = 0;
    for (const QString& r : t.errors.reports) n += r.startsWith(title) ? 1 : 0;
    return n;
  }
};

TEST_F(CycleTest, EveryAutomaticSettingOffOnlyCountsTicksAndMovesTheCycleOn) {
  const QString file = station(QStringLiteral("garden.lst"), 12.5);
  addSource(0, QStringLiteral("Garden"), file);
  startMain();
  ASSERT_EQ(main->panel().valueText(1), "12.5");
  (void)graph.take();
  tray.states.clear();
  station(QStringLiteral("garden.lst"), 30);

  tickOnce();  // the first tick is a minute's work
  EXPECT_EQ(main->tickCounter(), Main::kTicksPerMinute);
  for (int expected = 11; expected >= 1; --expected) {
    tickOnce();
    EXPECT_EQ(main->tickCounter(), expected);
  }
  runUntil(today(12, 40));
  EXPECT_EQ(main->nextCycle(), today(12, 50));
  EXPECT_TRUE(history().empty());
  EXPECT_TRUE(graph.take().isEmpty());
  EXPECT_TRUE(tray.states.empty());
  EXPECT_EQ(main->panel().valueText(1), "12.5");
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(CycleTest, LogMultiplesOneAndTwoOverFourCycles) {
  addSource(0, QStringLiteral("Every"), station(QStringLiteral("a.lst")), QStringLiteral("1"));
  addSource(1, QStringLiteral("Every other"), station(QStringLiteral("b.lst")), QStringLiteral("2"));
  loadSettings();
  tick(Box::AutoDatabase);
  startMain();
  runUntil(today(12, 40));
  EXPECT_EQ(timesOf(0), (QStringList{iso(12, 10), iso(12, 20), iso(12, 30), iso(12, 40)}));
  EXPECT_EQ(timesOf(1), (QStringList{iso(12, 10), iso(12, 30)}));
  EXPECT_EQ(std::count(tray.states.begin(), tray.states.end(), 2), 4);
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(CycleTest, StationReadingIsStampedWithTheCycleTimeAndRssKeepsItsOwn) {
  t.clock.set(today(10, 20, 45));
  addSource(0, QStringLiteral("Station"), writeStation(QStringLiteral("currdat.lst"), Station{today(10, 28), 9.5}));
  addSource(1, QStringLiteral("Feed"), writeStation(QStringLiteral("feed.xml"), Station{today(10, 28), 7.5}, true),
            QStringLiteral("1"), Source::kRss);
  loadSettings();
  tick(Box::AutoDatabase);
  startMain();
  ASSERT_EQ(main->nextCycle(), today(10, 30));
  runUntil(today(10, 30));
  ASSERT_EQ(t.clock.now(), today(10, 30, 50));

  const auto rows = history();
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0], (Row{0, iso(10, 30), 9.5}));
  EXPECT_EQ(rows[1], (Row{1, iso(10, 28), 7.5}));
  auto texts = open().query(QStringLiteral("SELECT TimeText, DateText FROM History WHERE SourceID = 0"));
  ASSERT_TRUE(texts.ok());
  EXPECT_EQ(texts.value().text(0).valueOr(QString()), "10:30");
  EXPECT_EQ(texts.value().text(1).valueOr(QString()), "18.12.2026");
}

TEST_F(CycleTest, FailingSourceIsRetriedEveryMinuteAndReportedOncePerCycle) {
  const QString missing = t.path(QStringLiteral("late.lst"));
  addSource(0, QStringLiteral("Late"), missing, QStringLiteral("3"));
  addSource(1, QStringLiteral("Steady"), station(QStringLiteral("steady.lst")));
  loadSettings();
  tick(Box::AutoDatabase);
  startMain();
  t.errors.reports.clear();  // start-up read source 0 for the panel

  runUntil(today(12, 10));
  EXPECT_EQ(reportsStartingWith(kReadError), 1);
  runUntil(today(12, 20));  // nine quiet retries, then the next cycle's report
  EXPECT_EQ(reportsStartingWith(kReadError), 2);
  EXPECT_TRUE(timesOf(0).isEmpty());

  station(QStringLiteral("late.lst"));
  runUntil(today(13, 0));
  EXPECT_EQ(t.errors.reports.size(), 2U);
  // The retry at 12:21 logs the cycle it missed; then every third cycle.
  EXPECT_EQ(timesOf(0), (QStringList{iso(12, 20), iso(12, 50)}));
  EXPECT_EQ(timesOf(1).size(), 6);
}

// The cycle says what it does: the last cycle logged, the next one due,
// the source that failed its last read, and a pause; the tray's tip
// follows.
TEST_F(CycleTest, TheCycleStatusSaysWhatWasLoggedWhatIsNextAndWhatFailed) {
  const QString late = t.path(QStringLiteral("late.lst"));
  addSource(0, QStringLiteral("Steady"), station(QStringLiteral("steady.lst"), 4.5));
  addSource(1, QStringLiteral("Late"), late);
  loadSettings();
  tick(Box::AutoDatabase);
  startMain();
  EXPECT_FALSE(main->cycleStatus().lastLogged);
  EXPECT_EQ(main->cycleStatus().nextCycle, today(12, 10));
  EXPECT_EQ(cycleStatusText(main->cycleStatus()), QStringLiteral("Not logged yet, next 12:10"));

  runUntil(today(12, 10));
  EXPECT_EQ(main->cycleStatus().lastLogged, today(12, 10));
  EXPECT_EQ(main->cycleStatus().nextCycle, today(12, 20));
  EXPECT_EQ(cycleStatusText(main->cycleStatus()), QStringLiteral("Logged 12:10, next 12:20, Late: last read failed"));
  EXPECT_EQ(tray.tip, QStringLiteral("Nephelon: 4.5 C, logged 12:10"));

  station(QStringLiteral("late.lst"));
  runUntil(today(12, 11));
  EXPECT_EQ(cycleStatusText(main->cycleStatus()), QStringLiteral("Logged 12:10, next 12:20"));

  main->setTimerEnabled(false);
  EXPECT_EQ(cycleStatusText(main->cycleStatus()), QStringLiteral("Paused, last logged 12:10"));
  EXPECT_EQ(tray.tip, QStringLiteral("Nephelon: 4.5 C, logged 12:10, paused"));
}

// A station whose software stopped leaves a file that is read but not
// logged while its modification time is older than StaleMinutes; it is said
// once, and once more when the file is written again (at 12:35, so the
// 12:36 retry logs the 12:30 cycle it missed). RSS files keep their own time.
TEST_F(CycleTest, StaleFileIsNotLoggedUntilItIsWrittenAgain) {
  struct Case {
    const char* name;
    int staleMinutes;
    qint16 type;
    QStringList rowsWhileOld;  // after the 12:30 cycle
    QStringList rowsAfter;     // after the 12:50 cycle
    bool reported;
  };
  const Case cases[] = {
      {"stale", 30, Source::kHeavyWeather, {}, {iso(12, 30), iso(12, 40), iso(12, 50)}, true},
      {"limit 0 turns the test off",
       0,
       Source::kHeavyWeather,
       {iso(12, 10), iso(12, 20), iso(12, 30)},
       {iso(12, 10), iso(12, 20), iso(12, 30), iso(12, 40), iso(12, 50)},
       false},
      {"RSS keeps its own time", 30, Source::kRss, {iso(11, 0)}, {iso(11, 0), iso(12, 35)}, false},
  };
  const auto writtenAt = [](const QString& path, DateTime when) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when.toQDateTime(), QFileDevice::FileModificationTime));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec(QStringLiteral("DELETE FROM Sources"));
    exec(QStringLiteral("DELETE FROM History"));
    t.clock.set(today(12, 0));
    t.errors.reports.clear();
    const bool rss = c.type == Source::kRss;
    const QString file = writeStation(QStringLiteral("stopped.lst"), Station{today(11, 0), 8.5}, rss);
    writtenAt(file, today(11, 0));
    addSource(0, QStringLiteral("Stopped"), file, QStringLiteral("1"), c.type);
    loadSettings();
    settings.data().staleMinutes = c.staleMinutes;
    tick(Box::AutoDatabase);
    startMain();

    runUntil(today(12, 30));
    EXPECT_EQ(timesOf(0), c.rowsWhileOld);
    const QString stale =
        QStringLiteral("Current data is stale: ") + file + QStringLiteral(" was last written at 2026-12-18 11:00:00");
    EXPECT_EQ(t.errors.reports, c.reported ? std::vector<QString>{stale} : std::vector<QString>{});

    runUntil(today(12, 35));
    writeStation(QStringLiteral("stopped.lst"), Station{today(12, 35), 20}, rss);
    writtenAt(file, t.clock.now());
    const QString fresh = QStringLiteral("Current data is fresh again: ") + file + QStringLiteral(" was written at ") +
                          formatDateTime(t.clock.now(), u"yyyy-mm-dd HH:nn:ss");
    runUntil(today(12, 50));
    EXPECT_EQ(timesOf(0), c.rowsAfter);
    EXPECT_EQ(t.errors.reports, c.reported ? (std::vector<QString>{stale, fresh}) : std::vector<QString>{});
  }
}

// A source that cannot be read at the 12:10 cycle and can again later: the
// minute's retries log it under 12:10 until the 12:20 cycle is due, which
// then takes over.
TEST_F(CycleTest, RecoveredSourceIsLoggedUnderTheCycleItMissed) {
  struct Case {
    const char* name;
    DateTime readable;  // when the file is back
    QStringList rows;   // after the 12:30 cycle
  };
  const Case cases[] = {
      {"next minute", today(12, 10, 30), {iso(12, 10), iso(12, 20), iso(12, 30)}},
      {"last minute before the next cycle", today(12, 18, 30), {iso(12, 10), iso(12, 20), iso(12, 30)}},
      {"when the next cycle is due", today(12, 19, 30), {iso(12, 20), iso(12, 30)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec(QStringLiteral("DELETE FROM Sources"));
    exec(QStringLiteral("DELETE FROM History"));
    t.clock.set(today(12, 0));
    t.errors.reports.clear();
    const QString file = t.path(QStringLiteral("late.lst"));
    QFile::remove(file);
    addSource(0, QStringLiteral("Late"), file);
    loadSettings();
    tick(Box::AutoDatabase);
    startMain();
    t.errors.reports.clear();  // start-up read it for the panel

    while (t.clock.now() < c.readable) tickOnce();
    station(QStringLiteral("late.lst"));
    runUntil(today(12, 30));
    EXPECT_EQ(timesOf(0), c.rows);
    EXPECT_EQ(reportsStartingWith(kReadError), 1) << "only the 12:10 attempt reports";
    EXPECT_EQ(t.errors.reports.size(), 1U);
  }
}

// A current-data file in a bad state for one cycle, then whole again.
struct Fault {
  const char* name;
  std::function<void(const QString& path, const QByteArray& good)> apply;
  bool reported;  // exactly one report for the attempt
};

const Fault kFaults[] = {
    {"Missing", [](const QString& p, const QByteArray&) { QFile::remove(p); }, true},
    {"Empty",
     [](const QString& p, const QByteArray&) {
       QFile f(p);
       (void)f.open(QIODevice::WriteOnly);
     },
     false},
    {"HalfWritten",
     [](const QString& p, const QByteArray& good) {
       QFile f(p);
       if (f.open(QIODevice::WriteOnly)) f.write(good.left(good.size() / 2));
     },
     false},
    // Caught in a rewrite just after a line end: whole lines, some sections.
    {"CutAtALineEnd",
     [](const QString& p, const QByteArray& good) {
       qsizetype end = 0;
       for (int i = 0; i < 10; ++i) end = good.indexOf('\n', end) + 1;
       QFile f(p);
       if (f.open(QIODevice::WriteOnly)) f.write(good.left(end));
     },
     true},
    {"Binary",
     [](const QString& p, const QByteArray&) {
       QByteArray noise(4096, '\0');
       QRandomGenerator gen(7);
       for (char& c : noise) c = static_cast<char>(gen.bounded(256));
       QFile f(p);
       if (f.open(QIODevice::WriteOnly)) f.write(noise);
     },
     false},
};

class CycleFaultTest : public CycleTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(CycleFaultTest, BadFileCostsOnlyItsOwnCycle) {
  const QString file = station(QStringLiteral("bad.lst"), 10);
  addSource(0, QStringLiteral("Bad"), file);
  addSource(1, QStringLiteral("Good"), station(QStringLiteral("good.lst")));
  loadSettings();
  tick(Box::AutoDatabase);
  startMain();
  runUntil(today(12, 10));
  ASSERT_EQ(timesOf(0), QStringList{iso(12, 10)});

  QFile good(file);
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  GetParam().apply(file, good.readAll());
  const std::size_t before = t.errors.reports.size();
  runUntil(today(12, 20));
  const std::size_t reports = t.errors.reports.size() - before;
  EXPECT_LE(reports, 1U) << "more than one report for one attempt";
  if (GetParam().reported) {
    EXPECT_EQ(reports, 1U);
  }
  for (std::size_t i = before; i < t.errors.reports.size(); ++i) {
    EXPECT_TRUE(t.errors.reports[i].startsWith(kReadError)) << t.errors.reports[i].toStdString();
  }
  EXPECT_EQ(timesOf(1), (QStringList{iso(12, 10), iso(12, 20)}));

  station(QStringLiteral("bad.lst"), 11);
  runUntil(today(12, 30));
  EXPECT_TRUE(timesOf(0).contains(iso(12, 30)));
  const auto rows = history();
  const auto last = std::find(rows.begin(), rows.end(), Row{0, iso(12, 30), 11});
  EXPECT_NE(last, rows.end()) << "the whole file again is logged with its values";
}

INSTANTIATE_TEST_SUITE_P(Faults, CycleFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CycleTest, CycleLengthZeroMakesEveryMinuteDue) {
  addSource(0, QStringLiteral("Garden"), station(QStringLiteral("garden.lst")));
  loadSettings();
  preferences->setIntervalIndex(-1);
  ASSERT_EQ(settings.data().intervalMinutes(), 0);
  tick(Box::AutoDatabase);
  tick(Box::AutoGraph);
  startMain();
  (void)graph.take();
  runMinutes(25);  // the minute's work at 12:00:05 ... 12:24:05
  EXPECT_EQ(graph.take().count(QStringLiteral("refresh")), 25);
  EXPECT_EQ(std::count(tray.states.begin(), tray.states.end(), 2), 2 * 25);
  // A station reading carries the 10-minute time: one row per ten minutes,
  // however often it is logged.
  EXPECT_EQ(timesOf(0), (QStringList{iso(12, 0), iso(12, 10), iso(12, 20)}));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(CycleTest, OldGraphDatesMoveOnBeforeTheRedraw) {
  loadSettings();
  tick(Box::AutoDatabase);
  tick(Box::AutoGraph);
  startMain();
  main->setGraphTo(at(2026, 12, 15));
  main->setGraphFrom(at(2026, 12, 13));
  std::vector<std::pair<DateTime, DateTime>> atRedraw;
  graph.onRefresh = [&] { atRedraw.emplace_back(main->graphFrom(), main->graphTo()); };

  runUntil(today(12, 9));
  EXPECT_TRUE(atRedraw.empty());
  EXPECT_EQ(main->graphTo(), at(2026, 12, 15));  // nothing moves between cycles

  runUntil(today(12, 10));
  ASSERT_EQ(atRedraw.size(), 1U);
  EXPECT_EQ(atRedraw[0].first, at(2026, 12, 16));
  EXPECT_EQ(atRedraw[0].second, at(2026, 12, 18));

  // A To date after today stays where it is.
  main->setGraphTo(at(2026, 12, 20));
  main->setGraphFrom(at(2026, 12, 19));
  runUntil(today(12, 20));
  EXPECT_EQ(main->graphTo(), at(2026, 12, 20));
  EXPECT_EQ(main->graphFrom(), at(2026, 12, 19));
}

class PictureCycleTest : public CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    for (const auto& [id, name, exported] : {std::tuple{5, "Week", 1}, {6, "Day", 0}, {7, "Month", 1}}) {
      exec(QStringLiteral("INSERT INTO Favorites (FavID, FavName, Export) VALUES (%1, '%2', %3)")
               .arg(id)
               .arg(QLatin1String(name))
               .arg(exported));
    }
    loadSettings();
    ASSERT_EQ(preferences->exports().entries().size(), 3U);
    tick(Box::AutoGraph);
    tick(Box::AutoPicture);
  }
  const QStringList pictures{QStringLiteral("loadFav 5"), QStringLiteral("refresh"), QStringLiteral("picture 0"),
                             QStringLiteral("loadFav 7"), QStringLiteral("refresh"), QStringLiteral("picture 2")};
};

TEST_F(PictureCycleTest, TickedEntriesWriteTheirPictureNumbers) {
  startMain();
  (void)graph.take();
  runUntil(today(12, 9));
  EXPECT_TRUE(graph.take().isEmpty());
  runUntil(today(12, 10));
  EXPECT_EQ(graph.take(), pictures);
  EXPECT_EQ(main->nextCycle(), today(12, 20));
  EXPECT_FALSE(main->graphDeferred());
}

TEST_F(PictureCycleTest, FailedRedrawRepeatsTheMinuteAtTheNextTick) {
  addSource(0, QStringLiteral("Garden"), station(QStringLiteral("garden.lst")));
  tick(Box::AutoDatabase);
  startMain();
  (void)graph.take();
  graph.refreshResults = {false};
  runUntil(today(12, 9));
  ASSERT_TRUE(graph.calls.isEmpty());
  while (graph.calls.isEmpty()) tickOnce();
  ASSERT_EQ(t.clock.now(), today(12, 10, 5));
  EXPECT_EQ(graph.take(), (QStringList{QStringLiteral("loadFav 5"), QStringLiteral("refresh")}));
  EXPECT_EQ(main->nextCycle(), today(12, 10));
  EXPECT_LT(main->tickCounter(), 1);

  tickOnce();  // 12:10:10: the whole minute again, cycle included
  EXPECT_EQ(graph.take(), pictures);
  EXPECT_EQ(main->nextCycle(), today(12, 20));
  EXPECT_EQ(main->tickCounter(), Main::kTicksPerMinute);
  EXPECT_EQ(timesOf(0), QStringList{iso(12, 10)});  // logged twice, stored once
}

// The cycle run again after each failed redraw is the same cycle: a source
// that cannot be read is reported once, not at every tick.
TEST_F(PictureCycleTest, RepeatedCycleReportsAFailingSourceOnce) {
  addSource(0, QStringLiteral("Gone"), t.path(QStringLiteral("gone.lst")));
  tick(Box::AutoDatabase);
  startMain();
  t.errors.reports.clear();  // start-up read it for the panel
  graph.refreshResults = {false, false, false};
  runUntil(today(12, 10));
  EXPECT_EQ(main->nextCycle(), today(12, 20));
  EXPECT_EQ(t.errors.reports.size(), 1U);
  EXPECT_EQ(reportsStartingWith(kReadError), 1);
}

// Two days of failing redraws (more ticks than the 16-bit counter holds):
// the minute's work still runs at every tick, and the first redraw that
// succeeds completes the cycle.
TEST_F(PictureCycleTest, RedrawFailingForDaysKeepsRetryingEveryTick) {
  startMain();
  runUntil(today(12, 9));
  constexpr int kFailures = 40000;
  graph.refreshResults.assign(kFailures, false);
  int ticks = 0;
  int retries = 0;
  while (!graph.refreshResults.empty() && ticks < kFailures + 100) {
    tickOnce();
    ++ticks;
    retries += graph.take() == QStringList{QStringLiteral("loadFav 5"), QStringLiteral("refresh")} ? 1 : 0;
  }
  EXPECT_EQ(retries, kFailures);
  EXPECT_EQ(ticks, kFailures + 11);  // from 12:10:05 on, every tick
  EXPECT_EQ(main->nextCycle(), today(12, 10));
  tickOnce();
  EXPECT_EQ(graph.take(), pictures);
  EXPECT_GT(main->nextCycle(), today(12, 10));
}

TEST_F(CycleTest, RedrawWithoutLoggingComesOneMinuteLate) {
  loadSettings();
  tick(Box::AutoGraph);
  ASSERT_FALSE(settings.data().autoDatabase);
  ASSERT_FALSE(settings.data().autoPicture);
  startMain();
  (void)graph.take();

  runUntil(today(12, 10));
  EXPECT_TRUE(graph.take().isEmpty());
  EXPECT_TRUE(main->graphDeferred());
  EXPECT_EQ(main->nextCycle(), today(12, 10));

  runUntil(today(12, 11));
  EXPECT_EQ(graph.take(), QStringList{QStringLiteral("refresh")});
  EXPECT_FALSE(main->graphDeferred());
  EXPECT_EQ(main->nextCycle(), today(12, 20));

  runUntil(today(12, 19));
  EXPECT_TRUE(graph.take().isEmpty());
}

TEST_F(CycleTest, ShownSourceIsReadEveryMinute) {
  const QString file = station(QStringLiteral("garden.lst"), 12.5);
  addSource(0, QStringLiteral("Garden"), file);
  loadSettings();
  tick(Box::AutoRefresh);
  startMain();
  tray.states.clear();
  station(QStringLiteral("garden.lst"), 14);

  tickOnce();
  EXPECT_EQ(main->panel().valueText(1), "14");
  EXPECT_EQ(tray.states, std::vector<int>{1});
  tickOnce();  // the busy icon goes back one tick later
  EXPECT_EQ(tray.states, (std::vector<int>{1, 0}));

  QFile::remove(file);
  runMinutes(1);
  EXPECT_EQ(main->panel().valueText(1), "14");  // a failed re-read leaves the panel
  EXPECT_EQ(reportsStartingWith(kReadError), 1);
  EXPECT_TRUE(history().empty());
}

TEST_F(CycleTest, LoggedSourcesAreExportedWhenATemplateIsSet) {
  const QString feed = t.path(QStringLiteral("garden.xml"));
  addSource(0, QStringLiteral("Garden"), station(QStringLiteral("garden.lst"), 12.5), QStringLiteral("1"), 0, feed);
  loadSettings();
  tick(Box::AutoDatabase);
  tick(Box::AutoExport);
  startMain();

  runUntil(today(12, 10));
  EXPECT_FALSE(QFile::exists(feed)) << "no template, no export";

  settings.misc().rssTemplate = t.writeFile(QStringLiteral("template.xml"), "~SourceName~ ~TempOut~ ~ReadTime~");
  runUntil(today(12, 20));
  QFile out(feed);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_EQ(out.readAll(), "Garden 12.5 12:20pm\r\n");
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(CycleTest, DeletedDatabaseIsReportedEachCycleAndLoggingResumes) {
  addSource(0, QStringLiteral("A"), station(QStringLiteral("a.lst")));
  addSource(1, QStringLiteral("B"), station(QStringLiteral("b.lst")));
  loadSettings();
  tick(Box::AutoDatabase);
  startMain();
  runUntil(today(12, 10));
  ASSERT_EQ(history().size(), 2U);

  // Gone: the file deleted, or the server's database no longer there.
  const QString saved = t.path(QStringLiteral("saved.db"));
  ASSERT_TRUE(testing::takeTestDatabaseAway(dbPath, saved));
  for (const char* suffix : {"-wal", "-shm"}) QFile::remove(dbPath + QLatin1String(suffix));
  ASSERT_FALSE(QFile::exists(dbPath));

  runUntil(today(12, 20));
  EXPECT_EQ(t.errors.reports.size(), 2U);
  runUntil(today(12, 30));
  ASSERT_EQ(t.errors.reports.size(), 4U);  // once per source and cycle, the retries quiet
  for (const QString& r : t.errors.reports) EXPECT_TRUE(r.startsWith(kWriteError)) << r.toStdString();
  EXPECT_FALSE(QFile::exists(dbPath)) << "the cycle must not create a database";

  // The minute after the file is back stores the 12:30 cycle's readings.
  ASSERT_TRUE(testing::bringTestDatabaseBack(dbPath, saved));
  runUntil(today(12, 31));
  EXPECT_EQ(timesOf(0), (QStringList{iso(12, 10), iso(12, 30)}));
  runUntil(today(12, 40));
  EXPECT_EQ(t.errors.reports.size(), 4U);
  EXPECT_EQ(timesOf(0), (QStringList{iso(12, 10), iso(12, 30), iso(12, 40)}));
  EXPECT_EQ(timesOf(1), (QStringList{iso(12, 10), iso(12, 30), iso(12, 40)}));
}

// The server ends every connection to the database between two cycles, as
// a restart does: the next cycle logs every source on a fresh connection and
// reports nothing. A file has no connection to end, and logs the same.
TEST_F(CycleTest, AServerRestartBetweenTwoCyclesLosesNoReading) {
  addSource(0, QStringLiteral("A"), station(QStringLiteral("a.lst")));
  addSource(1, QStringLiteral("B"), station(QStringLiteral("b.lst")));
  loadSettings();
  tick(Box::AutoDatabase);
  startMain();
  runUntil(today(12, 10));
  ASSERT_EQ(history().size(), 2U);
  // On a server, the one connection the cycle keeps for both sources.
  ASSERT_EQ(testing::endTestDatabaseConnections(dbPath), isPostgresName(dbPath) ? 1 : 0);
  runUntil(today(12, 20));
  EXPECT_TRUE(t.errors.reports.empty()) << (t.errors.reports.empty() ? "" : t.errors.reports[0].toStdString());
  EXPECT_EQ(timesOf(0), (QStringList{iso(12, 10), iso(12, 20)}));
  EXPECT_EQ(timesOf(1), (QStringList{iso(12, 10), iso(12, 20)}));
}

// Another program holding the write lock through a cycle: the cycle waits
// out the busy time and reports once, and the next minute stores the
// reading under that cycle's stamp.
TEST_F(CycleTest, LockedDatabaseIsRetriedTheNextMinute) {
  addSource(0, QStringLiteral("A"), station(QStringLiteral("a.lst")));
  loadSettings();
  tick(Box::AutoDatabase);
  startMain();
  runUntil(today(12, 10));
  ASSERT_EQ(history().size(), 1U);
  {
    const Database other = open();
    Transaction lock = other.transaction();
    ASSERT_TRUE(lock.ok()) << lock.error().toStdString();
    runUntil(today(12, 20));
    ASSERT_EQ(t.errors.reports.size(), 1U);
    EXPECT_TRUE(t.errors.reports[0].startsWith(kWriteError)) << t.errors.reports[0].toStdString();
    EXPECT_EQ(timesOf(0), QStringList{iso(12, 10)});
  }  // rolled back: the lock is gone
  runUntil(today(12, 21));
  EXPECT_EQ(timesOf(0), (QStringList{iso(12, 10), iso(12, 20)}));
  runUntil(today(12, 30));
  EXPECT_EQ(t.errors.reports.size(), 1U);
  EXPECT_EQ(timesOf(0), (QStringList{iso(12, 10), iso(12, 20), iso(12, 30)}));
}

// A week on the fake clock: three stations rewritten every ten simulated
// minutes (halfway between cycles) by the simulator's model, a 10-minute
// cycle, every source each cycle. The database sits in memory-backed storage
// where there is one: a week of durable commits would only measure the disk.
TEST_F(CycleTest, SimulatedWeekLogsEveryCycleOnce) {
  constexpr int kSources = 3;
  QTemporaryDir shm(QStringLiteral("/dev/shm/nephelon-week-XXXXXX"));
  if (shm.isValid()) {
    dbPath = shm.filePath(QStringLiteral("weather.db"));
    ASSERT_TRUE(createDatabase(dbPath).ok());
  }
  std::vector<sim::WeatherModel> models;
  std::vector<QString> files;
  for (int i = 0; i < kSources; ++i) {
    models.emplace_back(100 + i);
    files.push_back(t.path(QStringLiteral("station%1.lst").arg(i)));
    addSource(i, QStringLiteral("Station %1").arg(i), files.back());
  }
  const auto writeAll = [&] {
    const qint64 now = t.clock.now().toQDateTime().toSecsSinceEpoch();
    for (int i = 0; i < kSources; ++i) {
      // Plain writes: nothing reads concurrently here, and a week of
      // flushed renames would only cost time.
      QFile f(files[static_cast<std::size_t>(i)]);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(sim::SectionedFileWriter::render(models[static_cast<std::size_t>(i)].sampleAt(now)));
      // Written at the simulated time, or the week would outrun the files.
      ASSERT_TRUE(f.flush());
      ASSERT_TRUE(f.setFileTime(t.clock.now().toQDateTime(), QFileDevice::FileModificationTime));
    }
  };
  writeAll();
  loadSettings();
  settings.data().database = dbPath;
  tick(Box::AutoDatabase);
  startMain();

  const DateTime end = today(12, 0).addDays(7);
  int ticks = 0;
  while (t.clock.now() < end.addSeconds(5)) {  // through the minute's work at 12:00:05
    if (++ticks % (10 * Main::kTicksPerMinute) == 5 * Main::kTicksPerMinute) writeAll();
    tickOnce();
  }
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();

  // Cycles due from 12:10 on the first day to 12:00 seven days later.
  constexpr int kCycles = 7 * 144;
  const Database db = open();
  for (int i = 0; i < kSources; ++i) {
    auto rs = db.query(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT DateRead), MIN(DateRead), MAX(DateRead)"
                                      " FROM History WHERE SourceID = %1")
                           .arg(i));
    ASSERT_TRUE(rs.ok());
    EXPECT_EQ(rs.value().integer(0).valueOr(-1), kCycles) << "source " << i;
    EXPECT_EQ(rs.value().integer(1).valueOr(-1), kCycles) << "a duplicate minute, source " << i;
    EXPECT_EQ(rs.value().text(2).valueOr(QString()), iso(12, 10));
    EXPECT_EQ(rs.value().text(3).valueOr(QString()), QStringLiteral("2026-12-25 12:00:00"));
  }
  // Every row on a 10-minute boundary, and no boundary missing between the ends.
  auto off = db.query(QStringLiteral("SELECT COUNT(*) FROM History WHERE substr(DateRead, 16, 4) <> '0:00'"));
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(off.value().integer(0).valueOr(-1), 0);
  // The rows hold the station's values of their time, not a stale reading.
  auto distinct = db.query(QStringLiteral("SELECT COUNT(DISTINCT Pressure) FROM History WHERE SourceID = 0"));
  ASSERT_TRUE(distinct.ok());
  EXPECT_GT(distinct.value().integer(0).valueOr(0), 100);
}

}  // namespace
}  // namespace nephelon

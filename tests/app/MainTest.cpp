// Start-up, the configuration load, the next cycle time, the current-source
// selector, the Test tab's export, shutdown, and `nephelon --once` run as a
// process.

#include "MainFixture.h"

#include "db/Schema.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;
using testing::MainFixture;
using testing::Station;

const QString kWelcome =
    QStringLiteral("Welcome to Nephelon\r\n\r\nPlease setup your preferences under the Options Menu");

class MainTest : public MainFixture {
 protected:
  // Writing the same name again replaces the file, which is how a test gives a source a new
  // reading. The reading's own time stays at 11:58, so it can be told apart from the time of a
  // cycle.
  QString station(const QString& name, double temperature) {
    return writeStation(name, Station{at(2026, 12, 18, 11, 58), temperature});
  }
  // Renders an entry as text=itemData, such as "Roof=3", so that one comparison covers the label,
  // the source id and the order of the list.
  [[nodiscard]] static QStringList names(const SourceSelector& s) {
    QStringList out;
    for (const auto& item : s.list.items) out << QStringLiteral("%1=%2").arg(item.text).arg(item.itemData);
    return out;
  }
};

TEST_F(MainTest, StartUpWithSourcesAndNoFavourites) {
  addSource(0, QStringLiteral("Garden"), station(QStringLiteral("garden.lst"), 12.5));
  // The ids 0 and 3 leave a gap, so a list that stored an entry's position in place of its
  // SourceID would show Roof=1.
  addSource(3, QStringLiteral("Roof"), station(QStringLiteral("roof.lst"), 8));
  startMain();

  EXPECT_EQ(main->sources().size(), 2U);
  EXPECT_NE(main->sources().find(QStringLiteral("3")), nullptr);
  for (SourceSelector* s : {&main->currentSourceSelector(), &main->windSourceSelector(), &main->rainSourceSelector(),
                            &main->maxMinSourceSelector(), &main->testSourceSelector()}) {
    EXPECT_EQ(names(*s), (QStringList{QStringLiteral("Garden=0"), QStringLiteral("Roof=3")}));
  }
  EXPECT_EQ(main->currentSourceSelector().selected, 0);
  EXPECT_EQ(main->windSourceSelector().selected, 0);
  EXPECT_EQ(main->rainSourceSelector().selected, 0);
  EXPECT_EQ(main->maxMinSourceSelector().selected, 0);
  EXPECT_EQ(main->testSourceSelector().selected, 0);
  EXPECT_EQ(main->panel().valueText(1), "12.5");  // the first source, read at once

  // The whole list is compared, so this fixes the order of the start-up calls and also shows that
  // no favourite is loaded when firstFavourite() is empty.
  EXPECT_EQ(graph.take(),
            (QStringList{QStringLiteral("menu"), QStringLiteral("colours 0 16777215"), QStringLiteral("prepare")}));
  EXPECT_EQ(tray.installed, 1);
  EXPECT_TRUE(main->timerEnabled());
  EXPECT_EQ(main->tickCounter(), 0);
  EXPECT_EQ(main->nextCycle(), at(2026, 12, 18, 12, 10));
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(history().empty()) << "start-up logs nothing";
}

TEST_F(MainTest, StartUpLoadsAndDrawsTheFirstFavourite) {
  addSource(0, QStringLiteral("Garden"), station(QStringLiteral("garden.lst"), 12.5));
  // Set before startMain(), because that call runs startUp(), which asks the graph for its first
  // favourite.
  graph.favourite = 4;
  startMain();
  EXPECT_EQ(graph.take(),
            (QStringList{QStringLiteral("menu"), QStringLiteral("colours 0 16777215"), QStringLiteral("prepare"),
                         QStringLiteral("loadFav 4"), QStringLiteral("refresh")}));
}

// A favourite that loads only in part (its load reported a failure) is
// still drawn: the graph shows what did load.
TEST_F(MainTest, StartUpDrawsTheFirstFavouriteEvenWhenItsLoadFailed) {
  addSource(0, QStringLiteral("Garden"), station(QStringLiteral("garden.lst"), 12.5));
  graph.favourite = 4;
  graph.loadFavResult = false;
  startMain();
  EXPECT_EQ(graph.take(),
            (QStringList{QStringLiteral("menu"), QStringLiteral("colours 0 16777215"), QStringLiteral("prepare"),
                         QStringLiteral("loadFav 4"), QStringLiteral("refresh")}));
}

TEST_F(MainTest, FirstRunShowsOneWelcomeAndStillStartsTheTimer) {
  // SetUp() has already stored FirstRun as False. The new value must be synced to disk before
  // startMain(), whose loadSettings() reads the file through a store of its own.
  SettingsStore first(configPath);
  first.write(QStringLiteral("Misc"), QStringLiteral("FirstRun"), QStringLiteral("True"));
  ASSERT_TRUE(first.sync());
  // A source row and a favourite both exist, so the empty selectors and the absent loadFav below
  // come from the first-run flag and not from an empty database.
  addSource(0, QStringLiteral("Garden"), station(QStringLiteral("garden.lst"), 12.5));
  graph.favourite = 4;
  startMain();

  ASSERT_EQ(t.ui.messages.size(), 1U);
  EXPECT_EQ(t.ui.messages[0].title, "New Setup");
  EXPECT_EQ(t.ui.messages[0].text, kWelcome);
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Information);
  for (SourceSelector* s : {&main->currentSourceSelector(), &main->windSourceSelector(), &main->rainSourceSelector(),
                            &main->maxMinSourceSelector(), &main->testSourceSelector()}) {
    EXPECT_TRUE(s->list.items.empty());
    EXPECT_EQ(s->selected, -1);
  }
  EXPECT_FALSE(graph.take().contains(QStringLiteral("loadFav 4")));
  EXPECT_EQ(main->panel().valueText(1), "");  // nothing shown
  EXPECT_TRUE(main->timerEnabled());
  EXPECT_EQ(main->nextCycle(), at(2026, 12, 18, 12, 10));
}

TEST_F(MainTest, NoPrimaryDatabaseStillStartsAndTheCycleFindsNothing) {
  // Loading here lets the test change the settings in memory: startMain() loads them only when
  // there is no presenter yet, so the cleared database path survives.
  loadSettings();
  settings.data().database = QString();
  tick(Box::AutoDatabase);
  tick(Box::AutoRefresh);
  startMain();
  EXPECT_FALSE(main->loadConfiguration());
  EXPECT_TRUE(main->sources().empty());
  EXPECT_FALSE(graph.take().contains(QStringLiteral("menu")));
  // Fifteen minutes carry the clock past the cycle due at 12:10. The 12:20 below shows that this
  // cycle came round and set the next one, although there was no database to work on.
  runMinutes(15);
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_TRUE(main->timerEnabled());
  EXPECT_EQ(main->nextCycle(), at(2026, 12, 18, 12, 20));
}

TEST_F(MainTest, RowWithNullLogMultipleIsListedButNotLoaded) {
  addSource(0, QStringLiteral("Garden"), station(QStringLiteral("garden.lst"), 12.5));
  // addSource() puts logMultiple into the INSERT unquoted, so this stores an SQL NULL and not the
  // text "NULL".
  addSource(1, QStringLiteral("Broken"), station(QStringLiteral("broken.lst"), 30), QStringLiteral("NULL"));
  loadSettings();
  tick(Box::AutoRefresh);
  tick(Box::AutoDatabase);
  startMain();

  ASSERT_EQ(t.errors.reports.size(), 1U);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Database Read Error: \r\n")));
  EXPECT_EQ(main->sources().size(), 1U);
  EXPECT_EQ(main->sources().find(1), nullptr);
  // The selector still offers Broken, whose id has no object in sources(). Code that goes from a
  // selected entry to its source must therefore cope with a null result from find().
  EXPECT_EQ(names(main->currentSourceSelector()),
            (QStringList{QStringLiteral("Garden=0"), QStringLiteral("Broken=1")}));

  main->currentSourceClicked(1);  // must not end the program
  EXPECT_EQ(main->currentSourceSelector().selected, 1);
  // The panel falls back to an empty reading: 0 for the temperature and the zero date, 30 December
  // 1899, for the time. Broken's file holds 30, so a 0 also shows that the file was not read.
  EXPECT_EQ(main->panel().valueText(1), "0");
  EXPECT_EQ(main->panel().valueText(7), "00:00 30-Dec-1899");

  runMinutes(11);  // the minute's work and a cycle with it selected
  EXPECT_EQ(main->panel().valueText(1), "0");
  // The row carries the time of the cycle, 12:10, and not the 11:58 of the reading in the file.
  EXPECT_EQ(timesOf(0), QStringList{QStringLiteral("2026-12-18 12:10:00")});
  EXPECT_TRUE(timesOf(1).isEmpty());
  // Still the one report from the load: neither the click nor the cycle adds another for the same
  // row.
  EXPECT_EQ(t.errors.reports.size(), 1U);
}

TEST_F(MainTest, ClickShowsTheFreshReadingOrAnEmptyOne) {
  const QString file = station(QStringLiteral("garden.lst"), 12.5);
  addSource(0, QStringLiteral("Garden"), file);
  startMain();
  // The clock does not move between this write and the click, so -4.5 can reach the panel only if
  // the click itself reads the file again.
  station(QStringLiteral("garden.lst"), -4.5);
  main->currentSourceClicked(0);
  EXPECT_EQ(main->panel().valueText(1), "-4.5");
  EXPECT_EQ(main->panel().valueText(7), "11:58 18-Dec-2026");

  // With the file gone, the click must clear the panel instead of leaving -4.5 there, and the
  // failed read is reported once.
  QFile::remove(file);
  main->currentSourceClicked(0);
  EXPECT_EQ(main->panel().valueText(1), "0");
  EXPECT_EQ(main->panel().valueText(6), "");
  EXPECT_EQ(t.errors.reports.size(), 1U);
}

TEST_F(MainTest, ConfigurationLoadReplacesEverySource) {
  // LogMultiple 2 makes the source log at every second cycle, which is what lets the test tell a
  // fresh counter from one carried over the reload.
  addSource(0, QStringLiteral("Garden"), station(QStringLiteral("garden.lst"), 12.5), QStringLiteral("2"));
  loadSettings();
  tick(Box::AutoDatabase);
  startMain();
  // Returns only after the minute's work at or after 12:10 has run, so the first row is written
  // and the counter has been set to 2.
  runUntil(at(2026, 12, 18, 12, 10));
  ASSERT_EQ(main->sources().loaded(0)->logCounter, 2);

  addSource(1, QStringLiteral("Roof"), station(QStringLiteral("roof.lst"), 8));
  ASSERT_TRUE(main->loadConfiguration());
  EXPECT_EQ(main->sources().size(), 2U);
  // The source is looked up again because the load replaces the objects; a pointer kept from
  // before it must not be used.
  EXPECT_EQ(main->sources().loaded(0)->logCounter, 0);  // a new object: due at the next cycle
  EXPECT_EQ(names(main->currentSourceSelector()), QStringList{QStringLiteral("Garden=0")});  // not refilled

  runUntil(at(2026, 12, 18, 12, 20));
  // Garden logged at 12:10 and, with its counter back at 0, logs again at 12:20. A counter carried
  // over would have made it sit that cycle out. Roof was added between the two, so it has one row.
  EXPECT_EQ(timesOf(0).size(), 2);
  EXPECT_EQ(timesOf(1).size(), 1);
}

TEST_F(MainTest, StartUpSetsTheDatePickers) {
  struct Case {
    DateTime now;
    DateTime monthBefore;
  };
  // The start of the max/min range is one calendar month back, cut to the last day of a shorter
  // month: 31 March 2026 gives 28 February, and 30 March 2024 gives 29 February in a leap year. 15
  // January goes back into the year before.
  const Case cases[] = {
      {at(2026, 12, 18, 12, 0), at(2026, 11, 18)},
      {at(2026, 3, 31, 8, 0), at(2026, 2, 28)},
      {at(2024, 3, 30, 23, 59, 59), at(2024, 2, 29)},
      {at(2027, 1, 15, 0, 0, 1), at(2026, 12, 15)},
  };
  for (const Case& c : cases) {
    // The clock is set first because start-up takes the dates from it. Each round builds a new
    // Main, while the settings are loaded in the first round only.
    t.clock.set(c.now);
    startMain();
    // The pickers hold whole days, so the 23:59:59 and 00:00:01 cases would fail if a time of day
    // were left in.
    const DateTime day = c.now.date();
    EXPECT_EQ(main->graphTo(), day);
    EXPECT_EQ(main->graphFrom(), day.addDays(-1));
    EXPECT_EQ(main->windDay(), day);
    EXPECT_EQ(main->maxMinTo(), day);
    EXPECT_EQ(main->maxMinFrom(), c.monthBefore);
    EXPECT_EQ(main->rainMonth(), day);
  }
}

TEST_F(MainTest, NextCycleTime) {
  struct Case {
    DateTime now;
    int intervalIndex;  // -1: no entry chosen
    DateTime expected;
  };
  // The time is cut down to its ten-minute boundary and (index + 1) * 10 minutes are added. For
  // 10:27:15 and index 5 that is 10:20 plus 60 minutes, 11:20. A time exactly on a boundary moves
  // on: 10:20 gives 10:30. Index -1 adds nothing, so the result, 10:20, already lies in the past.
  const Case cases[] = {
      {at(2026, 12, 18, 10, 27, 15), 0, at(2026, 12, 18, 10, 30)},
      {at(2026, 12, 18, 10, 27, 15), 5, at(2026, 12, 18, 11, 20)},
      {at(2026, 12, 18, 10, 21), 0, at(2026, 12, 18, 10, 30)},
      {at(2026, 12, 18, 10, 20), 0, at(2026, 12, 18, 10, 30)},
      {at(2026, 12, 18, 10, 29, 59), 1, at(2026, 12, 18, 10, 40)},
      {at(2026, 12, 18, 23, 55), 0, at(2026, 12, 19, 0, 0)},
      {at(2026, 12, 31, 23, 59, 59), 5, at(2027, 1, 1, 0, 50)},
      {at(2026, 12, 18, 10, 27, 15), -1, at(2026, 12, 18, 10, 20)},
  };
  loadSettings();
  // Built without startUp(): the calculation needs only the clock and the interval setting, not a
  // running timer.
  main = std::make_unique<Main>(t.env, settings, preferences->exports(), graph, tray);
  for (const Case& c : cases) {
    t.clock.set(c.now);
    preferences->setIntervalIndex(c.intervalIndex);
    EXPECT_EQ(main->getNextCycle().local, c.expected) << c.now.dayNumber() << " index " << c.intervalIndex;
  }
}

TEST_F(MainTest, TestTabExportsTheChosenSource) {
  const QString feed = t.path(QStringLiteral("roof.xml"));
  addSource(0, QStringLiteral("Garden"), station(QStringLiteral("garden.lst"), 12.5));
  addSource(1, QStringLiteral("Roof"), station(QStringLiteral("roof.lst"), 8), QStringLiteral("1"), 0, feed);
  startMain();
  // The export needs both a template and a chosen source. The test withholds one at a time, and
  // the feed file must stay absent until the last call, or the earlier checks would prove nothing.
  main->testSourceSelector().selected = 1;
  main->testExportRSS();
  EXPECT_FALSE(QFile::exists(feed)) << "no template set";

  // Set after start-up, so the export has to look at the setting when it is called and not at a
  // copy taken earlier.
  settings.misc().rssTemplate = t.writeFile(QStringLiteral("template.xml"), "~SourceName~ ~TempOut~");
  main->testSourceSelector().selected = -1;
  main->testExportRSS();
  EXPECT_FALSE(QFile::exists(feed)) << "no source chosen";

  // The source's reading as it stands: Roof has not been read in this run.
  main->testSourceSelector().selected = 1;
  main->testExportRSS();
  QFile out(feed);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  // roof.lst holds 8, yet the feed says 0: the export publishes the reading in memory and does not
  // read the station file. The template has no line end, so the CR LF is added by the export.
  EXPECT_EQ(out.readAll(), "Roof 0\r\n");
}

TEST_F(MainTest, ShutDownStopsTheTimerAndRemovesTheTray) {
  startMain();
  ASSERT_TRUE(main->timerEnabled());
  main->shutDown();
  EXPECT_FALSE(main->timerEnabled());
  // The tray counts its calls, so 1 also rules out a second removal.
  EXPECT_EQ(tray.removed, 1);
}

// nephelon --once as cron runs it: its own settings file, a database, one
// source, the real clock.
class OnceRunTest : public MainFixture {
 protected:
  void SetUp() override {
    MainFixture::SetUp();
    SettingsStore s(configPath);
    s.write(QStringLiteral("Misc"), QStringLiteral("RSSFile"),
            t.writeFile(QStringLiteral("template.xml"), "<t>~SourceName~ ~TempOut~ ~ReadTime~</t>\r\n"));
    s.write(QStringLiteral("Data"), QStringLiteral("AutoExport"), QStringLiteral("1"));
    // Another process reads this file, so the values must be on disk before a test starts the
    // program.
    ASSERT_TRUE(s.sync());
    feed = t.path(QStringLiteral("garden.xml"));
    stationFile = t.path(QStringLiteral("currdat.lst"));
    // LogMultiple is 3, yet a test's first --once run is expected to log: a new process starts
    // without a counter from an earlier one.
    addSource(0, QStringLiteral("Garden"), stationFile, QStringLiteral("3"), 0, feed);
    writeNow(12.5);
  }

  // Uses the real time because the program is a separate process, which the fixture's manual clock
  // does not reach. The name is that of stationFile, so a second call replaces what the source
  // reads.
  void writeNow(double temperature) {
    writeStation(QStringLiteral("currdat.lst"),
                 Station{DateTime::fromQDateTime(QDateTime::currentDateTime()), temperature});
  }

  struct Run {
    int exitCode = -1;
    QString out;
    QString err;
  };
  Run once() const { return nephelon({QStringLiteral("--once"), QStringLiteral("--config"), configPath}); }

  // Starts the program, lets whileRunning act on it, then collects its exit code and output. HOME
  // and the XDG folders point into the temporary folder, so a run does not touch the user's own
  // files.
  Run nephelon(const QStringList& args, const std::function<void(QProcess&)>& whileRunning = {}) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), t.path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.path(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), t.path(QStringLiteral("home/.local/share")));
    if (!zone.isEmpty()) env.insert(QStringLiteral("TZ"), zone);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(NEPHELON_BIN), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    if (whileRunning) whileRunning(p);
    // QProcess returns false here for a process that has already finished, so a program that ends
    // by itself while whileRunning is still at work fails this check.
    EXPECT_TRUE(p.waitForFinished(60000));
    // A process killed by a signal is reported as -1. An exit code of 0 after terminate()
    // therefore means that the program handled the signal and left in the normal way.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  // The latest 10-minute boundary at or before now.
  [[nodiscard]] static QString boundary() {
    const auto c = DateTime::fromQDateTime(QDateTime::currentDateTime()).civil();
    // Gives the text form that DateRead has in History. At 10:27 the minute becomes 27 - 7 = 20,
    // so the result ends in "10:20:00".
    return QStringLiteral("%1-%2-%3 %4:%5:00")
        .arg(c.year)
        .arg(c.month, 2, 10, QChar(u'0'))
        .arg(c.day, 2, 10, QChar(u'0'))
        .arg(c.hour, 2, 10, QChar(u'0'))
        .arg(c.minute - c.minute % 10, 2, 10, QChar(u'0'));
  }

  // A POSIX TZ rule: standard time is UTC, summer time an hour ahead, from
  // the moment `start` (standard time) to `end` (summer time), each a moment
  // given in UTC; the rule repeats every year.
  [[nodiscard]] static QString summerTime(const QDateTime& start, const QDateTime& end) {
    // The plain day number in a TZ rule counts from 0, while dayOfYear() counts from 1. Noon on 18
    // December 2026 is day 352 and becomes "351/12:00:00".
    const auto when = [](const QDateTime& wall) {
      return QStringLiteral("%1/%2")
          .arg(wall.date().dayOfYear() - 1)
          .arg(wall.time().toString(QStringLiteral("HH:mm:ss")));
    };
    // POSIX offsets are positive west of Greenwich, so DST-1 is an hour ahead of UTC. The end must
    // be given in summer time, hence the added hour: noon UTC is written as 13:00:00. Adding it
    // before the split lets an end after 23:00 roll on to the next day.
    return QStringLiteral("STD0DST-1,%1,%2").arg(when(start), when(end.addSecs(3600)));
  }

  QString feed;
  QString stationFile;
  QString zone;  // TZ of the program, when set
};

TEST_F(OnceRunTest, LogsOnceAndASecondRunWithinTenMinutesAddsNothing) {
  // Two runs astride a 10-minute boundary would rightly log twice; try again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Clears a row that an abandoned first attempt may have left, which would upset the count
    // below.
    exec(QStringLiteral("DELETE FROM History"));
    const QString due = boundary();
    const Run first = once();
    writeNow(13.5);
    const Run second = once();
    // The boundary was noted before the first run. If it has changed by now, the runs may belong
    // to different periods, and nothing is checked on this attempt.
    if (boundary() != due) continue;

    EXPECT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
    // left(16) drops the ":00" of the seconds, as the program prints the time to the minute.
    EXPECT_TRUE(first.out.contains(QStringLiteral("source 0 Garden: reading of ") + due.left(16) +
                                   QStringLiteral(" logged, RSS file written")))
        << first.out.toStdString();
    EXPECT_EQ(second.exitCode, 0) << second.out.toStdString() << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("source 0 Garden: reading of ") + due.left(16) +
                                    QStringLiteral(" was logged already")))
        << second.out.toStdString();
    const auto rows = history();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].dateRead, due);
    EXPECT_EQ(rows[0].temperature, 12.5) << "the second run must not replace the first row";

    QFile out(feed);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.readAll().startsWith("<t>Garden 13.5 ")) << "each run publishes its reading";
    EXPECT_TRUE(first.err.isEmpty()) << first.err.toStdString();
    return;
  }
  FAIL() << "two runs never fell within one ten-minute period";
}

// The clocks went forward a second after the last 10-minute boundary: the
// boundary of the new local time, an hour on, is a local time that day
// skipped, so the run takes the boundary before the change.
TEST_F(OnceRunTest, JustAfterTheClocksGoForwardTheStampIsARealLocalTime) {
  constexpr qint64 kTen = 10 * 60 * 1000;
  for (int attempt = 0; attempt < 3; ++attempt) {
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The change is set one second after the boundary. At 12:20:00.5 it would still lie ahead, so
    // the test waits until it is past.
    if (now % kTen < 2000) QThread::msleep(2000);  // let the change be in the past
    now = QDateTime::currentMSecsSinceEpoch();
    const QDateTime grid = QDateTime::fromMSecsSinceEpoch(now - now % kTen, QTimeZone::utc());
    // With a boundary of 12:20 UTC, the local clock jumps from 12:20:01 to 13:20:01. Rounding the
    // new local time down would give 13:20:00, which did not occur that day, so 12:20 is expected.
    zone = summerTime(grid.addSecs(1), grid.addDays(10));
    exec(QStringLiteral("DELETE FROM History"));
    const Run run = once();
    if (QDateTime::currentMSecsSinceEpoch() / kTen != now / kTen) continue;  // ran into the next ten minutes

    // Standard time is UTC under this rule, so the UTC text of the boundary is also its local time
    // before the change.
    const QString due = grid.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("source 0 Garden: reading of ") + due + QStringLiteral(" logged")))
        << zone.toStdString() << "\n"
        << run.out.toStdString();
    const auto rows = history();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].dateRead, due + QStringLiteral(":00"));
    return;
  }
  FAIL() << "no run fell within one ten-minute period";
}

// --headless, a thousand times faster, across a change that comes twelve to
// twenty-two simulated minutes after the start, until 42 minutes after it.
class HeadlessChangeTest : public OnceRunTest {
 protected:
  static constexpr qint64 kTen = 10 * 60 * 1000;
  // Slow enough that a loaded machine does not starve a ten-minute slot.
  static constexpr double kFactor = 400;

  // Runs with the rule made by makeRule(change) and returns the sorted
  // stamps, each as a moment of the wall clock read as UTC, with the change.
  std::vector<QDateTime> runAcross(const std::function<QString(const QDateTime&)>& makeRule) {
    SettingsStore s(configPath);
    s.write(QStringLiteral("Data"), QStringLiteral("AutoDataBase"), QStringLiteral("1"));
    s.write(QStringLiteral("Data"), QStringLiteral("AutoExport"), QStringLiteral("0"));
    // The file is written once, before the start: its age is not what this is about.
    s.write(QStringLiteral("Data"), QStringLiteral("StaleMinutes"), QStringLiteral("0"));
    EXPECT_TRUE(s.sync());
    exec(QStringLiteral("UPDATE Sources SET LogMultiple = 1"));  // every cycle
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    const qint64 soon = started + 12 * 60 * 1000;
    // Rounds up to a boundary more than 12 and at most 22 minutes after the start: 12:03:20 gives
    // 12:15:20 and then 12:20. At least one cycle, the one ten minutes earlier, thus falls before
    // the change.
    change = QDateTime::fromMSecsSinceEpoch(soon - soon % kTen + kTen, QTimeZone::utc());
    zone = makeRule(change);
    // Counted from the change, not from the start. The cycle 40 minutes after the change is the
    // last one due, with two simulated minutes to spare.
    const qint64 stopAt = change.toMSecsSinceEpoch() + 42 * 60 * 1000;
    const Run run = nephelon(
        {QStringLiteral("--headless"), QStringLiteral("--config"), configPath, QStringLiteral("--time-factor"),
         QString::number(kFactor)},
        [&](QProcess& p) {
          // The span is 54 to 64 simulated minutes, which at a factor of 400 takes about 8.1 to
          // 9.6 real seconds; 300 ms are added as a margin.
          const auto realMs = static_cast<int>(static_cast<double>(stopAt - started) / kFactor) + 300;
          // Time already spent starting the process is taken off. The result is held at 0 or above
          // because a negative timeout makes QProcess wait without limit.
          p.waitForFinished(std::max(0, realMs - static_cast<int>(QDateTime::currentMSecsSinceEpoch() - started)));
          p.terminate();
        });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    std::vector<QDateTime> walls;
    for (const Row& r : history()) {
      walls.push_back(QDateTime::fromString(r.dateRead, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
      // setTimeZone() keeps the digits and changes only the zone they are read in. The local
      // stamps can then be compared with change directly, and a stamp on a ten-minute mark is an
      // exact multiple of kTen.
      walls.back().setTimeZone(QTimeZone::utc());
      EXPECT_TRUE(walls.back().isValid()) << r.dateRead.toStdString();
      EXPECT_EQ(walls.back().toMSecsSinceEpoch() % kTen, 0) << r.dateRead.toStdString();
    }
    return walls;
  }

  QDateTime change;
};

TEST_F(HeadlessChangeTest, ClocksGoingForward) {
  const auto walls = runAcross([](const QDateTime& c) { return summerTime(c, c.addDays(10)); });
  // An ASSERT, because front() and back() below must not be called on an empty vector.
  ASSERT_GE(walls.size(), 4U);
  // Read back on the real time line: the missing hour is left out and
  // nothing else.
  std::vector<qint64> moments;
  for (const QDateTime& w : walls) {
    EXPECT_FALSE(w >= change && w < change.addSecs(3600))
        << "a local time that did not exist: " << w.toString().toStdString();
    // Stamps from the change on are in summer time, so an hour comes off to give the real moment.
    // With a change at 12:20, the stamps 12:10, 13:20 and 13:30 become 12:10, 12:20 and 12:30,
    // evenly ten minutes apart.
    moments.push_back(w.toMSecsSinceEpoch() - (w >= change ? 3600 * 1000 : 0));
  }
  EXPECT_LT(moments.front(), change.toMSecsSinceEpoch());
  EXPECT_GE(moments.back(), change.toMSecsSinceEpoch() + 30 * 60 * 1000);
  for (std::size_t i = 1; i < moments.size(); ++i) EXPECT_EQ(moments[i] - moments[i - 1], kTen) << i;
}

TEST_F(HeadlessChangeTest, ClocksGoingBack) {
  // Summer time until the change: the local hour before it comes again.
  const auto walls = runAcross([](const QDateTime& c) { return summerTime(c.addDays(-10), c); });
  ASSERT_GE(walls.size(), 4U);
  // The repeated hour's second run logs the minutes its first run (cut short
  // by the start) did not have: every local ten minutes from the change on.
  EXPECT_EQ(walls.front(), change);
  // The run stops 42 minutes after the change, so this stamp comes from before it. With a change
  // at 12:20 UTC, the cycle at 12:10 UTC was stamped 13:10 in summer time, and history() sorts by
  // the text of the stamp, which puts that row last.
  EXPECT_GE(walls.back(), change.addSecs(50 * 60));
  // A local time logged in both passes of the repeated hour would show up here as a gap of 0.
  for (std::size_t i = 1; i < walls.size(); ++i) EXPECT_EQ(walls[i - 1].secsTo(walls[i]), 600) << i;
}

TEST_F(OnceRunTest, UnreadableSourceExitsOne) {
  QFile::remove(stationFile);
  const Run run = once();
  // Exactly 1, which sets a handled failure apart from a crash, reported as -1. The summary goes
  // to standard output and the error itself to standard error.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.out.contains(QStringLiteral("source 0 Garden: no reading"))) << run.out.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("Current Data Read Error: "))) << run.err.toStdString();
  EXPECT_TRUE(history().empty());
}

TEST_F(OnceRunTest, StaleFileIsNotLoggedAndSaysSo) {
  const QDateTime now = QDateTime::currentDateTime();
  // The milliseconds are taken off so that the time set on the file and the time printed to the
  // second agree.
  const QDateTime written = now.addSecs(-2 * 3600).addMSecs(-now.time().msec());
  {
    // ReadWrite keeps the contents, which WriteOnly alone would cut to nothing. The reading inside
    // still bears the present time, so only the age of the file can make it stale. The block
    // closes the file before the program runs.
    QFile f(stationFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
  }
  const Run run = once();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.out.contains(QStringLiteral("source 0 Garden: its current-data file is stale, nothing logged")))
      << run.out.toStdString();
  const QString said = QStringLiteral("Current data is stale: ") + stationFile +
                       QStringLiteral(" was last written at ") +
                       written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // Counted and not just searched for, so that a warning given twice in one run fails the test.
  EXPECT_EQ(run.err.count(said), 1) << run.err.toStdString();
  EXPECT_TRUE(history().empty());
  EXPECT_FALSE(QFile::exists(feed)) << "a reading not logged is not exported";
}

TEST_F(OnceRunTest, HeadlessRunsTheCycleAndStopsCleanlyOnTerm) {
  // A thousand times faster: a cycle every 0.6 s. The source reads a file
  // that keeps its old time; the rows take the cycles' times. Its second row
  // comes 30 to 40 simulated minutes after the file was written, so the
  // stale test is off.
  SettingsStore s(configPath);
  s.write(QStringLiteral("Data"), QStringLiteral("AutoDataBase"), QStringLiteral("1"));
  s.write(QStringLiteral("Data"), QStringLiteral("StaleMinutes"), QStringLiteral("0"));
  ASSERT_TRUE(s.sync());
  const Run run = nephelon({QStringLiteral("--headless"), QStringLiteral("--config"), configPath,
                            QStringLiteral("--time-factor"), QStringLiteral("1000")},
                           [this](QProcess& p) {
                             // Two cycles logged, then SIGTERM.
                             for (int i = 0; i < 200 && history().size() < 2; ++i) p.waitForFinished(50);
                             p.terminate();
                           });
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("primary database: ") + dbPath)) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("sources: 1\n  0 Garden (Heavy Weather) ") + stationFile))
      << run.out.toStdString();
  EXPECT_TRUE(run.out.trimmed().endsWith(QStringLiteral("Nephelon stopped"))) << run.out.toStdString();
  const auto rows = history();
  ASSERT_GE(rows.size(), 2U);
  // An ending of "0:00" means a minute that is a multiple of ten and no seconds, so the stamps lie
  // on cycle boundaries and not at the moment of the write.
  for (const auto& r : rows) EXPECT_TRUE(r.dateRead.endsWith(QStringLiteral("0:00"))) << r.dateRead.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

}  // namespace
}  // namespace nephelon

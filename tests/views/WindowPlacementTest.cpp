// The window opens where it was closed: the state file it keeps, and the
// real program reading and writing it.

#include "db/Schema.h"
#include "support/RunProgram.h"
#include "support/StationFile.h"
#include "support/TestEnv.h"
#include "views/WindowPlacement.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

TEST(WindowPlacementTest, APlaceOffEveryScreenIsNotUsed) {
  // The screens stand side by side: the first covers x 0 to 1599 and the second 1600 to 2879, so a
  // window saved at x 3000 is beyond both.
  const QList<QRect> screens{QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024)};
  struct Case {
    const char* name;
    QRect saved;
    bool kept;
    QSize size;
  };
  // A window at x -800 and 900 wide still shows its last 100 pixels, which is enough to keep its
  // place. One at y -700 and 600 high ends above the screens and loses it. Size is handled apart
  // from place: 2000 x 1200 is cut to 1600 x 1000 whether or not the place is kept, and with no
  // screen under the window the first one sets the limit.
  const Case cases[] = {
      {"on the first screen", QRect(100, 80, 900, 600), true, QSize(900, 600)},
      {"on the second screen", QRect(1700, 40, 900, 600), true, QSize(900, 600)},
      {"its title bar just on a screen", QRect(-800, 20, 900, 600), true, QSize(900, 600)},
      {"right of every screen (a monitor unplugged)", QRect(3000, 40, 900, 600), false, QSize(900, 600)},
      {"above the screens, the title bar unreachable", QRect(100, -700, 900, 600), false, QSize(900, 600)},
      {"larger than the screen it is on", QRect(0, 0, 2000, 1200), true, QSize(1600, 1000)},
      {"off every screen and larger than the first", QRect(-5000, 0, 2000, 1200), false, QSize(1600, 1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenPlace place = placeOnScreens(c.saved, screens);
    EXPECT_EQ(place.position.has_value(), c.kept);
    if (c.kept) {
      // A place that is kept is kept exactly, even when the size had to be reduced.
      EXPECT_EQ(*place.position, c.saved.topLeft());
    }
    EXPECT_EQ(place.size, c.size);
  }
}

TEST(WindowPlacementTest, AStateFileThatIsMissingOrBrokenRestoresNothing) {
  testing::TestEnv t;
  EXPECT_FALSE(readWindowPlacement(t.path(QStringLiteral("none.ini"))));
  // Three ways to be broken: a width that is not a number, a width of zero, and text with no keys
  // at all. One bad value discards the whole placement, although the others are readable.
  for (const QByteArray& text : {QByteArray("[Window]\nX=1\nY=2\nWidth=abc\nHeight=400\nTab=1\n"),
                                 QByteArray("[Window]\nX=1\nY=2\nWidth=0\nHeight=400\nTab=1\n"), QByteArray("junk")}) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_FALSE(readWindowPlacement(t.writeFile(QStringLiteral("window.ini"), text)));
  }
  // Nothing here makes the state/Nephelon directories first, so the write has to manage without
  // them.
  const QString path = t.path(QStringLiteral("state/Nephelon/window.ini"));
  ASSERT_TRUE(writeWindowPlacement(path, {QRect(10, 20, 900, 640), true, 4}));
  // The round trip uses values unlike the defaults, true and tab 4, so a field that was not stored
  // would show.
  const auto back = readWindowPlacement(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->geometry, QRect(10, 20, 900, 640));
  EXPECT_TRUE(back->maximized);
  EXPECT_EQ(back->tab, 4);
}

// The real window, on a screen of 1600 x 1000, given a state file: it opens
// with that size, place and tab, and writes them back when it ends; and it
// never writes its state into the settings file.
TEST(WindowPlacementTest, TheWindowOpensWhereItWasClosed) {
  testing::TestEnv t;
  const QString db = t.path(QStringLiteral("weather.db"));
  ASSERT_TRUE(createDatabase(db).ok());
  // Kept as bytes because the file is compared with them at the end. The error log is sent to the
  // test's directory too.
  const QByteArray settings = "[Misc]\nFirstRun=False\nErrorLog=" + t.path(QStringLiteral("log.txt")).toUtf8() +
                              "\n[Data]\nDatabase=" + db.toUtf8() + "\n";
  const QString config = t.writeFile(QStringLiteral("Nephelon.conf"), settings);
  // A favourite to draw: the first paint ends the run.
  const QString station = t.writeFile(QStringLiteral("currdat.lst"), testing::wholeSectionedFile(""));
  // Runs the program as a command line tool on the same settings file as the window later, and
  // hands back only the exit code.
  const auto nephelon = [&](const QStringList& args) {
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args + QStringList{QStringLiteral("--config"), config},
                               t.path(QStringLiteral("home")))
        .exitCode;
  };
  // The source comes first, since the favourite refers to it by name in Hill:1.
  ASSERT_EQ(nephelon({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Hill"),
                      QStringLiteral("--file"), station}),
            0);
  ASSERT_EQ(nephelon({QStringLiteral("favourite"), QStringLiteral("add"), QStringLiteral("Today"),
                      QStringLiteral("--trace"), QStringLiteral("Hill:1")}),
            0);
  // Qt's offscreen platform takes its screens from this file. A window at 120, 90 of 1000 x 700
  // fits well inside 1600 x 1000, so neither place nor size should be adjusted.
  const QString screens =
      t.writeFile(QStringLiteral("screens.json"),
                  R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96}]})");
  const QString stateHome = t.path(QStringLiteral("state"));
  const QString stateFile = stateHome + QStringLiteral("/Nephelon/window.ini");
  // Written by hand, as the program would not: it must be written anew.
  const QByteArray byHand = "; by hand\n[Window]\nX=120\nY=90\nWidth=1000\nHeight=700\nMaximized=false\nTab=3\n";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(stateFile).absolutePath()));
  {
    QFile f(stateFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(byHand);
  }

  QProcess window;
  // Starts from the current environment and overrides the user directories, so the program finds
  // the prepared state file and leaves the real user's files alone.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), t.path(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.path(QStringLiteral("home/.config")));
  env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
  window.setProcessEnvironment(env);
  window.start(QStringLiteral(NEPHELON_BIN),
               {QStringLiteral("--time-factor"), QStringLiteral("200000"), QStringLiteral("--stop-after-days"),
                QStringLiteral("1"), QStringLiteral("--config"), config});
  // The program is expected to end by itself; the limit of 60 seconds only keeps a stuck run from
  // blocking the tests.
  if (!window.waitForFinished(60000)) window.kill();
  ASSERT_EQ(window.exitCode(), 0) << window.readAllStandardError().toStdString();
  QFile written(stateFile);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // This must come with the value checks below: they alone would also pass if the file had never
  // been touched.
  EXPECT_NE(written.readAll(), byHand) << "the window did not write its state";

  const auto saved = readWindowPlacement(stateFile);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->geometry, QRect(120, 90, 1000, 700));
  EXPECT_FALSE(saved->maximized);
  EXPECT_EQ(saved->tab, 3);
  QFile settingsFile(config);
  ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
  // Compared byte for byte, so this also covers the two commands that added the source and the
  // favourite.
  EXPECT_EQ(settingsFile.readAll(), settings);
}

}  // namespace
}  // namespace nephelon

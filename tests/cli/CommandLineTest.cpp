// The commands as a user meets them: the built program, files written by
// hand, the exit statuses and what lands on standard output and error.

#include "db/Database.h"
#include "support/RunProgram.h"
#include "support/StationFile.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::ProgramRun;
using testing::TestEnv;

// Fixture for tests that start the built program as a child process. State passes between the runs
// of one test through files and databases under t, so a test creates its database and settings
// before the commands that use them.
class CommandLine : public ::testing::Test {
 protected:
  // The home folder handed over lies inside the test's own folder, so default settings and the
  // default log are looked for there and not in the home of whoever runs the tests.
  ProgramRun run(const QStringList& args) const {
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }
  TestEnv t;
};

// A station file laid out by hand: each value at its section's column.
const QByteArray kSectioned = testing::wholeSectionedFile(
    "[time]\r\n"
    "date = \"16.01.2005\"\r\n"
    "clock = \"12:34\"\r\n"
    "unix = 1105878896\r\n"
    "last_actualisation_readable         = Jan 16 12:34:56 2005\"\r\n"
    "[outdoor_temperature]\r\n"
    "deg_C =  -3.5\"\r\n"
    "[wind_direction]\r\n"
    "deg = 22.5\r\n"
    "name =  NNE\"\r\n"
    "[weather_tendency]\r\n"
    "name = \"rising\"\r\n"
    "arrow = \"up\"\r\n"
    "number = 1\r\n");

// The offset in pubDate and the time in the title both describe 10:30 local time, which is what
// the reading must show; nothing is converted to UTC.
const QByteArray kRss =
    "<rss><channel><item>\r\n"
    "<pubDate>Sun, 16 Jan 2005 10:30:00 +1100</pubDate>\r\n"
    "Temperature:     12.3 &deg;C<br/>\r\n"
    "Wind:    NNE at 15 km/h<br/>\r\n"
    "<title>Current weather for Hill at 10:30am EST</title>\r\n"
    "</item></channel></rss>\r\n";

// Checks both the set and the order of the printed properties: the line count must match the name
// list, then each line must begin with the name at its own position.
TEST_F(CommandLine, ReadPrintsEveryPropertyInOrder) {
  const ProgramRun r = run({QStringLiteral("read"), t.writeFile(QStringLiteral("currdat.lst"), kSectioned)});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
  const QStringList names{"ReadDate",   "Barometer", "TemperatureOut", "TemperatureIn",   "HumidityOut",
                          "HumidityIn", "WindSpeed", "WindDirection",  "Dewpoint",        "WindChill",
                          "Rain1hr",    "Rain24hr",  "RainTotal",      "Stability",       "StabilityData",
                          "Trend",      "TrendData", "StormWarning",   "StormWarningData"};
  // This has to be fatal, because the loop below indexes lines by the positions of names and would
  // run past the end of a shorter output.
  ASSERT_EQ(lines.size(), names.size()) << r.out.toStdString();
  for (qsizetype i = 0; i < names.size(); ++i) EXPECT_TRUE(lines[i].startsWith(names[i] + QStringLiteral(" = ")));
  // The clock value in the file is 12:34 without seconds, so the 56 shows that the time was taken
  // from one of the fuller stamps.
  EXPECT_TRUE(lines.contains(QStringLiteral("ReadDate = 2005-01-16 12:34:56")));
  EXPECT_TRUE(lines.contains(QStringLiteral("TemperatureOut = -3.5")));
  EXPECT_TRUE(lines.contains(QStringLiteral("WindDirection = NNE")));
  // The file spells the tendency in lower case, while the output has a capital; its number is
  // printed separately as TrendData.
  EXPECT_TRUE(lines.contains(QStringLiteral("Trend = Rising")));
  EXPECT_TRUE(lines.contains(QStringLiteral("TrendData = 1")));
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

TEST_F(CommandLine, ReadRss) {
  const ProgramRun r =
      run({QStringLiteral("read"), t.writeFile(QStringLiteral("feed.xml"), kRss), QStringLiteral("--rss")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("ReadDate = 2005-01-16 10:30:00\n")));
  // The feed gives 15 km/h and the reading is kept in knots: 15 / 1.852 = 8.099352.
  EXPECT_TRUE(r.out.contains(QStringLiteral("WindSpeed = 8.099352\n")));
  EXPECT_TRUE(r.out.contains(QStringLiteral("TemperatureOut = 12.3\n")));
}

TEST_F(CommandLine, ReadOfAFileWithoutAReadingExitsOne) {
  const QString absent = t.path(QStringLiteral("absent.lst"));
  // The file is not created, so the read fails with an error that names the path and leaves
  // standard output empty for callers that pipe it.
  const ProgramRun missing = run({QStringLiteral("read"), absent});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("Current Data Read Error:"))) << missing.err.toStdString();
  EXPECT_TRUE(missing.err.contains(absent));
  EXPECT_TRUE(missing.out.isEmpty()) << missing.out.toStdString();
  // An RSS file whose title gives no time is no reading, and no error either.
  const ProgramRun noTitle = run(
      {QStringLiteral("read"), t.writeFile(QStringLiteral("x.xml"), "Temperature: 1\r\n"), QStringLiteral("--rss")});
  // Status 1 here means that there is no reading. The silent standard error is what separates this
  // case from the failed read above.
  EXPECT_EQ(noTitle.exitCode, 1);
  EXPECT_TRUE(noTitle.err.isEmpty()) << noTitle.err.toStdString();
  EXPECT_TRUE(noTitle.out.isEmpty()) << noTitle.out.toStdString();
}

// Errors go to standard error whatever Unattended says; unattended they
// also go to the log.
TEST_F(CommandLine, ReadErrorsReachStandardErrorAlsoUnattended) {
  const QString absent = t.path(QStringLiteral("absent.lst"));
  const QString log = t.path(QStringLiteral("ErrorLog.txt"));
  // The log path is part of the settings, so the file is put together at run time and points into
  // the test's folder.
  const QString config = t.writeFile(QStringLiteral("u.conf"), "[Misc]\nUnattended=1\nErrorLog=" + log.toUtf8() + "\n");
  const ProgramRun r = run({QStringLiteral("read"), absent, QStringLiteral("--config"), config});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  // Exactly one occurrence: being unattended must neither silence the message nor print it a
  // second time.
  EXPECT_EQ(r.err.count(QStringLiteral("Current Data Read Error:")), 1) << r.err.toStdString();
  QFile logFile(log);
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  // In the log the heading ends its own line with a carriage return and line feed, so the bytes
  // are compared without text conversion.
  EXPECT_TRUE(logFile.readAll().contains("Current Data Read Error: \r\n"));
}

TEST_F(CommandLine, UsageErrorsExitTwo) {
  // The cases are a missing file, a second file, an unknown option, an unknown command, a command
  // without its subcommand, and two run modes at once. The test creates neither a nor b, and a
  // failed read exits with 1, so status 2 shows that the words were judged before a file was read.
  for (const QStringList& args : {QStringList{QStringLiteral("read")},
                                  QStringList{QStringLiteral("read"), QStringLiteral("a"), QStringLiteral("b")},
                                  QStringList{QStringLiteral("read"), QStringLiteral("a"), QStringLiteral("--bogus")},
                                  QStringList{QStringLiteral("frobnicate")}, QStringList{QStringLiteral("source")},
                                  QStringList{QStringLiteral("--headless"), QStringLiteral("--once")}}) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    const ProgramRun r = run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.isEmpty());
  }
}

// Without a command the window opens on the settings file given; the
// hidden --screenshots saves its tabs and its dialogs instead of waiting for
// the user.
TEST_F(CommandLine, WithoutACommandTheWindowOpensOnTheSettingsGiven) {
  // The name comes from testDatabaseName, so the same test can run on PostgreSQL; create-db must
  // succeed first, since the settings below point at its result.
  const QString db = testDatabaseName(t, QStringLiteral("weather.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  const QString config =
      t.writeFile(QStringLiteral("Nephelon.conf"), "[Misc]\nFirstRun=False\n[Data]\nDatabase=" + db.toUtf8() + "\n");
  const QString shots = t.path(QStringLiteral("shots"));
  const ProgramRun r = run({QStringLiteral("--screenshots"), shots, QStringLiteral("--config"), config});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The listing is sorted by name, so the expected list must be in that order too. The zoomed
  // graph comes first because '-' sorts before '.' in "0-history-graph-zoomed.png" and
  // "0-history-graph.png". A new tab or dialog picture needs its entry at its sorted place.
  const QStringList pictures = QDir(shots).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
  const QStringList expected = {QStringLiteral("0-history-graph-zoomed.png"),
                                QStringLiteral("0-history-graph.png"),
                                QStringLiteral("1-history-data.png"),
                                QStringLiteral("2-current-weather.png"),
                                QStringLiteral("3-wind-summary.png"),
                                QStringLiteral("4-max-and-mins.png"),
                                QStringLiteral("5-rainfall.png"),
                                QStringLiteral("6-records.png"),
                                QStringLiteral("7-test.png"),
                                QStringLiteral("8-dark.png"),
                                QStringLiteral("about.png"),
                                QStringLiteral("day-diary.png"),
                                QStringLiteral("manage-favourites.png"),
                                QStringLiteral("preferences-0-chart.png"),
                                QStringLiteral("preferences-1-weather-sources.png"),
                                QStringLiteral("preferences-2-graph-colours.png"),
                                QStringLiteral("preferences-3-exports.png"),
                                QStringLiteral("preferences-4-auto-refresh.png"),
                                QStringLiteral("preferences-5-error-log.png"),
                                QStringLiteral("preferences-6-mqtt.png"),
                                QStringLiteral("preferences-7-alarms.png"),
                                QStringLiteral("remote-data.png"),
                                QStringLiteral("trace-editor.png")};
  // Fatal on a mismatch, which also guarantees that front() below has an element; that element is
  // the zoomed history graph.
  ASSERT_EQ(pictures, expected);
  // A PNG of the whole window: its header's width, big-endian at byte 16.
  QFile png(QDir(shots).filePath(pictures.front()));
  ASSERT_TRUE(png.open(QIODevice::ReadOnly));
  // A PNG opens with 8 signature bytes, a 4-byte chunk length and the 4 letters IHDR, which puts
  // the width at bytes 16 to 19 and the height at 20 to 23. Reading 24 bytes covers both.
  const QByteArray head = png.read(24);
  ASSERT_TRUE(head.startsWith("\x89PNG"));
  // The cast matters because char may be signed. A width of 1000 is stored as 0, 0, 3, 232, and (3
  // << 8) | 232 gives 1000; as a signed char 232 would become -24 and its sign bits would spoil
  // the result.
  const auto byte = [&](int i) { return static_cast<unsigned char>(head.at(i)); };
  EXPECT_GE((byte(16) << 24) | (byte(17) << 16) | (byte(18) << 8) | byte(19), 1000);
}

// A command line that draws nothing starts without the widget libraries
// and their fonts; one that draws (a picture asked for, a cycle that writes
// pictures) is handed to the drawing program and does its whole job there.
// Only the drawing program and the network commands load Qt's network
// library. Neither the PostgreSQL client, nor curl, nor the MQTT library is
// loaded before it is needed.
TEST_F(CommandLine, OnlyCommandLinesThatDrawLoadTheWidgets) {
  const QString db = testDatabaseName(t, QStringLiteral("weather.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  const QString station = t.writeFile(QStringLiteral("currdat.lst"), kSectioned);
  // The two settings files share this base and differ in AutoPicture alone, so a different set of
  // loaded libraries between the two --once cases comes from that one switch.
  const QByteArray base = "[Misc]\nFirstRun=False\nErrorLog=" + t.path(QStringLiteral("log.txt")).toUtf8() +
                          "\n[Data]\nDatabase=" + db.toUtf8() + "\nAutoDataBase=1\nAutoGraph=1\n";
  const QString quiet = t.writeFile(QStringLiteral("quiet.conf"), base + "AutoPicture=0\n");
  const QString pictures = t.writeFile(QStringLiteral("pictures.conf"), base + "AutoPicture=1\n");
  // The graph and summary cases refer to the source by the name Hill, so it must exist before the
  // table is run.
  ASSERT_EQ(
      run({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Hill"),
           QStringLiteral("--file"), station, QStringLiteral("--database"), db, QStringLiteral("--config"), quiet})
          .exitCode,
      0);
  const QString png = t.path(QStringLiteral("graph.png"));
  // Gives a command line and which Qt libraries it must load. The network flag defaults to false,
  // so the cases that name only widgets also demand that the network library stays out.
  struct Case {
    QStringList args;
    bool widgets;
    bool network = false;
  };
  // The two graph cases differ in --out: without it no picture is drawn and no widgets are wanted.
  // The serve and fetch cases ask just for help, yet they expect the network library, because it
  // comes with the command and not with a connection.
  const std::vector<Case> cases{
      {{QStringLiteral("--help")}, false},
      {{QStringLiteral("read"), station}, false},
      {{QStringLiteral("graph"), QStringLiteral("--trace"), QStringLiteral("Hill:Temperature Out"),
        QStringLiteral("--config"), quiet},
       false},
      {{QStringLiteral("summary"), QStringLiteral("maxmin"), QStringLiteral("--source"), QStringLiteral("Hill"),
        QStringLiteral("--type"), QStringLiteral("Temperature Out"), QStringLiteral("--config"), quiet},
       false},
      {{QStringLiteral("--once"), QStringLiteral("--config"), quiet}, false},
      {{QStringLiteral("serve"), QStringLiteral("--help")}, false, true},
      {{QStringLiteral("fetch"), QStringLiteral("--help")}, false, true},
      {{QStringLiteral("graph"), QStringLiteral("--trace"), QStringLiteral("Hill:Temperature Out"),
        QStringLiteral("--out"), png, QStringLiteral("--config"), quiet},
       true, true},
      {{QStringLiteral("--once"), QStringLiteral("--config"), pictures}, true, true},
  };
  // With this variable the glibc loader reports the objects it loads on standard error, as lines
  // containing "file=" and the library name. The loader reads it when a process starts, so setting
  // it here affects the children and not the test program already running.
  qputenv("LD_DEBUG", "files");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const ProgramRun r = run(c.args);
    // The loader's report makes standard error very long, so a failure shows just its last 2000
    // characters, where the program's own message is likeliest to be.
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.right(2000).toStdString();
    // Comparing for equality checks both directions: a drawing case fails when the library is
    // absent, and a quiet case fails when it is present. The text stops at ".so", so it also
    // matches names with a version behind it.
    EXPECT_EQ(r.err.contains(QStringLiteral("file=libQt6Widgets.so")), c.widgets);
    EXPECT_EQ(r.err.contains(QStringLiteral("file=libQt6Network.so")), c.network);
    // Font support is ruled out for the quiet cases; for the drawing cases nothing is claimed
    // about it.
    if (!c.widgets) {
      EXPECT_FALSE(r.err.contains(QStringLiteral("file=libfontconfig.so")));
    }
    EXPECT_FALSE(r.err.contains(QStringLiteral("file=libcurl.so")));
    // The graph, summary and --once cases work on the database chosen by testDatabaseName, which
    // may be on PostgreSQL and then needs its client library. Looking at the first word leaves out
    // "serve --help" and "fetch --help" as well.
    if (c.args.front() == u"--help" || c.args.front() == u"read") {
      EXPECT_FALSE(r.err.contains(QStringLiteral("file=libpq.so")));
    }
    // Nor the MQTT library (and OpenSSL behind it) while [Mqtt] is off.
    EXPECT_FALSE(r.err.contains(QStringLiteral("file=libmosquitto.so")));
  }
  // The checks inside the loop are not fatal, so this line is reached even after a failed case.
  // Left set, the variable would fill the standard error of later runs, and tests that expect it
  // empty would fail.
  qunsetenv("LD_DEBUG");
  // Exit status 0 alone would not prove that the handed-over command did its job, so the picture
  // must exist and have content.
  EXPECT_TRUE(QFileInfo(png).size() > 0);
}

// The window's hidden benchmark options: the first paint of the graph with
// its time, and the simulated days with their resident memory.
TEST_F(CommandLine, WindowBenchmarkOptionsRunTheWindowAndStop) {
  // A plain path in the test's folder, so this test uses a database file whatever the other tests
  // run on.
  const QString db = t.path(QStringLiteral("weather.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  const QString config = t.writeFile(QStringLiteral("Nephelon.conf"),
                                     "[Misc]\nFirstRun=False\nErrorLog=" + t.path(QStringLiteral("log.txt")).toUtf8() +
                                         "\n[Data]\nDatabase=" + db.toUtf8() + "\n");
  const QString station = t.writeFile(QStringLiteral("currdat.lst"), kSectioned);
  ASSERT_EQ(run({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Hill"),
                 QStringLiteral("--file"), station, QStringLiteral("--config"), config})
                .exitCode,
            0);
  // The favourite's trace refers to Hill by name, which is why the source is added first.
  ASSERT_EQ(run({QStringLiteral("favourite"), QStringLiteral("add"), QStringLiteral("Today"), QStringLiteral("--trace"),
                 QStringLiteral("Hill:Temperature Out"), QStringLiteral("--config"), config})
                .exitCode,
            0);

  const ProgramRun painted = run({QStringLiteral("--quit-after-first-paint"), QStringLiteral("--config"), config});
  ASSERT_EQ(painted.exitCode, 0) << painted.err.toStdString();
  // The multiline option lets ^ and $ match at line ends, so the report may stand among other
  // output but must fill its own line.
  static const QRegularExpression paintLine(QStringLiteral("^first paint: \\d+ ms after the process started$"),
                                            QRegularExpression::MultilineOption);
  EXPECT_TRUE(paintLine.match(painted.out).hasMatch()) << painted.out.toStdString();
  // The memory line must depend on --memory-report, not on the paint option.
  EXPECT_FALSE(painted.out.contains(QStringLiteral("resident"))) << painted.out.toStdString();
  // With the memory report, the resident memory then and at its most.
  const ProgramRun weighed = run({QStringLiteral("--quit-after-first-paint"), QStringLiteral("--memory-report"),
                                  QStringLiteral("--config"), config});
  ASSERT_EQ(weighed.exitCode, 0) << weighed.err.toStdString();
  // The patterns ask for a first digit from 1 to 9, so a memory figure of 0, as a failed
  // measurement might give, does not pass.
  static const QRegularExpression memoryLine(
      QStringLiteral("^resident memory: ([1-9]\\d*) kB, at most ([1-9]\\d*) kB$"), QRegularExpression::MultilineOption);
  const QRegularExpressionMatch memory = memoryLine.match(weighed.out);
  ASSERT_TRUE(memory.hasMatch()) << weighed.out.toStdString();
  // The first number is the present use and the second the peak, so the first can at most equal
  // the second.
  EXPECT_LE(memory.captured(1).toLongLong(), memory.captured(2).toLongLong());

  // A simulated day in under a second.
  const ProgramRun day =
      run({QStringLiteral("--time-factor"), QStringLiteral("200000"), QStringLiteral("--stop-after-days"),
           QStringLiteral("1"), QStringLiteral("--memory-report"), QStringLiteral("--config"), config});
  ASSERT_EQ(day.exitCode, 0) << day.err.toStdString();
  static const QRegularExpression dayLine(QStringLiteral("^day 1 rss [1-9]\\d* kB$"),
                                          QRegularExpression::MultilineOption);
  EXPECT_TRUE(dayLine.match(day.out).hasMatch()) << day.out.toStdString();

  // Covers a factor that is no number, a negative count of days, an option without a value, a
  // stray word, and a memory report combined with screenshots.
  for (const QStringList& args : {QStringList{QStringLiteral("--time-factor"), QStringLiteral("fast")},
                                  QStringList{QStringLiteral("--stop-after-days"), QStringLiteral("-1")},
                                  QStringList{QStringLiteral("--time-factor")},
                                  QStringList{QStringLiteral("--quit-after-first-paint"), QStringLiteral("extra")},
                                  QStringList{QStringLiteral("--screenshots"), t.path(QStringLiteral("shots")),
                                              QStringLiteral("--memory-report")}}) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    // The settings are added to the end, so the bare --time-factor is followed by --config. Taken
    // as a missing value or as a bad one, it has to give status 2.
    const ProgramRun r = run(args + QStringList{QStringLiteral("--config"), config});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.isEmpty());
  }
}

// Qt's own options are Qt's, wherever they stand: -platform opens the window
// where no display is set, and no command takes them for its own words.
TEST_F(CommandLine, QtsOwnOptionsReachQt) {
  const QString db = t.path(QStringLiteral("weather.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  const QString config = t.writeFile(QStringLiteral("Nephelon.conf"),
                                     "[Misc]\nFirstRun=False\nErrorLog=" + t.path(QStringLiteral("log.txt")).toUtf8() +
                                         "\n[Data]\nDatabase=" + db.toUtf8() + "\n");
  const QString sheet = t.writeFile(QStringLiteral("dark.qss"), "QWidget { color: white; }\n");
  // Started by hand instead of through run(), because this case depends on exactly which variables
  // the child sees.
  QProcess window;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without a display or a platform variable, the -platform option is the remaining way for the
  // window to open here. If the program dropped it, the start would fail on a machine without a
  // screen.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  // Both variables point into the test's folder, which keeps the user's own settings out of the
  // run.
  env.insert(QStringLiteral("HOME"), t.path(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.path(QStringLiteral("home/.config")));
  window.setProcessEnvironment(env);
  // The options of Qt are mixed with the program's own in several forms: a value as the next word,
  // a value after an equals sign, a bare flag, and one after --config and its value. A leftover
  // "offscreen" or "Fusion" would count as an extra word, which ends with status 2.
  window.start(QStringLiteral(NEPHELON_BIN),
               {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-style=Fusion"),
                QStringLiteral("--quit-after-first-paint"), QStringLiteral("-reverse"), QStringLiteral("--config"),
                config, QStringLiteral("-stylesheet"), sheet});
  // This also returns false when the program could not be started. Once it is true the child has
  // ended, so both outputs can be read whole.
  ASSERT_TRUE(window.waitForFinished(60000));
  const QString out = QString::fromUtf8(window.readAllStandardOutput());
  const QString err = QString::fromUtf8(window.readAllStandardError());
  EXPECT_EQ(window.exitCode(), 0) << err.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("first paint: "))) << out.toStdString() << err.toStdString();

  // The style's value stands where a command would, so "Fusion" must not be taken for an unknown
  // command.
  const ProgramRun help = run({QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
  EXPECT_TRUE(help.out.contains(QStringLiteral("source add"))) << help.out.toStdString();
  // The same option with two dashes, behind a command that opens no window, must be set aside too
  // and not refused as unknown.
  const ProgramRun list = run({QStringLiteral("source"), QStringLiteral("list"), QStringLiteral("--config"), config,
                               QStringLiteral("--platform=offscreen")});
  EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
}

TEST_F(CommandLine, HelpListsTheCommands) {
  const ProgramRun r = run({QStringLiteral("--help")});
  ASSERT_EQ(r.exitCode, 0);
  // The texts include the argument names, so rewording the usage lines in the help means changing
  // this list as well.
  for (const char* command : {"--headless", "--once", "read FILE", "create-db FILE", "source list", "source add",
                              "import --source", "serve", "fetch HOST"}) {
    EXPECT_TRUE(r.out.contains(QString::fromLatin1(command))) << command;
  }
  // The benchmark's speed-up is not for users.
  EXPECT_FALSE(r.out.contains(QStringLiteral("--time-factor")));
  EXPECT_FALSE(r.out.contains(QStringLiteral("--quit-after-first-paint")));
}

// copy-db prints the rows of both ends, table by table; the same copy
// again adds nothing; a target that is not a weather database is refused.
TEST_F(CommandLine, CopyDbPrintsTheRowsOfBothEnds) {
  const QString from = t.path(QStringLiteral("from.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), from}).exitCode, 0);
  {
    // The inner block closes this connection before copy-db opens the same file from another
    // process.
    auto db = Database::open(from).value();
    // The literal between the # signs puts the month first while DateText puts the day first, so
    // both mean 5 March 2005.
    ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO History (DateText, TimeText, DateRead, SourceID) VALUES "
                                          "('05.03.2005', '14:07', #03/05/2005 14:07#, 2)"))
                    .ok());
  }
  const QString to = testDatabaseName(t, QStringLiteral("to.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), to}).exitCode, 0);
  // The second round expects the same counts as the first. Had the copy added the row again, the
  // target would report 2 rows instead of 1.
  for (int round = 0; round < 2; ++round) {
    const ProgramRun copied = run({QStringLiteral("copy-db"), from, to});
    EXPECT_EQ(copied.exitCode, 0) << copied.err.toStdString();
    EXPECT_TRUE(copied.out.contains(QStringLiteral("History: 1 rows in %1, 1 in %2").arg(from, to)))
        << copied.out.toStdString();
    // An empty table is reported too, with a count of 0.
    EXPECT_TRUE(copied.out.contains(QStringLiteral("Sources: 0 rows in"))) << copied.out.toStdString();
  }
  // An empty file exists but holds no weather tables. It gives status 1, a failed job, whereas the
  // missing target in the last check is a usage error with status 2.
  const ProgramRun refused = run({QStringLiteral("copy-db"), from, t.writeFile(QStringLiteral("x.db"), "")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.startsWith(QStringLiteral("nephelon copy-db: "))) << refused.err.toStdString();
  EXPECT_EQ(run({QStringLiteral("copy-db"), from}).exitCode, 2);
}

// Takes one of two ways, depending on the database under test; both require that a second
// create-db fails with status 1 and leaves the first database usable or unchanged.
TEST_F(CommandLine, CreateDbNeverTouchesAnExistingFile) {
  const QString db = testDatabaseName(t, QStringLiteral("weather.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  // On PostgreSQL there is no file whose bytes could be compared, so the check is that the refusal
  // names the existing tables and that the source list can still be read afterwards.
  if (testing::testOnPostgres()) {
    const ProgramRun again = run({QStringLiteral("create-db"), db});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already holds weather tables"))) << again.err.toStdString();
    EXPECT_EQ(run({QStringLiteral("source"), QStringLiteral("list"), QStringLiteral("--config"),
                   t.writeFile(QStringLiteral("c.conf"), "[Data]\nDatabase=" + db.toUtf8() + "\n")})
                  .exitCode,
              0);
    return;
  }
  QFile file(db);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
  // Closed before the second run, and because open() fails on a QFile that is already open; the
  // same object is opened again below.
  file.close();
  const ProgramRun again = run({QStringLiteral("create-db"), db});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.contains(QStringLiteral("already exists"))) << again.err.toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Equal hashes show that the refused command did not change a single byte, which the error
  // message alone would not prove.
  EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), before);
}

TEST_F(CommandLine, SourcesAddedFromTheCommandLineAreListed) {
  const QString db = testDatabaseName(t, QStringLiteral("weather.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  const QString config = t.writeFile(QStringLiteral("n.conf"), "[Data]\nDatabase=" + db.toUtf8() + "\n");
  // The apostrophe in the name would end a string literal in SQL if it were pasted in unescaped.
  // The station file is not created by the test, so adding a source must not depend on its being
  // there.
  const ProgramRun added = run({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--config"), config,
                                QStringLiteral("--name"), QStringLiteral("O'Hill"), QStringLiteral("--file"),
                                QStringLiteral("/var/station/currdat.lst")});
  ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
  // The last line holds nothing but the number of the new source, so a script can pick it up; the
  // first source gets 0.
  EXPECT_TRUE(added.out.endsWith(QStringLiteral("\n0\n"))) << added.out.toStdString();
  const ProgramRun listed = run({QStringLiteral("source"), QStringLiteral("list"), QStringLiteral("--config"), config});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
  // One heading line and one source. The fields are separated by tabs, and the row starts with the
  // same number 0 that the add command printed.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0\tO'Hill\t0\t/var/station/currdat.lst\t")))
      << lines[1].toStdString();
  // Without a primary database the command says how to set one.
  const QString noDatabase = t.writeFile(QStringLiteral("none.conf"), "[Misc]\nFirstRun=False\n");
  const ProgramRun none =
      run({QStringLiteral("source"), QStringLiteral("list"), QStringLiteral("--config"), noDatabase});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(none.err.contains(QStringLiteral("Data/Database"))) << none.err.toStdString();
}

TEST_F(CommandLine, ConfigMayStandAnywhere) {
  const QString db = testDatabaseName(t, QStringLiteral("weather.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  const QString config = t.writeFile(QStringLiteral("n.conf"), "[Data]\nDatabase=" + db.toUtf8() + "\n");
  const QString list = QStringLiteral("list");
  const QString source = QStringLiteral("source");
  const QString option = QStringLiteral("--config");
  // The option stands before the command, between its two words, after them, and joined to its
  // value by an equals sign. The heading of the source list proves that the command itself was
  // still recognised.
  for (const QStringList& args :
       {QStringList{option, config, source, list}, QStringList{source, option, config, list},
        QStringList{source, list, option, config}, QStringList{QStringLiteral("--config=") + config, source, list}}) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    const ProgramRun r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("SourceID\t"))) << r.out.toStdString();
  }
  // Here --config is the last word, so nothing is left to serve as its value.
  const ProgramRun noValue = run({source, list, option});
  EXPECT_EQ(noValue.exitCode, 2);
  EXPECT_TRUE(noValue.err.contains(QStringLiteral("--config needs a value"))) << noValue.err.toStdString();
}

// A settings file that is not there, or cannot be read, is reported as
// that, by the commands that need a database and by the unattended runs.
TEST_F(CommandLine, SettingsFileThatCannotBeReadIsNamed) {
  // A folder with the name of a settings file exists but cannot be read as one, which needs a
  // different reason in the message than a missing file.
  const QString folder = t.path(QStringLiteral("folder.conf"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString missing = t.path(QStringLiteral("missing.conf"));
  // Where the program looks when no --config is given, below the home folder that run() passes.
  // Nothing is written there, so the message must name this default path.
  const QString atHome = t.path(QStringLiteral("home/.config/Nephelon/Nephelon.conf"));
  struct Case {
    QStringList args;
    QString expected;
  };
  const std::vector<Case> cases{
      {{QStringLiteral("source"), QStringLiteral("list"), QStringLiteral("--config"), missing},
       QStringLiteral("cannot read the settings file %1: there is no such file").arg(missing)},
      {{QStringLiteral("source"), QStringLiteral("list")},
       QStringLiteral("cannot read the settings file %1: there is no such file").arg(atHome)},
      {{QStringLiteral("source"), QStringLiteral("list"), QStringLiteral("--config"), folder},
       QStringLiteral("cannot read the settings file %1: it is a folder").arg(folder)},
      {{QStringLiteral("--once"), QStringLiteral("--config"), missing},
       QStringLiteral("cannot read the settings file %1: there is no such file").arg(missing)},
      {{QStringLiteral("--once"), QStringLiteral("--config"), folder},
       QStringLiteral("cannot read the settings file %1: it is a folder").arg(folder)},
      {{QStringLiteral("--headless"), QStringLiteral("--config"), missing},
       QStringLiteral("cannot read the settings file %1: there is no such file").arg(missing)},
  };
  // Each run has to end by itself with status 1, including --headless, which would otherwise keep
  // running.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(c.expected)) << r.err.toStdString();
    // Settings that were not read also contain no database. Reporting that instead would hide the
    // real cause, so this text must not appear.
    EXPECT_FALSE(r.err.contains(QStringLiteral("no primary database"))) << r.err.toStdString();
  }
}

// The unattended runs refuse settings that stopped loading half way, and
// the reason is in the error log as well as on standard error: the default
// log when the load stopped before the settings named theirs.
TEST_F(CommandLine, UnattendedRunsRefuseHalfLoadedSettings) {
  const QString db = testDatabaseName(t, QStringLiteral("weather.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  const QString ownLog = t.path(QStringLiteral("own.log"));
  const QString defaultLog = t.path(QStringLiteral("home/.local/share/Nephelon/ErrorLog.txt"));
  // Holds the lines added to a valid beginning of the file, the start of the expected message
  // without the file's path, and the log in which it must be found.
  struct Case {
    const char* settings;
    const char* reported;
    QString log;
  };
  // The cases cover values out of range, a number too large, and text where a number or a truth
  // value belongs. In the last one ErrorLog stands earlier in the file than FirstRun, yet the
  // default log is expected: what counts is the order in which the program loads the settings, not
  // the order of the lines.
  const std::vector<Case> cases{
      {"[Data]\nInterval=999\nAutoDataBase=1\n", "Invalid property value: Interval=999 in [Data] of ", ownLog},
      {"[Data]\nInterval=-5\n", "Invalid property value: Interval=-5 in [Data] of ", ownLog},
      {"[Data]\nInterval=1e10\n", "Overflow: Interval=1e10 in [Data] of ", ownLog},
      {"[Data]\nAutoDataBase=99999\n", "Invalid property value: AutoDataBase=99999 in [Data] of ", ownLog},
      {"[Data]\nAutoDataBase=abc\n", "Invalid property value: AutoDataBase=abc in [Data] of ", ownLog},
      {"[Misc]\nFirstRun=maybe\n", "Type mismatch: FirstRun=maybe in [Misc] of ", defaultLog},
  };
  // Numbers the settings files from bad0.conf to bad11.conf, six cases in two modes. The path is
  // part of the expected message, so a run cannot be matched by the text of another.
  int n = 0;
  for (const Case& c : cases) {
    for (const QString& mode : {QStringLiteral("--once"), QStringLiteral("--headless")}) {
      SCOPED_TRACE((QString::fromLatin1(c.settings) + mode).toStdString());
      // Both logs are removed before each run. Otherwise a message left by the previous mode could
      // satisfy the check, even if this run wrote nothing.
      QFile::remove(ownLog);
      QFile::remove(defaultLog);
      // The added lines repeat a section heading that is already in the file. Their values are
      // still read, as the expected messages about them show.
      const QString config =
          t.writeFile(QStringLiteral("bad%1.conf").arg(n++),
                      "[Misc]\nErrorLog=" + ownLog.toUtf8() + "\n[Data]\nDatabase=" + db.toUtf8() + "\n" + c.settings);
      const ProgramRun r = run({mode, QStringLiteral("--config"), config});
      EXPECT_EQ(r.exitCode, 1);
      const QString reported = QString::fromLatin1(c.reported) + config;
      EXPECT_TRUE(r.err.contains(QStringLiteral("Get INI Settings Error:  ") + reported)) << r.err.toStdString();
      // A second message names the mode and the file, so the reader learns that the run was
      // refused and not merely that one value was bad.
      EXPECT_TRUE(
          r.err.contains(QStringLiteral("nephelon %1: the settings in %2 did not load completely").arg(mode, config)))
          << r.err.toStdString();
      // The refusal must come before the run announces itself; nothing may be started with
      // settings loaded half way.
      EXPECT_FALSE(r.out.contains(QStringLiteral("running"))) << r.out.toStdString();
      QFile log(c.log);
      ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.log.toStdString();
      // The same report in two layouts: on standard error the heading and the reason share a line,
      // divided by two spaces, while in the log the reason starts on the next line.
      EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Get INI Settings Error: \r\n") + reported));
    }
  }
}

}  // namespace
}  // namespace nephelon

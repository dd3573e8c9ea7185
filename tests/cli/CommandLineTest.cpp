// The commands as a user meets them: the built program, files written by
// hand, the exit statuses and what lands on standard output and error.

#include "support/RunProgram.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::ProgramRun;
using testing::TestEnv;

class CommandLine : public ::testing::Test {
 protected:
  ProgramRun run(const QStringList& args) const {
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }
  TestEnv t;
};

// A station file laid out by hand: each value at its section's column.
const QByteArray kSectioned =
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
    "number = 1\r\n";

const QByteArray kRss =
    "<rss><channel><item>\r\n"
    "<pubDate>Sun, 16 Jan 2005 10:30:00 +1100</pubDate>\r\n"
    "Temperature:     12.3 &deg;C<br/>\r\n"
    "Wind:    NNE at 15 km/h<br/>\r\n"
    "<title>Current weather for Hill at 10:30am EST</title>\r\n"
    "</item></channel></rss>\r\n";

TEST_F(CommandLine, ReadPrintsEveryPropertyInOrder) {
  const ProgramRun r = run({QStringLiteral("read"), t.writeFile(QStringLiteral("currdat.lst"), kSectioned)});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
  const QStringList names{"ReadDate",   "Barometer",     "TemperatureOut", "TemperatureIn", "HumidityOut",
                          "HumidityIn", "WindSpeed",     "WindDirection",  "Dewpoint",      "WindChill",
                          "Rain1hr",    "Rain24hr",      "RainTotal",      "Stability",     "StabilityData",
                          "Trend",      "TrendData",     "StormWarning",   "StormWarningData"};
  ASSERT_EQ(lines.size(), names.size()) << r.out.toStdString();
  for (qsizetype i = 0; i < names.size(); ++i) EXPECT_TRUE(lines[i].startsWith(names[i] + QStringLiteral(" = ")));
  EXPECT_TRUE(lines.contains(QStringLiteral("ReadDate = 2005-01-16 12:34:56")));
  EXPECT_TRUE(lines.contains(QStringLiteral("TemperatureOut = -3.5")));
  EXPECT_TRUE(lines.contains(QStringLiteral("WindDirection = NNE")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Trend = Rising")));
  EXPECT_TRUE(lines.contains(QStringLiteral("TrendData = 1")));
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

TEST_F(CommandLine, ReadRss) {
  const ProgramRun r =
      run({QStringLiteral("read"), t.writeFile(QStringLiteral("feed.xml"), kRss), QStringLiteral("--rss")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("ReadDate = 2005-01-16 10:30:00\n")));
  EXPECT_TRUE(r.out.contains(QStringLiteral("WindSpeed = 8.099352\n")));
  EXPECT_TRUE(r.out.contains(QStringLiteral("TemperatureOut = 12.3\n")));
}

TEST_F(CommandLine, ReadOfAFileWithoutAReadingExitsOne) {
  const QString absent = t.path(QStringLiteral("absent.lst"));
  const ProgramRun missing = run({QStringLiteral("read"), absent});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("Current Data Read Error:"))) << missing.err.toStdString();
  EXPECT_TRUE(missing.err.contains(absent));
  // An RSS file whose title gives no time is no reading, and no error either.
  const ProgramRun noTitle = run({QStringLiteral("read"), t.writeFile(QStringLiteral("x.xml"), "Temperature: 1\r\n"),
                                  QStringLiteral("--rss")});
  EXPECT_EQ(noTitle.exitCode, 1);
  EXPECT_TRUE(noTitle.err.isEmpty()) << noTitle.err.toStdString();
}

TEST_F(CommandLine, UsageErrorsExitTwo) {
  for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("read")},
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

TEST_F(CommandLine, HelpListsTheCommands) {
  const ProgramRun r = run({QStringLiteral("--help")});
  ASSERT_EQ(r.exitCode, 0);
  for (const char* command : {"--headless", "--once", "read FILE", "create-db FILE", "source list", "source add",
                              "import --source", "serve", "fetch HOST"}) {
    EXPECT_TRUE(r.out.contains(QString::fromLatin1(command))) << command;
  }
  // The benchmark's speed-up is not for users.
  EXPECT_FALSE(r.out.contains(QStringLiteral("--time-factor")));
}

TEST_F(CommandLine, CreateDbNeverTouchesAnExistingFile) {
  const QString db = t.path(QStringLiteral("weather.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  QFile file(db);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
  file.close();
  const ProgramRun again = run({QStringLiteral("create-db"), db});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.contains(QStringLiteral("already exists"))) << again.err.toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), before);
}

TEST_F(CommandLine, SourcesAddedFromTheCommandLineAreListed) {
  const QString db = t.path(QStringLiteral("weather.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  const QString config = t.writeFile(QStringLiteral("n.conf"), "[Data]\nDatabase=" + db.toUtf8() + "\n");
  const ProgramRun added = run({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--config"), config,
                                QStringLiteral("--name"), QStringLiteral("O'Hill"), QStringLiteral("--file"),
                                QStringLiteral("/var/station/currdat.lst")});
  ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
  EXPECT_TRUE(added.out.endsWith(QStringLiteral("\n0\n"))) << added.out.toStdString();
  const ProgramRun listed = run({QStringLiteral("source"), QStringLiteral("list"), QStringLiteral("--config"), config});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0\tO'Hill\t0\t/var/station/currdat.lst\t"))) << lines[1].toStdString();
  // Without a primary database the command says how to set one.
  const ProgramRun none = run({QStringLiteral("source"), QStringLiteral("list")});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(none.err.contains(QStringLiteral("Data/Database"))) << none.err.toStdString();
}

}  // namespace
}  // namespace nephelon

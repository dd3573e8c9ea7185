// The program meeting current-data and key files that hold no reading: a
// file caught mid-rewrite, no station file at all, a FIFO, a device.

#include "db/Database.h"
#include "support/RunProgram.h"
#include "support/StationFile.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nephelon {
namespace {

using testing::ProgramRun;
using testing::TestEnv;

// Runs the built program's read and --once commands on good, broken and special files, and checks
// the exit status and the text on stdout and stderr. Each test gets a new fixture and so its own
// TestEnv, which holds the input files, the FIFOs and the home folder given to the program. Tests
// build their inputs first, then start the program through run, which adds no --config of its own;
// a test that needs settings passes that option itself.
class ReadCommand : public ::testing::Test {
 protected:
  ProgramRun run(const QStringList& args) const {
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }
  // Makes a FIFO only its owner can open and returns its path. The check is an EXPECT because a
  // fatal ASSERT cannot be used in a function that returns a value.
  QString fifo(const QString& name) const {
    const QString path = t.path(name);
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
  }
  TestEnv t;
};

// Only these two sections get values here; the wind, rain and humidity the units test expects come
// from the helper's other sections.
const QByteArray kStation = testing::wholeSectionedFile(
    "[outdoor_temperature]\r\n"
    "deg_C =  -3.5\"\r\n"
    "[pressure_relative]\r\n"
    "hpa =  1013.2\"\r\n");

TEST_F(ReadCommand, ANoReadingExitsOneWithTheReason) {
  const QString pipe = fifo(QStringLiteral("pipe.lst"));
  struct Case {
    QString file;
    bool rss;
    QString reason;
  };
  const QString cut = t.writeFile(QStringLiteral("cut.lst"), kStation.left(30));
  // Cut at a line end in a rewrite: whole lines, but not every section.
  const QString torn = t.writeFile(QStringLiteral("torn.lst"), kStation.left(kStation.indexOf("[rain_1h]")));
  // This line is complete, so the file gets past the line-end check and fails for having none of
  // the sections.
  const QString header = t.writeFile(QStringLiteral("header.lst"), "[header]\r\n");
  // The title carries a time but no date, so the feed is refused for its missing <pubDate> line.
  const QString noDate =
      t.writeFile(QStringLiteral("feed.xml"), "<title>Current weather for Hill at 10:30am EST</title>\n");
  const Case cases[] = {
      {cut, false, QStringLiteral("The last line has no line end; the file is being rewritten: ") + cut},
      {torn, false, QStringLiteral("The file lacks the sections [rain_1h], [storm_alarm]: ") + torn},
      {header, false, QStringLiteral("None of the sections of a current-data file were found: ") + header},
      {noDate, true, QStringLiteral("The RSS file gave no date (no <pubDate> line): ") + noDate},
      {pipe, false, QStringLiteral("Not a regular file: ") + pipe},
      {QStringLiteral("/dev/zero"), false, QStringLiteral("Not a regular file: /dev/zero")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    QStringList args{QStringLiteral("read"), c.file};
    if (c.rss) args << QStringLiteral("--rss");
    const ProgramRun r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Current Data Read Error: "))) << r.err.toStdString();
    // The reason ends in the file's path, so a message about another file would not match.
    EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
  }
}

TEST_F(ReadCommand, AStationFileWithLineFeedsIsRead) {
  // replace changes its array in place, so it works on a copy and the shared constant keeps its CR
  // LF line ends.
  const ProgramRun r =
      run({QStringLiteral("read"), t.writeFile(QStringLiteral("lf.lst"), QByteArray(kStation).replace("\r\n", "\n"))});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The line feed in the expected text pins the end of the value: "-3.5 °C" would not match.
  EXPECT_TRUE(r.out.contains(QStringLiteral("TemperatureOut = -3.5\n"))) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("Barometer = 1013.2\n"))) << r.out.toStdString();
}

// The reading is printed in the stored units, whatever [Units] says, unless
// --units settings asks for those; each converted value carries its unit.
TEST_F(ReadCommand, UnitsOfTheSettingsOnlyWhenAsked) {
  const QString station = t.writeFile(QStringLiteral("currdat.lst"), kStation);
  const QString config =
      t.writeFile(QStringLiteral("n.conf"), "[Units]\nTemperature=F\nPressure=inHg\nWind=km/h\nRain=in\n");
  // With the settings' units, -3.5 °C becomes -3.5 * 1.8 + 32 = 25.7 °F, and 1013.2 hPa / 33.864
  // gives 29.92 inHg. Humidity has no unit setting and stays bare. An unknown --units value is a
  // usage error, status 2, with no lines to look for.
  const struct {
    QStringList more;
    int exitCode;
    QStringList lines;
  } cases[] = {
      {{}, 0, {QStringLiteral("TemperatureOut = -3.5\n"), QStringLiteral("Barometer = 1013.2\n")}},
      {{QStringLiteral("--units"), QStringLiteral("settings")},
       0,
       {QStringLiteral("TemperatureOut = 25.7 °F\n"), QStringLiteral("Barometer = 29.92 inHg\n"),
        QStringLiteral("WindSpeed = 7.4 km/h\n"), QStringLiteral("RainTotal = 3.94 in\n"),
        QStringLiteral("HumidityOut = 80\n")}},
      {{QStringLiteral("--units"), QStringLiteral("metric")}, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.more.join(u' ').toStdString());
    const ProgramRun r = run(QStringList{QStringLiteral("read"), station, QStringLiteral("--config"), config} + c.more);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    for (const QString& line : c.lines) EXPECT_TRUE(r.out.contains(line)) << r.out.toStdString();
  }
}

// --once with its current-data file and its key file both FIFOs that no one
// writes: the run ends, says why, and logs nothing.
TEST_F(ReadCommand, OnceNeverWaitsOnFifos) {
  const QString db = testDatabaseName(t, QStringLiteral("w.db"));
  ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
  // Opening a FIFO for reading normally blocks until a writer opens it, so a plain open of either
  // file would hang this test.
  const QString keyFile = fifo(QStringLiteral("Nephelon.key"));  // beside the settings file
  const QString config = t.writeFile(QStringLiteral("n.conf"), "[Data]\nDatabase=" + db.toUtf8() +
                                                                   "\nAutoDataBase=1\n[Misc]\nErrorPass=sodium:" +
                                                                   QByteArray(60, '\0').toBase64() + "\n");
  const QString pipe = fifo(QStringLiteral("currdat.lst"));
  // Adding the source succeeds although its file is a FIFO; the refusal comes only when --once
  // reads it.
  ASSERT_EQ(run({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--config"), config,
                 QStringLiteral("--name"), QStringLiteral("Roof"), QStringLiteral("--file"), pipe})
                .exitCode,
            0);
  const ProgramRun r = run({QStringLiteral("--once"), QStringLiteral("--config"), config});
  EXPECT_EQ(r.exitCode, 1);
  // Both complaints must come from the same run, so neither bad file may hide the other.
  EXPECT_TRUE(r.err.contains(QStringLiteral("Not a regular file: ") + pipe)) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(keyFile + QStringLiteral(" is not a regular file"))) << r.err.toStdString();
  auto rows = Database::open(db).value().query(QStringLiteral("SELECT Count(*) AS n FROM History"));
  ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
  EXPECT_EQ(rows.value().integer("n").value(), 0);
}

}  // namespace
}  // namespace nephelon

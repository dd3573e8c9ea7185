// nephelon export-rss: a source's RSS file from the template, without a
// window, as the Test tab's button writes it.

#include "cli/ProgramFixture.h"
#include "support/StationFile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::ProgramRun;

// The temperature and the wind name begin after extra blanks and end in a quote that was never
// opened. The expected files hold plain -3.5 and NNE, so reading must strip both.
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
    "name =  NNE\"\r\n");

// The feed gives the temperature as 12.3 and the wind as SSW inside running text. Neither value
// occurs in the sectioned file, so an export that took the wrong source's reading shows at once.
const QByteArray kRss =
    "<rss><channel><item>\r\n"
    "<pubDate>Sun, 16 Jan 2005 10:30:00 +1100</pubDate>\r\n"
    "Temperature:     12.3 &deg;C<br/>\r\n"
    "Wind:    SSW at 15 km/h<br/>\r\n"
    "<title>Current weather for Hill at 10:30am EST</title>\r\n"
    "</item></channel></rss>\r\n";

// Each test starts with four sources that differ in one respect each: Garden reads a sectioned
// file, Hill a feed, Shed has no export file, and Gone has an export file but no station file.
class ExportCommands : public testing::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    const QString tmpl =
        t.writeFile(QStringLiteral("template.xml"), "<n>~SourceName~</n><t>~TempOut~</t><d>~WindDirection~</d>\r\n");
    writeSettings("[Misc]\nRSSFile=" + tmpl.toUtf8() + "\n");
    const QString sectioned = t.writeFile(QStringLiteral("currdat.lst"), kSectioned);
    const QString feed = t.writeFile(QStringLiteral("feed.xml"), kRss);
    // Garden and Shed share the station file through %1, so only the NULL export name sets Shed
    // apart. All paths go into one arg call, which fills the markers in a single pass, so a
    // percent sign in a path is not taken for a marker.
    exec(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, DataID, LogMultiple, "
                        "ExportFilename) VALUES (0, 'Garden', 0, '%1', 0, 1, '%2'), (1, 'Hill', 1, '%3', 1, 1, '%4'), "
                        "(2, 'Shed', 0, '%1', 2, 1, NULL), (3, 'Gone', 0, '%5', 3, 1, '%6')")
             .arg(sectioned, t.path(QStringLiteral("garden.xml")), feed, t.path(QStringLiteral("hill.xml")),
                  t.path(QStringLiteral("absent.lst")), t.path(QStringLiteral("gone.xml"))));
  }
  // The marker text keeps a file that does not exist apart from one that was written empty.
  [[nodiscard]] QByteArray contents(const QString& name) const {
    QFile f(t.path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
};

// A source may be given by key or by name, and "hILL" finds Hill although the case differs. That
// third run finds hill.xml already written by the second, so its exit code and the printed path
// matter as much as the contents.
TEST_F(ExportCommands, WritesTheSourcesFileFromItsCurrentReading) {
  struct Case {
    const char* source;  // key or name
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      {"0", "garden.xml", "<n>Garden</n><t>-3.5</t><d>NNE</d>\r\n"},
      {"Hill", "hill.xml", "<n>Hill</n><t>12.3</t><d>SSW</d>\r\n"},
      {"hILL", "hill.xml", "<n>Hill</n><t>12.3</t><d>SSW</d>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ProgramRun r = run({QStringLiteral("export-rss"), QStringLiteral("--source"), QString::fromUtf8(c.source)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(contents(QString::fromUtf8(c.file)), QByteArray(c.expected));
    EXPECT_TRUE(r.out.contains(QStringLiteral("RSS file written to ") + t.path(QString::fromUtf8(c.file))))
        << r.out.toStdString();
  }
}

// What other programs read keeps the stored units with [Units] chosen: the
// logged row and the RSS file of a cycle.
TEST_F(ExportCommands, TheCycleLogsAndExportsInTheStoredUnitsWhateverIsShown) {
  const QString tmpl =
      t.writeFile(QStringLiteral("template.xml"), "<n>~SourceName~</n><t>~TempOut~</t><d>~WindDirection~</d>\r\n");
  writeSettings("[Misc]\nFirstRun=False\nRSSFile=" + tmpl.toUtf8() +
                "\n[Data]\nAutoDataBase=1\nAutoExport=1\n"
                "[Units]\nTemperature=F\nPressure=inHg\nWind=Bft\nRain=in\n");
  // Garden alone stays, so the cycle does not meet Gone, whose station file is never written.
  exec(QStringLiteral("DELETE FROM Sources WHERE SourceID <> 0"));
  const ProgramRun r = run({QStringLiteral("--once")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Shown in Fahrenheit the same reading would be 25.7 (-3.5 * 9 / 5 + 32), so a conversion
  // leaking into the file changes this text.
  EXPECT_EQ(contents(QStringLiteral("garden.xml")), QByteArray("<n>Garden</n><t>-3.5</t><d>NNE</d>\r\n"));
  auto rows = open().query(QStringLiteral("SELECT OutTemperature FROM History WHERE SourceID = 0"));
  ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
  ASSERT_FALSE(rows.value().atEnd());
  // -3.5 has an exact binary form, so the stored number can be compared without a tolerance.
  EXPECT_EQ(rows.value().number(0).value(), -3.5);
}

// Exit code 1 stands for a request that was understood but could not be met, 2 for a command line
// without the needed argument.
TEST_F(ExportCommands, WritesNothingWhenItCannot) {
  struct Case {
    QStringList args;
    int exitCode;
    const char* why;
  };
  // Named as Garden but for the case, and without an export file: only its
  // exact name picks it.
  exec(
      QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, DataID, LogMultiple) "
                     "VALUES (4, 'GARDEN', 0, '/nonexistent/currdat.lst', 4, 1)"));
  const QString src = QStringLiteral("--source");
  // GARDEN must report source 4. Had the name been matched without regard to case first, Garden,
  // source 0, could have been taken, and that one has an export file and a reading.
  const Case cases[] = {
      {{src, QStringLiteral("7")}, 1, "no source 7"},
      {{src, QStringLiteral("Nowhere")}, 1, "no source named \"Nowhere\""},
      {{src, QStringLiteral("Shed")}, 1, "no export file"},
      {{src, QStringLiteral("GARDEN")}, 1, "source 4 GARDEN has no export file"},
      {{src, QStringLiteral("Gone")}, 1, "no reading from its current-data file"},
      {{}, 2, "--source is needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const ProgramRun r = run(QStringList{QStringLiteral("export-rss")} + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.why))) << r.err.toStdString();
  }
  // Gone passes the check for an export file and fails only at the reading, so the file must not
  // be created before the reading is there.
  EXPECT_EQ(contents(QStringLiteral("gone.xml")), "<missing>");

  // Without a template there is nothing to fill in.
  writeSettings(QByteArray());
  // Garden exported well with a template in the first test, so the empty settings are the only
  // cause of this failure. No run above exported Garden, so its file must still be absent.
  const ProgramRun r = run({QStringLiteral("export-rss"), src, QStringLiteral("0")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("Misc/RSSFile"))) << r.err.toStdString();
  EXPECT_EQ(contents(QStringLiteral("garden.xml")), "<missing>");
}

}  // namespace
}  // namespace nephelon

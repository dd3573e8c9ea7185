/*
 * Builds current-data files byte by byte, in the sectioned and the RSS format, has them read into
 * a Reading and checks the values, the result, the error reports and the busy pointer. Most tests
 * go through the fixture's read or refresh, which use a source as the program does; two call
 * readCurrentData directly to see the kind of an error before it becomes a report. Reports and the
 * fixture's Reading live for a whole test, so loops clear the former and often use a fresh
 * Reading. Where the date of an RSS file matters, the clock is set before the read, because the
 * result depends on the current time.
 */
#include "core/DateFormat.h"
#include "core/CurrentDataReader.h"
#include "sources/SourceRefresh.h"

#include "support/StationFile.h"
#include "support/TestEnv.h"

#include <QFile>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nephelon {
namespace {

using testing::at;
using testing::TestEnv;
using testing::wholeSectionedFile;

// A value line with the value starting at 1-based column `first`.
QByteArray valueAt(int first, const char* key, const QByteArray& value) {
  // The text before the value is padded or cut to first - 1 characters. For column 10, "deg_C = "
  // has 8 and gets one blank more; for column 8, "knots = " has 8 and loses its last blank, so the
  // value follows the equals sign directly.
  QByteArray line = QByteArray(key) + " = ";
  line = line.leftJustified(first - 1, ' ', true);
  return line + value;
}

// The last line gets its line end too, which a sectioned file needs to count as whole. Tests of a
// cut file take it off again or append an unended line.
QByteArray joinLines(std::initializer_list<QByteArray> lines, const QByteArray& end = "\r\n") {
  QByteArray out;
  for (const QByteArray& l : lines) out += l + end;
  return out;
}

// A complete sectioned file, the way the station software lays it out.
QByteArray fullSectionedFile(const QByteArray& end = "\r\n") {
  // The value columns matter, since the reader takes values by position. Several lines disagree on
  // purpose with what is read: the names beside the numbers differ from the expected texts, and
  // the wind speed stands in four units. The tests below also count these lines, 45 in all, so
  // adding or moving one shifts their cuts.
  return joinLines({"[header]",
                    "version = \"1.0\"",
                    "[time]",
                    valueAt(10, "date", "\"16.01.2005\""),
                    valueAt(10, "clock", "\"12:34\""),
                    "unix = 1105878896",
                    valueAt(39, "last_actualisation_readable", "Jan 16 12:34:56 2005\""),
                    "[weather_picture]",
                    "name = \"sunny\"",
                    valueAt(10, "number", "1"),
                    "[weather_tendency]",
                    "name = \"rising\"",
                    "arrow = \"up\"",
                    valueAt(10, "number", "2"),
                    "[indoor_temperature]",
                    valueAt(10, "deg_C", "21.4\""),
                    "[outdoor_temperature]",
                    valueAt(10, "deg_C", "-3.5\""),
                    "[indoor_humidity]",
                    valueAt(12, "percent", "45\""),
                    "[outdoor_humidity]",
                    valueAt(12, "percent", "88\""),
                    "[dewpoint]",
                    valueAt(10, "deg_C", "-5.1\""),
                    "[windchill]",
                    valueAt(10, "deg_C", "-7.0\""),
                    "[wind_speed]",
                    "m/s = 4.1",
                    "km/h = 14.8",
                    "mph = 9.2",
                    valueAt(8, "knots", "8.0\""),
                    "[wind_direction]",
                    "deg = 22.5",
                    valueAt(9, "name", "NNE\""),
                    "[rain_total]",
                    valueAt(7, "mm", "812.3\""),
                    "[rain_24h]",
                    valueAt(7, "mm", "4.2\""),
                    "[rain_1h]",
                    valueAt(7, "mm", "0.3\""),
                    "[pressure_relative]",
                    valueAt(8, "hpa", "1013.2\""),
                    "[storm_alarm]",
                    "name = \"none\"",
                    valueAt(10, "number", "1")},
                   end);
}

// Holds one environment and one Reading per test, and offers reads by path or by content.
class CurrentDataReader : public ::testing::Test {
 protected:
  // Runs after every test, so a failed read must give the pointer back just as a good one does.
  void TearDown() override { EXPECT_EQ(t.ui.busyDepth, 0) << "busy pointer not restored"; }

  // Reads as the panel and the cycle do: through a source of that file, which
  // shows the busy pointer and reports a failure.
  bool read(Reading& into, const QString& path, bool rss) {
    Source source;
    source.sourceFileName = path;
    source.sourceType = rss ? Source::kRss : Source::kHeavyWeather;
    return refreshSource(t.env, source, into);
  }
  // Rewrites the same current.dat and reads into the shared Reading. Values of an earlier call
  // stay there unless the new read sets them, which several tests rely on.
  bool refresh(const QByteArray& bytes, bool rss = false) {
    return read(reading, t.writeFile(QStringLiteral("current.dat"), bytes), rss);
  }

  TestEnv t;
  Reading reading;
};

TEST_F(CurrentDataReader, SectionedFileFillsEveryValue) {
  for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n")}) {
    // Line ends would not show in a failure message, so the trace gives them in hex, such as 0d0a.
    SCOPED_TRACE(end.toHex().toStdString());
    // A fresh Reading keeps values of the previous line end from passing for this one's.
    Reading w;
    ASSERT_TRUE(read(w, t.writeFile(QStringLiteral("c.lst"), fullSectionedFile(end)), false));
    EXPECT_EQ(w.readDate, at(2005, 1, 16, 12, 34, 56));
    // The texts follow from the numbers and not from the name lines: the file calls the picture
    // "sunny", the tendency "rising" and the storm alarm "none", but codes 1, 2 and 1 give these
    // three texts.
    EXPECT_EQ(w.stability.code, 1);
    EXPECT_EQ(w.stability.text, QStringLiteral("Fluctuating"));
    EXPECT_EQ(w.trend.code, 2);
    EXPECT_EQ(w.trend.text, QStringLiteral("Falling"));
    EXPECT_DOUBLE_EQ(w.temperatureIn, 21.4);
    EXPECT_DOUBLE_EQ(w.temperatureOut, -3.5);
    EXPECT_DOUBLE_EQ(w.humidityIn, 45);
    EXPECT_DOUBLE_EQ(w.humidityOut, 88);
    EXPECT_DOUBLE_EQ(w.dewpoint, -5.1);
    EXPECT_DOUBLE_EQ(w.windChill, -7.0);
    // This is the knots line; the 4.1, 14.8 and 9.2 in the other units are passed over.
    EXPECT_DOUBLE_EQ(w.windSpeed, 8.0);
    EXPECT_EQ(w.windDirection, QStringLiteral("NNE"));
    // Of 812.3 the four characters "812." are taken, so the tenth is lost.
    EXPECT_DOUBLE_EQ(w.rainTotal, 812);  // the field is four characters wide
    EXPECT_DOUBLE_EQ(w.rain24hr, 4.2);
    EXPECT_DOUBLE_EQ(w.rain1hr, 0.3);
    EXPECT_DOUBLE_EQ(w.barometer, 1013.2);
    EXPECT_EQ(w.stormWarning.code, 1);
    EXPECT_EQ(w.stormWarning.text, QStringLiteral("Storm Warning"));
  }
  EXPECT_TRUE(t.errors.reports.empty());
  // Three reads were made, yet the depth never passed 1: each one shows the pointer once and
  // restores it before the next.
  EXPECT_EQ(t.ui.maxBusyDepth, 1);
}

// A source without a file is no failure. The read stops before the busy pointer is shown, hence
// the depth of 0, and nothing is reported in either format.
TEST_F(CurrentDataReader, EmptyFileNameReturnsFalseAndTouchesNothing) {
  EXPECT_FALSE(read(reading, QString(), false));
  EXPECT_FALSE(read(reading, QString(), true));
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(t.ui.maxBusyDepth, 0);
}

TEST_F(CurrentDataReader, MissingFileIsReportedOnce) {
  const QString absent = t.path(QStringLiteral("absent.lst"));
  EXPECT_FALSE(read(reading, absent, false));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  // A report is made of a fixed heading, a line break, the reason and the full path.
  EXPECT_EQ(t.errors.reports[0], QStringLiteral("Current Data Read Error: \r\nNo such file or directory: ") + absent);
}

// The reader itself reports nothing: its result says what failed, and how.
TEST_F(CurrentDataReader, FailuresCarryTheirKind) {
  struct Case {
    const char* name;
    QByteArray content;  // null: no file at all
    ErrorKind kind;
  };
  // The [time] section spans four lines and has one here, so the input ends too early. 1e9999 is
  // beyond the range of a double, which ends near 1.8e308.
  const Case cases[] = {
      {"no file", QByteArray(), ErrorKind::NotFound},
      {"a file ending inside a section", joinLines({"[time]", "date = 1"}), ErrorKind::EndOfInput},
      {"a value beyond any number", joinLines({"[pressure_relative]", valueAt(8, "hpa", "1e9999")}),
       ErrorKind::InvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Null and empty differ here: a null content leaves the file out, while an empty one would
    // create a file of no bytes.
    const QString path =
        c.content.isNull() ? t.path(QStringLiteral("absent.lst")) : t.writeFile(QStringLiteral("kind.lst"), c.content);
    Reading w;
    const auto read = readCurrentData(path, CurrentDataFormat::Sectioned, w, t.clock);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.errorKind(), c.kind);
  }
  // Reports and the busy pointer come from refreshSource, which this test goes round, so both must
  // be untouched.
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(t.ui.maxBusyDepth, 0);
}

// Unlike a missing file, an empty one gives false without a report, in both formats.
TEST_F(CurrentDataReader, EmptyFileIsNoReadingAndNoError) {
  EXPECT_FALSE(refresh(""));
  EXPECT_FALSE(refresh("", true));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(CurrentDataReader, FileEndingAtAHeaderFailsButKeepsEarlierValues) {
  // The outdoor header has no value line after it. The indoor value was stored as its section was
  // read, and the failure does not take it back.
  EXPECT_FALSE(refresh(joinLines({"[indoor_temperature]", valueAt(10, "deg_C", "21.4"), "[outdoor_temperature]"})));
  EXPECT_DOUBLE_EQ(reading.temperatureIn, 21.4);
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_EQ(t.errors.reports[0], QStringLiteral("Current Data Read Error: \r\nInput past end of file in "
                                                "[outdoor_temperature]: ") +
                                     t.path(QStringLiteral("current.dat")));
}

// A failure says which file, and in the sectioned format which section.
TEST_F(CurrentDataReader, FailuresNameTheFileAndTheSection) {
  struct Case {
    const char* name;
    QByteArray content;
    bool rss;
    const char* reason;  // followed by the path
  };
  // The sectioned reasons carry the section being read when it failed. RSS has no sections, so its
  // reasons go straight on to the path.
  const Case cases[] = {
      {"a pressure beyond any number", joinLines({"[pressure_relative]", valueAt(8, "hpa", "1e9999")}), false,
       "Overflow in [pressure_relative]: "},
      {"a file ending inside [time]", joinLines({"[time]", "date = 1", "clock = 2"}), false,
       "Input past end of file in [time]: "},
      {"an RSS pressure beyond any number", joinLines({"Pressure:     1e9999 hPa"}), true, "Overflow: "},
      {"an RSS time before the line start", joinLines({"xT</title><title>Current weather for Hill"}), true,
       "Invalid procedure call or argument: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The environment keeps reports across passes, and the count of one below needs an empty list.
    t.errors.reports.clear();
    Reading w;
    // The flag turns into 0 or 1 in the name. The blank in it shows that the path is reported just
    // as it stands.
    const QString path = t.writeFile(QStringLiteral("station %1.lst").arg(c.rss), c.content);
    EXPECT_FALSE(read(w, path, c.rss));
    ASSERT_EQ(t.errors.reports.size(), 1u);
    EXPECT_EQ(t.errors.reports[0].toStdString(),
              ("Current Data Read Error: \r\n" + QString::fromLatin1(c.reason) + path).toStdString());
  }
}

TEST_F(CurrentDataReader, LinesWithoutHeadersChangeNothingAndAreNoReading) {
  // A header must match the whole line: a blank before or after the bracket makes it an unknown
  // line, as [unknown] is. The value line below such a header is not taken either.
  const QString path =
      t.writeFile(QStringLiteral("current.dat"),
                  joinLines({"[unknown]", "deg_C = 21.4", " [outdoor_temperature]", "[outdoor_temperature] "}));
  EXPECT_FALSE(read(reading, path, false));
  EXPECT_EQ(reading.temperatureOut, 0.0);
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_EQ(t.errors.reports[0],
            "Current Data Read Error: \r\nNone of the sections of a current-data file were found: " + path);
}

TEST_F(CurrentDataReader, AFifoIsRefusedWithoutWaitingForAWriter) {
  const QString fifo = t.path(QStringLiteral("currdat.lst"));
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A reader
  // that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const bool rss : {false, true}) {
    t.errors.reports.clear();
    EXPECT_FALSE(read(reading, fifo, rss));
    ASSERT_EQ(t.errors.reports.size(), 1u);
    EXPECT_EQ(t.errors.reports[0], "Current Data Read Error: \r\nNot a regular file: " + fifo);
  }
}

TEST_F(CurrentDataReader, ShortValueLineStoresZero) {
  // Stores 12.5 first, so the zero checked below must come from the second read and not from the
  // Reading's initial state.
  ASSERT_TRUE(refresh(wholeSectionedFile(joinLines({"[outdoor_temperature]", valueAt(10, "deg_C", "12.5")}))));
  EXPECT_DOUBLE_EQ(reading.temperatureOut, 12.5);
  // The line "deg" ends before column 10, where the value would begin. That counts as 0 and the
  // read still succeeds.
  ASSERT_TRUE(refresh(wholeSectionedFile(joinLines({"[outdoor_temperature]", "deg"}))));
  EXPECT_EQ(reading.temperatureOut, 0.0);
}

TEST_F(CurrentDataReader, TimeThatDoesNotRearrangeIntoADateLeavesReadDate) {
  // A date set beforehand shows whether the read left it alone.
  reading.readDate = at(2004, 5, 6, 7, 8, 9);
  // The lines a, b and c stand in for the first three of [time], because the date is taken from
  // the fourth. February 30 does not exist, so no date comes of it, yet the file still counts as a
  // reading.
  EXPECT_TRUE(refresh(
      wholeSectionedFile(joinLines({"[time]", "a", "b", "c", valueAt(39, "readable", "Feb 30 12:34:56 2005")}))));
  EXPECT_EQ(reading.readDate, at(2004, 5, 6, 7, 8, 9));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(CurrentDataReader, AmpersandIsReplacedOnlyInLinesTheFrameReads) {
  // The value line is consumed with its section and used as read.
  ASSERT_TRUE(refresh(wholeSectionedFile(joinLines({"[wind_direction]", "deg = 0", valueAt(9, "name", "N&E")}))));
  EXPECT_EQ(reading.windDirection, QStringLiteral("N&E"));
  // In RSS the wind line is itself read by the frame, so the same N&E has its ampersand turned
  // into a blank.
  ASSERT_TRUE(refresh(joinLines({"<title>x</title>", "Wind:    N&E at 10 kts", "<pubDate>Sun, 16 Jan 2005</pubDate>",
                                 "<title>Current weather for Hill at 10:30am EST</title>"}),
                      true));
  EXPECT_EQ(reading.windDirection, QStringLiteral("N E"));
}

TEST_F(CurrentDataReader, HostileFilesNeverCrashOrHang) {
  QByteArray binary;
  // Since 131 is odd, the expression runs through all 256 byte values in every 256 steps, so zero
  // bytes and both line-end characters are among them.
  for (int i = 0; i < 4096; ++i) binary.append(static_cast<char>((i * 131 + 7) % 256));
  EXPECT_FALSE(refresh(binary));
  EXPECT_FALSE(refresh(binary, true));
  // A line over 1 MiB is an error naming the file, whatever follows it.
  const QByteArray longLine =
      QByteArray(10 * 1024 * 1024, 'x') + "\r\n[outdoor_temperature]\r\n" + valueAt(10, "deg_C", "4.5") + "\r\n";
  for (const bool rss : {false, true}) {
    t.errors.reports.clear();
    const QString path = t.writeFile(QStringLiteral("long.dat"), longLine);
    EXPECT_FALSE(read(reading, path, rss));
    ASSERT_EQ(t.errors.reports.size(), 1u);
    EXPECT_EQ(t.errors.reports[0], "Current Data Read Error: \r\nLine 1 is longer than 1048576 bytes: " + path);
  }
  // The 4.5 behind the long line was not reached, and the binary bytes gave no value either.
  EXPECT_EQ(reading.temperatureOut, 0.0);
}

// --- RSS format -----------------------------------------------------------

QByteArray rssFile(const QByteArray& pubDate, const QByteArray& time, const QByteArray& wind) {
  // The title with the time stands before and after the pubDate line. The date line sets midnight,
  // so the second title is the one that gives the final time.
  return joinLines({
      "<?xml version=\"1.0\"?>",
      "<rss version=\"2.0\"><channel>",
      "<item>",
      "<title>Current weather for Hill at " + time + " EST</title>",
      "<pubDate>" + pubDate + "</pubDate>",
      "<description>",
      "Temperature:     12.3 &deg;C<br/>",
      "Dew point:     7.5 &deg;C<br/>",
      "Pressure:     1013.2 hPa<br/>",
      "Rain:    4.2 mm<br/>",
      "Wind:    " + wind + "<br/>",
      "Relative humidity:    65 %<br/>",
      "</description>",
      "<title>Current weather for Hill at " + time + " EST</title>",
      "</item></channel></rss>",
  });
}

// A file caught in the middle of a rewrite, or no station file at all, must
// not pass for a reading of zeros.
TEST_F(CurrentDataReader, FilesThatAreNoWholeStationFileAreNoReading) {
  QByteArray random;
  // A fixed seed gives the same bytes on every run. The unsigned product wraps at 32 bits by
  // definition.
  quint32 seed = 12345;
  for (int i = 0; i < 1024 * 1024; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    random.append(static_cast<char>(seed >> 24));
  }
  const QByteArray whole = fullSectionedFile();
  QByteArray rssWithoutDate = rssFile("Sun, 16 Jan 2005 10:30:00 +1100", "10:30am", "NNE at 15 km/h");
  // Just the opening tag is renamed. The closing tag that stays in the line does not make it a
  // date line.
  rssWithoutDate.replace("<pubDate>", "<updated>");
  const char* const cutShort = "The last line has no line end; the file is being rewritten: ";
  struct Case {
    const char* name;
    QByteArray content;
    bool rss;
    const char* reason;  // null: any reason
  };
  // The cuts leave a last line without its end: chopped(2) takes off the final CR and LF, and "-5"
  // could be the start of "-5.1". Such a line cannot be told from a finished one by its text, so
  // the missing line end decides.
  const Case cases[] = {
      {"cut after 400 bytes", whole.left(400), false, cutShort},
      {"last line without its end", whole.chopped(2), false, cutShort},
      {"a value line cut short", joinLines({"[dewpoint]"}) + valueAt(10, "deg_C", "-5"), false, cutShort},
      {"only [header]", "[header]\r\n", false, "None of the sections of a current-data file were found: "},
      {"1 MB of random bytes", random, false, nullptr},
      {"RSS without <pubDate>", rssWithoutDate, true, "The RSS file gave no date (no <pubDate> line): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.errors.reports.clear();
    Reading w;
    const QString path = t.writeFile(QStringLiteral("current.dat"), c.content);
    EXPECT_FALSE(read(w, path, c.rss));
    EXPECT_EQ(t.errors.reports.size(), 1u);
    // EXPECT does not stop the test, and the checks below would index an empty list if nothing had
    // been reported.
    if (t.errors.reports.size() != 1) continue;
    EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Current Data Read Error: \r\n")));
    EXPECT_TRUE(t.errors.reports[0].endsWith(path)) << t.errors.reports[0].toStdString();
    if (c.reason != nullptr) {
      EXPECT_EQ(t.errors.reports[0], "Current Data Read Error: \r\n" + QString::fromLatin1(c.reason) + path);
    }
    // Wrapped in a QByteArray so that the texts are compared; two plain char pointers would
    // compare as addresses.
    if (QByteArray(c.name) == "a value line cut short") {
      EXPECT_EQ(w.dewpoint, 0.0);  // the value of a line cut short is not taken
    }
  }
}

// The station rewrites the file in place: one caught after a whole line has
// whole lines but not every section, and is no reading either.
TEST_F(CurrentDataReader, AFileWithoutEverySectionNamesTheMissingOnes) {
  const QByteArray whole = fullSectionedFile();
  // Moves past n line ends and returns all before that point. n must not exceed the number of
  // lines, since indexOf would then give -1 and the search would begin again near the start.
  const auto firstLines = [&](int n) {
    qsizetype end = 0;
    for (int i = 0; i < n; ++i) end = whole.indexOf("\r\n", end) + 2;
    return whole.left(end);
  };
  QByteArray withoutOutdoor = whole;
  // Takes out the header together with its value line, so what is left is well formed and just one
  // section short. The text must match fullSectionedFile exactly, or nothing is replaced.
  withoutOutdoor.replace("[outdoor_temperature]\r\n" + valueAt(10, "deg_C", "-3.5\"") + "\r\n", "");
  struct Case {
    const char* name;
    QByteArray content;
    const char* missing;
  };
  const Case cases[] = {
      {"the first 10 lines", firstLines(10),
       "sections [weather_tendency], [indoor_temperature], [outdoor_temperature], [indoor_humidity], "
       "[outdoor_humidity], [dewpoint], [windchill], [wind_speed], [wind_direction], [rain_total], [rain_24h], "
       "[rain_1h], [pressure_relative], [storm_alarm]"},
      {"the first 38 lines", firstLines(38), "sections [rain_1h], [pressure_relative], [storm_alarm]"},
      {"all but the last section", firstLines(42), "section [storm_alarm]"},
      {"a section left out", withoutOutdoor, "section [outdoor_temperature]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = t.writeFile(QStringLiteral("current.dat"), c.content);
    Reading w;
    // Called directly to see the error kind, which a report does not show.
    const auto read = readCurrentData(path, CurrentDataFormat::Sectioned, w, t.clock);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.errorKind(), ErrorKind::InvalidInput);
    EXPECT_EQ(read.error(), "The file lacks the " + QString::fromLatin1(c.missing) + ": " + path);
  }
  // Through a source the failure is reported once, like any failed read.
  EXPECT_FALSE(refresh(firstLines(42)));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_EQ(t.errors.reports[0], "Current Data Read Error: \r\nThe file lacks the section [storm_alarm]: " +
                                     t.path(QStringLiteral("current.dat")));
}

TEST_F(CurrentDataReader, AnRssFileMayEndWithoutALineEnd) {
  // Noon is later than the file's 10:30, so the time is not moved back as one ahead of the clock
  // would be.
  t.clock.set(at(2005, 1, 16, 12, 0, 0));
  const QByteArray rss = rssFile("Sun, 16 Jan 2005 10:30:00 +1100", "10:30am", "NNE at 15 km/h");
  // The same cut of two bytes makes a sectioned file fail.
  EXPECT_TRUE(refresh(rss.chopped(2), true));
  EXPECT_EQ(reading.readDate, at(2005, 1, 16, 10, 30, 0));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(CurrentDataReader, RssFileFillsItsValues) {
  t.clock.set(at(2005, 1, 16, 12, 0, 0));
  ASSERT_TRUE(refresh(rssFile("Sun, 16 Jan 2005 10:30:00 +1100", "10:30am", "NNE at 15 km/h"), true));
  EXPECT_DOUBLE_EQ(reading.temperatureOut, 12.3);
  EXPECT_DOUBLE_EQ(reading.dewpoint, 7.5);
  EXPECT_DOUBLE_EQ(reading.barometer, 1013.2);
  EXPECT_DOUBLE_EQ(reading.rain24hr, 4.2);
  EXPECT_DOUBLE_EQ(reading.humidityOut, 65);
  EXPECT_EQ(reading.windDirection, QStringLiteral("NNE"));
  // Wind in km/h is turned into knots: 15 * 0.5399568 = 8.099352.
  EXPECT_NEAR(reading.windSpeed, 8.099352, 1e-9);
  // The first title line comes before the pubDate and adds its minutes to
  // whatever ReadDate held; the pubDate line then resets it to midnight.
  EXPECT_EQ(reading.readDate, at(2005, 1, 16, 10, 30, 0));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(CurrentDataReader, RssWindCases) {
  struct Case {
    const char* wind;
    const char* direction;
    double speed;
  };
  // The text before " at " is the direction, quotes included, and the number after it is the
  // speed. km/h is converted, while kts and a bare number are taken as they are. Without " at "
  // the whole text is the direction and the speed is not set.
  for (const Case c : {Case{"NNE at 15 km/h", "NNE", 15 * 0.5399568}, Case{"NNE at 15 kts", "NNE", 15},
                       Case{"\"SW\" at 3", "\"SW\"", 3}, Case{"calm", "calm", 99}, Case{"", "", 99},
                       // Only blanks are trimmed: tabs are part of the text.
                       Case{" \tNNE\t at 15 kts ", "\tNNE\t", 15}, Case{"\tcalm\t ", "\tcalm\t", 99}}) {
    SCOPED_TRACE(c.wind);
    // 99 marks a speed the read did not touch, and is set anew because the Reading is shared by
    // all passes.
    reading.windSpeed = 99;
    // The result is not checked: the file has neither a date nor a title time, and the wind values
    // are stored all the same.
    refresh(joinLines({QByteArray("<br/>Wind:    ") + c.wind}), true);
    EXPECT_EQ(reading.windDirection, QString::fromUtf8(c.direction));
    EXPECT_NEAR(reading.windSpeed, c.speed, 1e-9);
  }
}

TEST_F(CurrentDataReader, RssTimeAheadOfNowMovesBack) {
  struct Case {
    DateTime now;
    DateTime expected;
  };
  // The distance is counted between minutes with the seconds dropped, so 10:29:59 is one minute
  // before 10:30 and 10:30:59 is none. A time 1 to 59 minutes ahead goes back one hour; at 60
  // minutes it goes back a whole day and keeps its hour.
  const Case cases[] = {
      {at(2005, 1, 16, 10, 30, 59), at(2005, 1, 16, 10, 30)},  // not ahead
      {at(2005, 1, 16, 10, 29, 59), at(2005, 1, 16, 9, 30)},   // 1 whole minute ahead
      {at(2005, 1, 16, 9, 31, 0), at(2005, 1, 16, 9, 30)},     // 59 minutes ahead
      {at(2005, 1, 16, 9, 30, 0), at(2005, 1, 15, 10, 30)},    // 60 minutes ahead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(formatDateTime(c.now, u"HH:nn:ss").toStdString());
    // Must come before the read, which compares the file's time with this clock.
    t.clock.set(c.now);
    ASSERT_TRUE(refresh(
        joinLines({"<pubDate>Sun, 16 Jan 2005</pubDate>", "<title>Current weather for Hill at 10:30am EST</title>"}),
        true));
    EXPECT_EQ(reading.readDate, c.expected);
  }
}

TEST_F(CurrentDataReader, RssTitleTimeCountsWholeMinutesAndLosesOnlyBlanks) {
  struct Case {
    const char* title;  // what stands before "T</title>"
    std::optional<DateTime> expected;
  };
  // Seconds are dropped and not rounded, so 1:30:59 stays 1:30. Blanks around the time are
  // skipped, but a tab before it leaves no time to be found.
  const Case cases[] = {
      {"Hill at 10:30am ES", at(2005, 1, 16, 10, 30)},
      {"Hill at 1:30:45 ES", at(2005, 1, 16, 1, 30)},
      {"Hill at 1:30:59 ES", at(2005, 1, 16, 1, 30)},
      {"Hill at  1:30  ES", at(2005, 1, 16, 1, 30)},
      {"Hill:  \t1:30 ES", std::nullopt},  // a tab is no blank
  };
  t.clock.set(at(2005, 1, 16, 12, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const bool gotTime = refresh(joinLines({"<pubDate>Sun, 16 Jan 2005</pubDate>",
                                            QByteArray("<title>Current weather for ") + c.title + "T</title>"}),
                                 true);
    EXPECT_EQ(gotTime, c.expected.has_value());
    // Without a title time the date stays at the midnight that the pubDate line set, although the
    // read returned false.
    EXPECT_EQ(reading.readDate, c.expected.value_or(at(2005, 1, 16)));
  }
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(CurrentDataReader, RssWithoutTitleTimeStoresValuesButReturnsFalse) {
  // The first title has no time and the second has letters in its place. With no time found the
  // missing pubDate is not reported either; the result is just false, and the temperature stays
  // stored.
  EXPECT_FALSE(refresh(joinLines({"Temperature:     12.3", "<title>Current weather for Hill</title>",
                                  "<title>Current weather for Hill at xx:yyam EST</title>"}),
                       true));
  EXPECT_DOUBLE_EQ(reading.temperatureOut, 12.3);
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(CurrentDataReader, RssPubDateThatIsNoDateGivesToday) {
  // The afternoon hour shows that the date falls back to today at midnight and not to the current
  // moment. The result is false because no title line gives a time.
  t.clock.set(at(2026, 12, 18, 15, 45, 0));
  EXPECT_FALSE(refresh(joinLines({"<pubDate>Sun, 99 Foo 2005</pubDate>"}), true));
  EXPECT_EQ(reading.readDate, at(2026, 12, 18));
}

TEST_F(CurrentDataReader, RssTitleWithTimeTooCloseToTheLineStartIsAnError) {
  // "T</title>" at column 2 puts the time's start before the line.
  EXPECT_FALSE(refresh(joinLines({"xT</title><title>Current weather for Hill"}), true));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  // The heading alone is checked here; FailuresNameTheFileAndTheSection compares the whole text
  // for the same content.
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Current Data Read Error: \r\n")));
}

}  // namespace
}  // namespace nephelon

// The summary commands as a user meets them: the built program over a
// database and settings made here, what it prints, its pictures and exit
// statuses.

#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlText.h"
#include "support/RunProgram.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QDate>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <ostream>

// Runs the built program's summary and records commands on readings stored by each test, and
// compares the printed text in full where it can. SetUp makes the database, the settings and two
// sources; a test then stores its readings through separate connections and starts the program,
// which sees them in the database the settings name. This printer makes GoogleTest show a QString
// as quoted text when a comparison fails; it stands outside the namespaces because GoogleTest
// finds it by the namespace of QString.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace nephelon {
namespace {

using testing::ProgramRun;
using testing::TestEnv;

// Garden is source 0 and is tied to the database, so the readings stored here belong to it. Roof
// is added without a database and serves the case of a source that has none.
class SummaryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    db = testDatabaseName(t, QStringLiteral("weather.db"));
    ASSERT_TRUE(createDatabase(db).ok());
    // Min1 and Max1 are the limits that the maxmin output repeats as "left axis: -10 to 40".
    config = t.writeFile(QStringLiteral("nephelon.conf"),
                         "[Data]\nDatabase=" + db.toUtf8() + "\n[Trace]\nMin1=-10\nMax1=40\n");
    ASSERT_EQ(run({"source", "add", "--name", "Garden", "--file", "/nonexistent/currdat.lst", "--database", db,
                   "--data-id", "0"})
                  .exitCode,
              0);
    ASSERT_EQ(run({"source", "add", "--name", "Roof", "--file", "/nonexistent/currdat.lst"}).exitCode, 0);
  }

  ProgramRun run(QStringList args) const {
    args << QStringLiteral("--config") << config;
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }

  // A reading of source 0: wind, outdoor temperature and rain counter; an
  // invalid QVariant is NULL.
  void reading(const QDateTime& when, const QVariant& speed, const QVariant& direction, const QVariant& temperature,
               const QVariant& rain) const {
    auto d = Database::open(db);
    ASSERT_TRUE(d.ok());
    const DateTime w = DateTime::fromQDateTime(when);
    // A string is stored as quoted text and anything else valid as a number, so a test can put a
    // word into a number column.
    const auto number = [](const QVariant& v) {
      if (!v.isValid()) return QStringLiteral("NULL");
      return v.typeId() == QMetaType::QString ? sqlText(v.toString()) : sqlNumber(v.toDouble());
    };
    const QString sql =
        QStringLiteral(
            "INSERT INTO History (WindSpeed, WindDir, OutTemperature, RainTotal, TimeText, DateText,"
            " DateRead, SourceID) VALUES (%1, %2, %3, %4, %5, %6, %7, 0)")
            .arg(number(speed), direction.isValid() ? sqlText(direction.toString()) : QStringLiteral("NULL"),
                 number(temperature), number(rain), sqlTimeText(w), sqlDateText(w), sqlDateTimeLiteral(w));
    ASSERT_TRUE(d.value().execute(sql).ok()) << sql.toStdString();
  }

  // The hour and minute default to 0, so a bare date means midnight.
  static QDateTime at(int y, int m, int d, int h = 0, int n = 0) { return QDateTime(QDate(y, m, d), QTime(h, n)); }

  TestEnv t;
  QString db;
  QString config;
};

TEST_F(SummaryCommands, WindPrintsTheRoseThenTheMaximum) {
  // The later of the two equal maxima is stored before the 11:00 reading, and the expected time is
  // still 10:00: the first time of a tie is the one shown.
  reading(at(2004, 3, 5, 10), 12, QStringLiteral("SW"), 0, 0);
  reading(at(2004, 3, 5, 14), 12, QStringLiteral("SW"), 0, 0);
  reading(at(2004, 3, 5, 11), 5, QStringLiteral("W"), 0, 0);
  const QString png = t.path(QStringLiteral("rose.png"));
  const ProgramRun r = run({"summary", "wind", "--source", "Garden", "--date", "05/03/2004", "--out", png});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The rose adds up the speeds per direction, SW 12 + 12 = 24 and W 5, and lists all 16 points
  // counter-clockwise from N, with 0 for those without wind.
  EXPECT_EQ(r.out, QStringLiteral("N\t0\nNNW\t0\nNW\t0\nWNW\t0\nW\t5\nWSW\t0\nSW\t24\nSSW\t0\nS\t0\nSSE\t0\nSE\t0\n"
                                  "ESE\t0\nE\t0\nENE\t0\nNE\t0\nNNE\t0\nMax: 12\nMax Time: 10:00\nDir: SW\n"));
  // The PNG header's size: width and height, big-endian, after "IHDR".
  QFile file(png);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // A PNG starts with an 8-byte signature, then a 4-byte length and the chunk name at 12. The
  // width follows at 16 and the height at 20, so 24 bytes are enough.
  const QByteArray head = file.read(24);
  ASSERT_EQ(head.size(), 24);
  EXPECT_EQ(head.mid(12, 4), "IHDR");
  EXPECT_EQ(qFromBigEndian<quint32>(head.constData() + 16), 613u);
  EXPECT_EQ(qFromBigEndian<quint32>(head.constData() + 20), 467u);
}

TEST_F(SummaryCommands, MaxMinPrintsDaysThenTheAxis) {
  reading(at(2004, 3, 1, 3), 0, QString(), -1.5, 0);
  reading(at(2004, 3, 1, 15), 0, QString(), 12, 0);
  reading(at(2004, 3, 2, 9), 0, QString(), 7, 0);
  const QString gif = t.path(QStringLiteral("maxmin.gif"));
  // The source is given by its number, the type by its name in lower case and the To date without
  // leading zeros; all three forms must be accepted.
  const ProgramRun r = run({"summary", "maxmin", "--source", "0", "--type", "temperature out", "--from", "01/03/2004",
                            "--to", "2/3/2004", "--out", gif});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Each line holds the day's lowest and highest value. 2 March has one reading, so 7 stands in
  // both columns.
  EXPECT_EQ(r.out, QStringLiteral("01.03.2004\t-1.5\t12\n02.03.2004\t7\t7\nleft axis: -10 to 40, Celcius\n"));
  QFile file(gif);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The two GIF signatures, GIF87a and GIF89a, share these first four characters.
  EXPECT_TRUE(file.read(6).startsWith("GIF8"));
}

// Without dates: To is today and From one month before it.
TEST_F(SummaryCommands, MaxMinRangeDefaultsToTheMonthToToday) {
  const QDate today = QDate::currentDate();
  // A month has 28 to 31 days, so 40 days back is always outside the default range and 20 days
  // back always inside it, whatever the date of the run.
  reading(QDateTime(today.addDays(-40), QTime(12, 0)), 0, QString(), 1, 0);
  reading(QDateTime(today.addDays(-20), QTime(12, 0)), 0, QString(), 2, 0);
  reading(QDateTime(today, QTime(0, 0)), 0, QString(), 3, 0);
  const ProgramRun r = run({"summary", "maxmin", "--source", "Garden", "--type", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
  // Two days and the axis line; a fourth line would mean that the reading of 40 days ago was let
  // in.
  ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
  EXPECT_EQ(lines[0], today.addDays(-20).toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("\t2\t2"));
}

TEST_F(SummaryCommands, RainPrintsTheTitleThenTheBars) {
  // This reading lies before the month but is needed as the starting count for 1 March.
  reading(at(2004, 2, 29, 9), 0, QString(), 0, 10);
  reading(at(2004, 3, 1, 9), 0, QString(), 0, 10.3);
  reading(at(2004, 3, 2, 9), 0, QString(), 0, 10.3);
  reading(at(2004, 3, 3, 9), 0, QString(), 0, 12.7);
  const ProgramRun r = run({"summary", "rain", "--source", "Garden", "--month", "03/2004"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Each bar is the counter's rise since the 09:00 before: 10.3 - 10 = 0.3, then 0, then 12.7 -
  // 10.3 = 2.4, together 2.7. A measured day without rain keeps its line with 0, while days
  // without readings have none.
  EXPECT_EQ(r.out, QStringLiteral("Rainfall for March 2004.    Total is 2.7mm\n01\t0.3\n02\t0\n03\t2.4\n"));
}

TEST_F(SummaryCommands, RecordsPrintEachRecordOfThePeriodAtItsFirstTime) {
  reading(at(2004, 2, 29, 9), 1, QString(), 30, 10);  // before the month: its 09:00 opens 1 March's rain day
  reading(at(2004, 3, 1, 9), 4, QString(), -2, 10.3);
  reading(at(2004, 3, 1, 15, 20), 2, QString(), 8, 11);
  reading(at(2004, 3, 2, 9), 0, QString(), 8, 12.7);  // a tie for the highest, later
  const ProgramRun r = run({"records", "--source", "Garden", "--month", "03/2004"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The 30 degrees of 29 February stay out, so 8 is the highest and its first time wins. The daily
  // minima are -2 and 8, the daily maxima 8 and 8, where the tie goes to 1 March. Rain is 0.3 and
  // 2.4, which makes two wet days and a total of 2.7. A record with no values to draw on prints a
  // dash for both value and time.
  EXPECT_EQ(r.out, QStringLiteral("Highest Temperature Out\t8\t2004-03-01 15:20\n"
                                  "Lowest Temperature Out\t-2\t2004-03-01 09:00\n"
                                  "Highest daily minimum Temperature Out\t8\t2004-03-02\n"
                                  "Lowest daily maximum Temperature Out\t8\t2004-03-01\n"
                                  "Highest Barometer\t-\t-\n"
                                  "Lowest Barometer\t-\t-\n"
                                  "Highest Humidity Out\t-\t-\n"
                                  "Lowest Humidity Out\t-\t-\n"
                                  "Highest Windspeed\t4\t2004-03-01 09:00\n"
                                  "Lowest Windchill\t-\t-\n"
                                  "Highest Dewpoint\t-\t-\n"
                                  "Most rain in a day\t2.4\t2004-03-02\n"
                                  "Most rain in an hour\t-\t-\n"
                                  "Total rain\t2.7\t2004-03-01 to 2004-03-02\n"
                                  "Longest dry spell\t-\t-\n"
                                  "Longest wet spell\t2\t2004-03-01 to 2004-03-02\n"));
  const ProgramRun year = run({"records", "--source", "Garden", "--year", "2004"});
  ASSERT_EQ(year.exitCode, 0) << year.err.toStdString();
  // The whole year takes in 29 February, whose 30 degrees now lead.
  EXPECT_TRUE(year.out.startsWith(u"Highest Temperature Out\t30\t2004-02-29 09:00\n"_qs)) << year.out.toStdString();
  // A year and a month together are refused as a usage error, as is an unknown --units value.
  EXPECT_EQ(run({"records", "--source", "Garden", "--year", "2004", "--month", "03/2004"}).exitCode, 2);
  EXPECT_EQ(run({"records", "--source", "Garden", "--units", "metric"}).exitCode, 2);

  // In the settings' units: a plain number still, the days as days.
  QFile settings(config);
  // Appending keeps the database line and the trace limits already in the file.
  ASSERT_TRUE(settings.open(QIODevice::Append));
  settings.write("[Units]\nTemperature=F\nRain=in\n");
  // Closing writes out the buffered text; the program started next must find the new section on
  // disk.
  settings.close();
  const ProgramRun shown = run({"records", "--source", "Garden", "--month", "03/2004", "--units", "settings"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
  const QStringList lines = shown.out.split(u'\n');
  // Sixteen records and the empty piece after the final line feed.
  ASSERT_EQ(lines.size(), 17) << shown.out.toStdString();
  // 8 °C is 8 * 1.8 + 32 = 46.4 °F, and below, 2.4 mm / 25.4 rounds to 0.09 in. The wet spell
  // counts days, so its 2 is not converted.
  EXPECT_EQ(lines[0], u"Highest Temperature Out\t46.4\t2004-03-01 15:20"_qs);
  EXPECT_EQ(lines[11], u"Most rain in a day\t0.09\t2004-03-02"_qs);
  EXPECT_EQ(lines[15], u"Longest wet spell\t2\t2004-03-01 to 2004-03-02"_qs);
}

// A NULL is a reading missing: left out, never an error.
TEST_F(SummaryCommands, MissingValuesAreLeftOutOfTheSummaries) {
  reading(at(2004, 3, 5, 10), 5, QStringLiteral("W"), QVariant(), QVariant());
  reading(at(2004, 3, 5, 11), 12, QVariant(), QVariant(), QVariant());  // the fastest, without a direction
  reading(at(2004, 3, 5, 12), QVariant(), QStringLiteral("SW"), QVariant(), QVariant());
  const ProgramRun wind = run({"summary", "wind", "--source", "Garden", "--date", "05/03/2004"});
  ASSERT_EQ(wind.exitCode, 0) << wind.err.toStdString();
  // The 12 without a direction still sets the maximum, with an empty Dir, but adds to no point of
  // the rose. The SW reading without a speed leaves SW at 0.
  EXPECT_EQ(wind.out, QStringLiteral("N\t0\nNNW\t0\nNW\t0\nWNW\t0\nW\t5\nWSW\t0\nSW\t0\nSSW\t0\nS\t0\nSSE\t0\nSE\t0\n"
                                     "ESE\t0\nE\t0\nENE\t0\nNE\t0\nNNE\t0\nMax: 12\nMax Time: 11:00\nDir: \n"));

  reading(at(2004, 2, 29, 9), QVariant(), QVariant(), QVariant(), 10);
  // 1 March has no count, so it gets no line.
  reading(at(2004, 3, 1, 9), QVariant(), QVariant(), QVariant(), QVariant());
  reading(at(2004, 3, 2, 9), QVariant(), QVariant(), QVariant(), 10.3);
  reading(at(2004, 3, 3, 9), QVariant(), QVariant(), QVariant(), 12.7);
  const ProgramRun rain = run({"summary", "rain", "--source", "Garden", "--month", "03/2004"});
  ASSERT_EQ(rain.exitCode, 0) << rain.err.toStdString();
  // The rise is taken from the last count there is: 2 March gets 10.3 - 10 = 0.3, measured from 29
  // February across the gap, and the total is still 2.7.
  EXPECT_EQ(rain.out, QStringLiteral("Rainfall for March 2004.    Total is 2.7mm\n02\t0.3\n03\t2.4\n"));

  // A day of NULLs has no line; a text among numbers (the server's number
  // columns refuse one) sorts above them and leaves that day's max out.
  const bool text = !testing::testOnPostgres();
  reading(at(2004, 4, 1, 3), QVariant(), QVariant(), -1.5, QVariant());
  reading(at(2004, 4, 1, 15), QVariant(), QVariant(), QVariant(), QVariant());
  reading(at(2004, 4, 2, 9), QVariant(), QVariant(), QVariant(), QVariant());
  reading(at(2004, 4, 3, 9), QVariant(), QVariant(), 7, QVariant());
  if (text) reading(at(2004, 4, 3, 10), QVariant(), QVariant(), QStringLiteral("warm"), QVariant());
  const ProgramRun maxmin =
      run({"summary", "maxmin", "--source", "Garden", "--type", "1", "--from", "01/04/2004", "--to", "03/04/2004"});
  ASSERT_EQ(maxmin.exitCode, 0) << maxmin.err.toStdString();
  // The NULL beside -1.5 on 1 April changes nothing, and 2 April has no line. On 3 April the word
  // "warm" sorts highest and leaves the maximum blank; where it could not be stored, 7 is both
  // lowest and highest.
  EXPECT_EQ(maxmin.out, QStringLiteral("01.04.2004\t-1.5\t-1.5\n03.04.2004\t7\t%1\nleft axis: -10 to 40, Celcius\n")
                            .arg(text ? QString() : QStringLiteral("7")));
}

// As source add compares names: letter case aside, an exact match first.
TEST_F(SummaryCommands, SourceNamesMatchWithoutRegardToCaseAnExactOneFirst) {
  reading(at(2004, 3, 1, 9), 0, QString(), 0, 10);
  reading(at(2004, 3, 2, 9), 0, QString(), 0, 10.3);
  const ProgramRun exact = run({"summary", "rain", "--source", "Garden", "--month", "03/2004"});
  ASSERT_EQ(exact.exitCode, 0) << exact.err.toStdString();
  // A fatal check, because this output is the yardstick for the other spelling below.
  ASSERT_TRUE(exact.out.startsWith(QStringLiteral("Rainfall for March 2004."))) << exact.out.toStdString();
  const ProgramRun folded = run({"summary", "rain", "--source", "gARDEN", "--month", "03/2004"});
  EXPECT_EQ(folded.exitCode, 0) << folded.err.toStdString();
  EXPECT_EQ(folded.out, exact.out);

  // A source named exactly so, with no weather database of its own, wins
  // over "Garden".
  auto d = Database::open(db);
  ASSERT_TRUE(d.ok());
  // The row is inserted directly because source add refuses a name that differs from an existing
  // one only in letter case.
  ASSERT_TRUE(d.value()
                  .execute(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName,"
                                          " DataID, LogMultiple) VALUES (2, 'GARDEN', 0, '/nonexistent/currdat.lst',"
                                          " 2, 1)"))
                  .ok());
  const ProgramRun other = run({"summary", "rain", "--source", "GARDEN", "--month", "03/2004"});
  EXPECT_EQ(other.exitCode, 1);
  // Garden has a database, so this error can only come from the source named GARDEN, which shows
  // that the exact match was chosen.
  EXPECT_TRUE(other.err.contains(QStringLiteral("has no weather database"))) << other.err.toStdString();
}

TEST_F(SummaryCommands, UsageErrorsAndFailures) {
  struct Case {
    QStringList args;
    int exitCode;
    const char* inError;
  };
  QFile::remove(t.path(QStringLiteral("nothing.db")));
  // Status 2 marks arguments that are refused as such, including a From equal to To, since To must
  // be at least a day later. Status 1 marks a source that is unknown or has no weather database.
  const std::vector<Case> cases{
      {{"summary", "wind", "--date", "05/03/2004"}, 2, "--source is needed"},
      {{"summary", "wind", "--source", "Garden", "--date", "2004-03-05"}, 2, "dd/mm/yyyy"},
      {{"summary", "wind", "--source", "Garden", "--out", "rose.bmp"}, 2, ".gif, .png or .pdf"},
      {{"summary", "maxmin", "--source", "Garden", "--type", "Sunshine"}, 2, "--type"},
      {{"summary", "maxmin", "--source", "Garden", "--type", "1", "--from", "02/03/2004", "--to", "02/03/2004"},
       2,
       "one day after"},
      {{"summary", "rain", "--source", "Garden", "--month", "13/2004"}, 2, "mm/yyyy"},
      {{"summary", "rain", "--source", "Cellar"}, 1, "no source named or numbered \"Cellar\""},
      {{"summary", "wind", "--source", "Roof"}, 1, "has no weather database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.inError))) << r.err.toStdString();
  }
  // With the database gone, the same kind of well-formed command must fail with status 1.
  ASSERT_TRUE(testing::removeTestDatabase(db));
  const ProgramRun r = run({"summary", "maxmin", "--source", "Garden", "--type", "1"});
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
}  // namespace nephelon

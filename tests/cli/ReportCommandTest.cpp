// The climate report commands as a user meets them: the built program over
// a database and settings made here, the report it prints or writes with
// the settings' degree day bases, and its errors and exit statuses.

#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlText.h"
#include "support/RunProgram.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::ProgramRun;
using testing::TestEnv;

// Runs the built program's report month and report year commands on a small database and checks
// the text, the written files and the exit statuses. SetUp creates the database, writes the
// settings that name it, adds the source Garden and stores three readings; the order matters,
// because source add needs both the database and the settings. The tests then start the program
// through run, which appends the settings file to the arguments, and compare single report lines
// with their column padding removed.
class ReportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    db = testDatabaseName(t, QStringLiteral("weather.db"));
    ASSERT_TRUE(createDatabase(db).ok());
    // The two bases lie on either side of 1 March's mean of 9 °C, so that day has both heating and
    // cooling degrees.
    config = t.writeFile(QStringLiteral("nephelon.conf"),
                         "[Data]\nDatabase=" + db.toUtf8() + "\n[Reports]\nHeatBase=20\nCoolBase=5\n");
    ASSERT_EQ(run({"source", "add", "--name", "Garden", "--file", "/nonexistent/currdat.lst", "--database", db,
                   "--data-id", "0"})
                  .exitCode,
              0);
    // 29 February's 09:00 opens 1 March's rain day.
    reading(QDateTime(QDate(2004, 2, 29), QTime(9, 0)), QVariant(), QString(), 10);
    // The rain counter rises from 10 to 10.3 by 09:00 on 1 March, which gives that day 0.3. The
    // step to 11 at 15:20 falls after 09:00 and is not part of it.
    reading(QDateTime(QDate(2004, 3, 1), QTime(9, 0)), 4, 6, 10.3);
    reading(QDateTime(QDate(2004, 3, 1), QTime(15, 20)), 2, 12, 11);
  }

  ProgramRun run(QStringList args) const {
    args << QStringLiteral("--config") << config;
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }

  // A reading of source 0 from the south-west; an invalid QVariant is NULL.
  void reading(const QDateTime& when, const QVariant& speed, const QVariant& temperature, double rain) const {
    auto d = Database::open(db);
    ASSERT_TRUE(d.ok());
    const DateTime w = DateTime::fromQDateTime(when);
    const auto number = [](const QVariant& v) { return v.isValid() ? sqlNumber(v.toDouble()) : u"NULL"_qs; };
    // The arg call with several strings fills the places in one pass, so a percent sign inside a
    // value is not taken for another place.
    const QString sql = QStringLiteral(
                            "INSERT INTO History (WindSpeed, WindDir, OutTemperature, RainTotal, TimeText, DateText,"
                            " DateRead, SourceID) VALUES (%1, 'SW', %2, %3, %4, %5, %6, 0)")
                            .arg(number(speed), number(temperature), sqlNumber(rain), sqlTimeText(w), sqlDateText(w),
                                 sqlDateTimeLiteral(w));
    ASSERT_TRUE(d.value().execute(sql).ok()) << sql.toStdString();
  }

  // A file that cannot be opened reads as empty text, so the comparison that follows fails instead
  // of stopping the test.
  [[nodiscard]] QString fileText(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  // Reduces each run of spaces to one, so the expected lines do not depend on the column widths.
  static QString fields(const QString& line) { return line.split(u' ', Qt::SkipEmptyParts).join(u' '); }

  TestEnv t;
  QString db;
  QString config;
};

TEST_F(ReportCommand, TheReportsArePrintedOrWrittenWithTheSettingsBases) {
  const ProgramRun printed = run({"report", "month", "--source", "Garden", "--month", "03/2004"});
  ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
  const QStringList lines = printed.out.split(u'\n');
  // Five lines come before the first day, then 31 days and two closing lines; the last 1 is the
  // empty piece split leaves after the final line feed. Day 1 is therefore at index 5.
  ASSERT_EQ(lines.size(), 4 + 1 + 31 + 2 + 1) << printed.out.toStdString();
  EXPECT_EQ(lines[0], u"Climate report: Garden"_qs);
  EXPECT_TRUE(lines[2].endsWith(u"heating below 20.0 °C, cooling above 5.0 °C"_qs));
  // Traced from the two readings of 1 March: mean (6 + 12) / 2 = 9, heating 20 - 9 = 11, cooling 9
  // - 5 = 4, rain 10.3 - 10 = 0.3, mean wind (4 + 2) / 2 = 3 and strongest wind 4 at 09:00.
  EXPECT_EQ(fields(lines[5]), u"1 9.0 12.0 15:20 6.0 09:00 11.0 4.0 0.3 3.0 4.0 09:00 SW"_qs);

  const QString out = t.path(QStringLiteral("march.txt"));
  const ProgramRun written = run({"report", "month", "--source", "Garden", "--month", "3/2004", "--out", out});
  ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
  EXPECT_TRUE(written.out.isEmpty());
  // With --out the same text goes to the file and stdout stays empty. The month is given without
  // its leading zero this time.
  EXPECT_EQ(fileText(out), printed.out);

  const QString year = t.path(QStringLiteral("2004.txt"));
  const ProgramRun yearly = run({"report", "year", "--source", "Garden", "--year", "2004", "--out", year});
  ASSERT_EQ(yearly.exitCode, 0) << yearly.err.toStdString();
  const QStringList yearLines = fileText(year).split(u'\n');
  ASSERT_EQ(yearLines.size(), 4 + 1 + 12 + 2 + 1);
  // March is the third of the twelve month lines, index 5 + 2. Only its first day has readings, so
  // the month's means equal that day's values and its extremes name day 1.
  EXPECT_EQ(fields(yearLines[7]), u"Mar 9.0 12.0 6.0 12.0 1 6.0 1 11.0 4.0 0.3 0.3 1 3.0 4.0 1 SW"_qs);
}

TEST_F(ReportCommand, ADatabaseMadeBeforeTheSummaryGetsItFirst) {
  {
    // The block closes this connection before the program opens the database.
    auto d = Database::open(db);
    ASSERT_TRUE(d.ok());
    ASSERT_TRUE(d.value().executeNative(QStringLiteral("DROP TABLE HistoryDays")).ok());
  }
  const ProgramRun r = run({"report", "month", "--source", "Garden", "--month", "03/2004"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The two days are 29 February and 1 March. Progress goes to stderr, which keeps the report on
  // stdout unmixed.
  EXPECT_TRUE(r.err.contains(u"Building the daily summary of History: 100% of 2 days"_qs)) << r.err.toStdString();
  EXPECT_EQ(fields(r.out.split(u'\n').value(5)), u"1 9.0 12.0 15:20 6.0 09:00 11.0 4.0 0.3 3.0 4.0 09:00 SW"_qs);
}

TEST_F(ReportCommand, ErrorsAreSaidWithTheirExitStatus) {
  const QString folderless = t.path(QStringLiteral("no/such/folder/report.txt"));
  struct Case {
    QStringList args;
    int exitCode;
    const char* said;
  };
  // Status 2 stands for arguments that are missing or malformed, status 1 for well-formed ones the
  // program could not carry out, such as an unknown source or a folder that does not exist.
  const Case cases[] = {
      {{"report", "month", "--month", "03/2004"}, 2, "nephelon report month: --source is needed"},
      {{"report", "month", "--source", "Garden"}, 2, "nephelon report month: --month needs a month as mm/yyyy"},
      {{"report", "month", "--source", "Garden", "--month", "13/2004"}, 2, "--month needs a month as mm/yyyy"},
      {{"report", "year", "--source", "Garden", "--year", "04"},
       2,
       "nephelon report year: --year needs a year as yyyy"},
      {{"report", "year", "--source", "Garden"}, 2, "--year needs a year as yyyy"},
      {{"report", "month", "--source", "Shed", "--month", "03/2004"},
       1,
       "nephelon report month: no source named or numbered \"Shed\""},
      {{"report", "year", "--source", "Garden", "--year", "2004", "--out", folderless},
       1,
       "nephelon report year: could not write the report: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
  EXPECT_FALSE(QFile::exists(folderless));

  // Settings that did not load leave the bases unknown: no report.
  t.writeFile(QStringLiteral("nephelon.conf"), "[Data]\nDatabase=" + db.toUtf8() + "\n[Reports]\nHeatBase=warm\n");
  // The settings file was rewritten under the same path, so run picks up the bad value without
  // further change.
  const ProgramRun unknown = run({"report", "month", "--source", "Garden", "--month", "03/2004"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_TRUE(unknown.err.contains(u"Type mismatch: HeatBase=warm in [Reports]"_qs)) << unknown.err.toStdString();
  EXPECT_TRUE(unknown.out.isEmpty()) << unknown.out.toStdString();
}

}  // namespace
}  // namespace nephelon

// The climate reports from the daily summary, against a hand-computed
// stretch of 2004: a tie of compass points, a high reached twice, a day of
// two DateTexts, a counter reset, a day with one reading, a day without a
// rain day's start, a gap, the rain of 1 March from 29 February's counter,
// another source's reading, and months without readings.

#include "graph/ClimateReport.h"

#include "db/DbFixture.h"
#include "db/HistoryDays.h"

#include <gtest/gtest.h>

namespace nephelon::testing {
namespace {

class ClimateReportTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // Temperature, wind speed, direction, rain counter, DateRead, DateText, source.
    const char* const rows[] = {
        "40, NULL, NULL, 5.0, '2004-02-29 10:00:00', '29.02.2004', 1",   // opens 1 March's rain day
        "4, 3, 'NNE', 6.0, '2004-03-01 08:00:00', '01.03.2004', 1",      // before 09:00: no start
        "6, 8, 'NNW', 6.2, '2004-03-01 09:10:00', '01.03.2004', 1",      // the start: 1.2 since the 29th
        "14, 5, 'NNE', 7.0, '2004-03-01 14:20:00', '01.03.2004', 1",     // NNE 8 ties NNW 8
        "99, 50, 'N', 900, '2004-03-01 12:00:00', '01.03.2004', 2",      // another source
        "20, 0, 'S', 7.0, '2004-03-02 05:40:00', '02.03.2004', 1",       // no speed for the rose
        "24, 8, 'S', 11.4, '2004-03-02 09:00:00', '02.03.2004', 1",      // 5.2 of rain
        "24, 8, 'ssw', 12, '2004-03-02 15:00:00', '01.03.2004', 1",      // both highs again; no compass point
        "-3, 2, 'W', 0.4, '2004-03-03 10:00:00', '03.03.2004', 1",       // the day's one reading; a reset
        "1.5, NULL, NULL, 3.0, '2004-03-04 09:30:00', '04.03.2004', 1",  // 2.6 of rain, no wind
        "10, 4, 'E', 3.0, '2004-03-10 08:00:00', '10.03.2004', 1",       // after a gap, no start
        "12.5, 4, 'E', 4.0, '2004-03-11 12:00:00', '11.03.2004', 1",     // 1.0 since the 4th
        "-20, NULL, NULL, 50, '2004-04-01 09:00:00', '01.04.2004', 1",   // 46 since 11 March
    };
    for (const char* row : rows) {
      exec(QStringLiteral("INSERT INTO History (OutTemperature, WindSpeed, WindDir, RainTotal, DateRead, DateText,"
                          " SourceID) VALUES (") +
           QString::fromLatin1(row) + u')');
    }
    ASSERT_TRUE(rebuildEveryStaleDay(open()).ok());
  }

  // The report's lines; the fields of those from the header on, one blank between them.
  static QStringList lines(const Result<QString>& report) {
    EXPECT_TRUE(report.ok()) << report.error().toStdString();
    if (!report) return {};
    EXPECT_TRUE(report.value().endsWith(u'\n'));
    QStringList out = report.value().split(u'\n');
    out.removeLast();
    return out;
  }
  static QString fields(const QString& line) { return line.split(u' ', Qt::SkipEmptyParts).join(u' '); }
};

// Every line from the header on has the header's width: the columns line up.
void expectAligned(const QStringList& lines, qsizetype header) {
  for (qsizetype i = header; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].size(), lines[header].size()) << lines[i].toStdString();
}

TEST_F(ClimateReportTest, AMonthHasADayPerLineThenItsOwn) {
  const QStringList report = lines(monthReport(open(), 1, u"Back garden"_qs, 2004, 3, {}));
  ASSERT_EQ(report.size(), 4 + 1 + 31 + 2);
  EXPECT_EQ(report[0], u"Climate report: Back garden"_qs);
  EXPECT_EQ(report[1], u"March 2004"_qs);
  EXPECT_EQ(report[2],
            u"Temperature °C, rain mm, wind kn; rain days end at 09:00; degree days: heating below "
            "18.3 °C, cooling above 18.3 °C"_qs);
  EXPECT_EQ(report[3], QString());
  EXPECT_EQ(fields(report[4]), u"DAY MEAN HIGH TIME LOW TIME HEAT COOL RAIN AVGWIND HIGHWIND TIME DOMDIR"_qs);
  const std::pair<int, const char*> days[] = {
      {1, "1 8.0 14.0 14:20 4.0 08:00 10.3 0.0 1.2 5.3 8.0 09:10 NNW"},
      {2, "2 22.7 24.0 09:00 20.0 05:40 0.0 4.4 5.2 5.3 8.0 09:00 S"},
      {3, "3 -3.0 -3.0 10:00 -3.0 10:00 21.3 0.0 0.0 2.0 2.0 10:00 W"},
      {4, "4 1.5 1.5 09:30 1.5 09:30 16.8 0.0 2.6 - - - -"},
      {5, "5 - - - - - - - - - - - -"},
      {9, "9 - - - - - - - - - - - -"},
      {10, "10 10.0 10.0 08:00 10.0 08:00 8.3 0.0 - 4.0 4.0 08:00 E"},
      {11, "11 12.5 12.5 12:00 12.5 12:00 5.8 0.0 1.0 4.0 4.0 12:00 E"},
      {31, "31 - - - - - - - - - - - -"},
  };
  for (const auto& [day, expected] : days) EXPECT_EQ(fields(report[4 + day]), QString::fromLatin1(expected));
  EXPECT_EQ(report[36], QString(report[4].size(), u'-'));
  EXPECT_EQ(fields(report[37]), u"Mar 11.3 24.0 2 -3.0 3 62.5 4.4 10.0 4.7 8.0 1 NNW"_qs);
  expectAligned(report, 4);

  const QStringList bases = lines(monthReport(open(), 1, u"Back garden"_qs, 2004, 3, {20, 10}));
  ASSERT_EQ(bases.size(), report.size());
  EXPECT_EQ(fields(bases[4 + 2]), u"2 22.7 24.0 09:00 20.0 05:40 0.0 12.7 5.2 5.3 8.0 09:00 S"_qs);
  EXPECT_TRUE(bases[2].endsWith(u"heating below 20.0 °C, cooling above 10.0 °C"_qs));

  const QStringList empty = lines(monthReport(open(), 1, u"Back garden"_qs, 2004, 5, {}));
  ASSERT_EQ(empty.size(), 4 + 1 + 31 + 2);
  for (int day = 1; day <= 31; ++day)
    EXPECT_EQ(fields(empty[4 + day]), QString::number(day) + u" - - - - - - - - - - - -"_qs);
  EXPECT_EQ(fields(empty[37]), u"May - - - - - - - - - - - -"_qs);
}

TEST_F(ClimateReportTest, AYearHasAMonthPerLineThenItsOwn) {
  const QStringList report = lines(yearReport(open(), 1, u"Back garden"_qs, 2004, {}));
  ASSERT_EQ(report.size(), 4 + 1 + 12 + 2);
  EXPECT_EQ(report[1], u"2004"_qs);
  EXPECT_EQ(
      fields(report[4]),
      u"MONTH MEAN MEANMAX MEANMIN HIGH DAY LOW DAY HEAT COOL RAIN MAXDAYRAIN DAY AVGWIND HIGHWIND DAY DOMDIR"_qs);
  const QString none = u" - - - - - - - - - - - - - - - -"_qs;
  const QString expected[] = {
      u"Jan"_qs + none,
      u"Feb 40.0 40.0 40.0 40.0 29 40.0 29 0.0 21.7 - - - - - - -"_qs,
      u"Mar 11.3 9.8 7.5 24.0 2 -3.0 3 62.5 4.4 10.0 5.2 2 4.7 8.0 1 NNW"_qs,
      u"Apr -20.0 -20.0 -20.0 -20.0 1 -20.0 1 38.3 0.0 46.0 46.0 1 - - - -"_qs,
      u"May"_qs + none,
      u"Jun"_qs + none,
      u"Jul"_qs + none,
      u"Aug"_qs + none,
      u"Sep"_qs + none,
      u"Oct"_qs + none,
      u"Nov"_qs + none,
      u"Dec"_qs + none,
  };
  for (int m = 0; m < 12; ++m) EXPECT_EQ(fields(report[5 + m]), expected[m]);
  EXPECT_EQ(report[17], QString(report[4].size(), u'-'));
  EXPECT_EQ(fields(report[18]),
            u"Year 11.1 9.9 8.1 40.0 02-29 -20.0 04-01 100.8 26.1 56.0 46.0 04-01 4.7 8.0 03-01 NNW"_qs);
  expectAligned(report, 4);

  const QStringList other = lines(yearReport(open(), 2, u"Roof"_qs, 2003, {}));
  ASSERT_EQ(other.size(), report.size());
  EXPECT_EQ(fields(other[18]), u"Year"_qs + none);
}

// Tenths are rounded as the program rounds every fixed number: half away
// from zero on the value's 15-digit decimal form (so 0.35, a little below a
// half in binary, gives 0.4), and no minus sign on a zero.
TEST_F(ClimateReportTest, TenthsAreRoundedAsEveryFixedNumber) {
  const struct {
    const char* reading;
    const char* shown;
  } cases[] = {
      {"0.25", "0.3"},
      {"0.35", "0.4"},
      {"0.45", "0.5"},
      {"12.25", "12.3"},
      {"-0.04", "0.0"},
      {"-0.05", "-0.1"},
      {"99.95", "100.0"},
      {"1e-20", "0.0"},
      {"-2.25", "-2.3"},
      {"1234.56", "1234.6"},
      {"1e15", "1000000000000000.0"},
      {"0.3499999", "0.3"},
  };
  int day = 1;
  for (const auto& c : cases) {
    exec(QStringLiteral("INSERT INTO History (OutTemperature, DateRead, DateText, SourceID) VALUES"
                        " (%1, '2005-06-%2 12:00:00', '%2.06.2005', 1)")
             .arg(QLatin1String(c.reading))
             .arg(day++, 2, 10, QLatin1Char('0')));
  }
  ASSERT_TRUE(rebuildEveryStaleDay(open()).ok());
  const QStringList report = lines(monthReport(open(), 1, u"Back garden"_qs, 2005, 6, {}));
  ASSERT_EQ(report.size(), 4 + 1 + 30 + 2);
  day = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reading);
    const QStringList f = fields(report[4 + day]).split(u' ');
    ASSERT_GE(f.size(), 3);
    EXPECT_EQ(f[0], QString::number(day++));
    EXPECT_EQ(f[1], QLatin1String(c.shown));  // the mean of the one reading
    EXPECT_EQ(f[2], QLatin1String(c.shown));  // the high
  }
}

}  // namespace
}  // namespace nephelon::testing

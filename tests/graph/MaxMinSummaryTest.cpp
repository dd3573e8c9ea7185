// The daily maxima and minima, read from a real database.

#include "graph/MaxMinSummary.h"

#include "core/Numbers.h"
#include "db/HistoryDays.h"
#include "graph/SummaryFixture.h"
#include "prefs/Settings.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;
using testing::Row;
using testing::temperatureRow;
using testing::windRow;

constexpr int kTemperatureOut = 1;
constexpr int kWindDirection = 11;
constexpr qint32 kRed = 255;
// Red is in the lowest byte, green in the next and blue in the third, so full green and full blue
// add up to 16776960.
constexpr qint32 kCyan = 255 * 256 + 255 * 65536;

class MaxMinSummaryTest : public testing::SummaryFixture {
 protected:
  void SetUp() override {
    SummaryFixture::SetUp();
    // The lower limit has a word after its number, so every drawing here also depends on the
    // leading number being picked out of the text.
    settings.trace().temperature = {QStringLiteral("-10 deg"), QStringLiteral("40")};
  }

  bool draw(DateTime from, DateTime to, int type = kTemperatureOut) {
    return summary.drawMaxMinChart(sources, kSourceKey, type, from, to);
  }

  // "dd.mm.yyyy value" per point of series s.
  [[nodiscard]] QStringList points(std::size_t s) const {
    QStringList out;
    // Points are listed with their own labels, so a day missing from one line shows up as a
    // missing entry. Use this where the two lines may differ in length.
    const ChartPoints& points = summary.chart().series.at(s).points;
    for (std::size_t i = 0; i < points.size(); ++i) out << points.label(i) + u' ' + generalNumber(points[i].value);
    return out;
  }

  // "dd.mm.yyyy min max" per point of the last pair.
  [[nodiscard]] QStringList lastPair() const {
    const auto& s = summary.chart().series;
    const ChartSeries& max = s.at(s.size() - 2);
    const ChartSeries& min = s.at(s.size() - 1);
    QStringList out;
    for (std::size_t i = 0; i < min.points.size(); ++i) {
      EXPECT_EQ(min.points.label(i), max.points.label(i));
      // Points are spaced by their place in the line, 0, 1, 2 and so on, and the label carries the
      // date.
      EXPECT_DOUBLE_EQ(min.points[i].x, static_cast<double>(i));
      out << QStringLiteral("%1 %2 %3")
                 .arg(min.points.label(i), generalNumber(min.points[i].value), generalNumber(max.points[i].value));
    }
    return out;
  }

  Settings settings;
  // Declared after settings because it is built from it, which also means it is destroyed first.
  MaxMinSummary summary{t.env, settings};
};

// Days in calendar order (not DateText's), across a year's end; the day ends
// at 23:59 of To; lines, colours, axis title and band as the settings say.
TEST_F(MaxMinSummaryTest, OnePointPerDayInCalendarOrder) {
  // The two rows with 30.0 lie just outside the range, one minute before it starts and one minute
  // after its last reading. Either one let in would become a maximum. Sorted as text, 01.01.2004
  // would come before 31.12.2003, so the expected order shows that the days are sorted as dates.
  insert({temperatureRow(at(2003, 12, 31, 0, 0), 4.5), temperatureRow(at(2003, 12, 31, 14, 0), 11.0),
          temperatureRow(at(2004, 1, 1, 3, 0), -2.0), temperatureRow(at(2004, 1, 1, 23, 59), 8.0),
          temperatureRow(at(2004, 1, 2, 0, 0), 30.0), temperatureRow(at(2003, 12, 30, 23, 59), 30.0)});
  ASSERT_TRUE(draw(at(2003, 12, 31), at(2004, 1, 1)));
  EXPECT_EQ(lastPair(), (QStringList{"31.12.2003 4.5 11", "01.01.2004 -2 8"}));
  const ChartModel& chart = summary.chart();
  ASSERT_EQ(chart.series.size(), 2u);
  EXPECT_EQ(chart.series[0].title, QStringLiteral("Max"));
  EXPECT_EQ(chart.series[0].colour, kRed);
  EXPECT_EQ(chart.series[1].title, QStringLiteral("Min"));
  EXPECT_EQ(chart.series[1].colour, kCyan);
  EXPECT_EQ(chart.left.title, QStringLiteral("Celcius"));
  EXPECT_DOUBLE_EQ(chart.left.minimum, -10);
  EXPECT_DOUBLE_EQ(chart.left.maximum, 40);
  EXPECT_TRUE(chart.hoverTip);
  EXPECT_TRUE(reports().empty());
}

TEST_F(MaxMinSummaryTest, NothingIsDrawnWithoutASelectionADatabaseOrADay) {
  insert({temperatureRow(at(2004, 3, 1, 12), 1.0)});
  addSourceWithoutDatabase();
  // There is a reading on this day, yet a range whose two dates are equal is refused: From has to
  // lie before To.
  EXPECT_FALSE(draw(at(2004, 3, 1), at(2004, 3, 1)));
  EXPECT_FALSE(draw(at(2004, 3, 2), at(2004, 3, 1)));
  EXPECT_FALSE(summary.drawMaxMinChart(sources, std::nullopt, kTemperatureOut, at(2004, 3, 1), at(2004, 3, 2)));
  EXPECT_FALSE(summary.drawMaxMinChart(sources, kSourceKey, std::nullopt, at(2004, 3, 1), at(2004, 3, 2)));
  EXPECT_FALSE(summary.drawMaxMinChart(sources, 4, kTemperatureOut, at(2004, 3, 1), at(2004, 3, 2)));
  EXPECT_FALSE(summary.drawMaxMinChart(sources, 99, kTemperatureOut, at(2004, 3, 1), at(2004, 3, 2)));
  // A refusal leaves the chart as it was. A drawing would have turned the hover tip on and put the
  // unit, "Celcius", in place of the title "Temperature".
  EXPECT_TRUE(summary.chart().series.empty());
  EXPECT_FALSE(summary.chart().hoverTip);
  EXPECT_EQ(summary.chart().left.title, QStringLiteral("Temperature"));
  EXPECT_TRUE(reports().empty());
}

// Pairs pile up unless "Clear previous" is ticked; a range without rows
// leaves the lines as they were.
TEST_F(MaxMinSummaryTest, ClearPreviousDecidesWhetherPairsPileUp) {
  insert({temperatureRow(at(2004, 3, 1, 12), 1.0), temperatureRow(at(2004, 3, 2, 12), 2.0)});
  ASSERT_TRUE(draw(at(2004, 3, 1), at(2004, 3, 2)));
  // The ranges overlap on 2 March, and that day is drawn again in the new pair instead of being
  // merged with the first.
  ASSERT_TRUE(draw(at(2004, 3, 2), at(2004, 3, 3)));
  ASSERT_EQ(summary.chart().series.size(), 4u);
  EXPECT_EQ(summary.chart().series[2].title, QStringLiteral("Max"));
  EXPECT_EQ(summary.chart().series[3].title, QStringLiteral("Min"));
  EXPECT_EQ(lastPair(), QStringList{"02.03.2004 2 2"});

  // A range without rows counts as drawn and returns true, though it adds no pair.
  ASSERT_TRUE(draw(at(2005, 1, 1), at(2005, 2, 1)));
  EXPECT_EQ(summary.chart().series.size(), 4u);

  summary.setClearPrevious(true);
  // With the option on, the old pairs go even when there is nothing to put in their place, and the
  // left axis falls back to 0 to 1.
  ASSERT_TRUE(draw(at(2005, 1, 1), at(2005, 2, 1)));
  EXPECT_TRUE(summary.chart().series.empty());
  EXPECT_DOUBLE_EQ(summary.chart().left.minimum, 0);
  EXPECT_DOUBLE_EQ(summary.chart().left.maximum, 1);
  ASSERT_TRUE(draw(at(2004, 3, 1), at(2004, 3, 2)));
  EXPECT_EQ(summary.chart().series.size(), 2u);
  EXPECT_TRUE(reports().empty());
}

// A day's value that is no number (all NULL, or a text, which sorts above
// every number) is left out of its line, without a report. NULLs beside
// numbers are left out.
TEST_F(MaxMinSummaryTest, ValuesThatAreNoNumbers) {
  NEPHELON_SQLITE_ONLY();  // the server's number columns refuse a text
  struct Case {
    const char* what;
    int type;
    std::vector<Row> rows;
    QStringList maxPoints;
    QStringList minPoints;
  };
  const std::vector<Case> cases{
      {"wind direction text", kWindDirection, {windRow(at(2004, 3, 1, 12), 3.0, QStringLiteral("NE"))}, {}, {}},
      {"text among numbers",  // the text sorts above every number: the day's Min is read first
       kTemperatureOut,
       {temperatureRow(at(2004, 3, 1, 12), 5.0), temperatureRow(at(2004, 3, 2, 12), 5.0),
        temperatureRow(at(2004, 3, 2, 13), QStringLiteral("warm"))},
       {"01.03.2004 5"},
       {"01.03.2004 5", "02.03.2004 5"}},
      {"only NULL that day", kTemperatureOut, {temperatureRow(at(2004, 3, 1, 12), QVariant())}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM History"));
    insert(c.rows);
    t.errors.reports.clear();
    // Starts each case from an empty chart, so series 0 and 1 are the lines of this case.
    summary.setClearPrevious(true);
    EXPECT_TRUE(draw(at(2004, 3, 1), at(2004, 3, 2), c.type));
    EXPECT_EQ(reports(), std::vector<QString>{});
    // A day that has rows but no usable number still adds the pair, with empty lines. Only a range
    // without rows adds none.
    ASSERT_EQ(summary.chart().series.size(), 2u);
    // On 2 March the text is the day's highest value, so Max has no point there while Min still
    // has its 5. The lines then differ in length, which is why they are compared one by one.
    EXPECT_EQ(points(0), c.maxPoints);
    EXPECT_EQ(points(1), c.minPoints);
  }
  exec(QStringLiteral("DELETE FROM History"));
  insert({temperatureRow(at(2004, 3, 1, 12), QVariant()), temperatureRow(at(2004, 3, 1, 13), 7.0)});
  t.errors.reports.clear();
  ASSERT_TRUE(draw(at(2004, 3, 1), at(2004, 3, 2)));
  EXPECT_EQ(lastPair(), QStringList{"01.03.2004 7 7"});
  EXPECT_EQ(summary.chart().left.title, QStringLiteral("Celcius"));
}

TEST_F(MaxMinSummaryTest, AMissingDatabaseIsReported) {
  // The file goes after the source was set up, so the failure comes from the reading and not from
  // a missing selection.
  ASSERT_TRUE(testing::removeTestDatabase(dbPath));
  EXPECT_FALSE(draw(at(2004, 3, 1), at(2004, 3, 2)));
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_TRUE(reports()[0].startsWith(QStringLiteral("Read Database Error: \r\n")));
  EXPECT_EQ(t.ui.busyDepth, 0);
  // Shows that the busy mark was really set, since a depth of 0 at the end would also be true had
  // it never been.
  EXPECT_GT(t.ui.maxBusyDepth, 0);
}

// Ten years of one reading a day draw ten years of points.
TEST_F(MaxMinSummaryTest, TenYearsAtOnce) {
  std::vector<Row> rows;
  // 3653 is ten years of 365 days and the three leap days of 2000, 2004 and 2008, so the last row
  // falls on 31 December 2009.
  for (int d = 0; d < 3653; ++d) rows.push_back({at(2000, 1, 1, 12).addDays(d), {}, {}, {}, d % 30});
  insert(rows);
  ASSERT_TRUE(draw(at(2000, 1, 1), at(2009, 12, 31)));
  ASSERT_EQ(summary.chart().series.at(1).points.size(), 3653u);
  EXPECT_EQ(summary.chart().series[1].points.label(3652), QStringLiteral("31.12.2009"));
  // The last point is at x = 3652, and the axis ends half a step beyond it.
  EXPECT_DOUBLE_EQ(summary.chart().bottom.maximum, 3652.5);
}

// A database made before the daily summary: the first drawing makes it,
// saying how far it has come, and draws what History holds.
TEST_F(MaxMinSummaryTest, ADatabaseWithoutTheDailySummaryGetsItAtTheFirstDrawing) {
  // With the triggers gone, the rows inserted below reach History alone, and the summary has to be
  // built from them.
  for (const char* drop :
       {"DROP TRIGGER HistoryDaysOnInsert", "DROP TRIGGER HistoryDaysOnUpdate", "DROP TRIGGER HistoryDaysOnDelete",
        "DROP TABLE HistoryDays", "DROP TABLE HistoryDaysStale"}) {
    const QString statement = QString::fromLatin1(drop);
    // The server's triggers are named on their table.
    exec(statement.contains(QStringLiteral("TRIGGER")) && testing::testOnPostgres()
             ? statement + QStringLiteral(" ON History")
             : statement);
  }
  insert({temperatureRow(at(2004, 3, 1, 10, 0), 4.5), temperatureRow(at(2004, 3, 1, 14, 0), 11.0),
          temperatureRow(at(2004, 3, 2, 3, 0), -2.0), temperatureRow(at(2004, 3, 3, 3, 0), 7.0)});
  std::vector<std::pair<int, int>> progress;
  summary.setBuildProgress([&](int done, int total) { progress.emplace_back(done, total); });
  ASSERT_TRUE(draw(at(2004, 3, 1), at(2004, 3, 3)));
  EXPECT_EQ(lastPair(), (QStringList{"01.03.2004 4.5 11", "02.03.2004 -2 -2", "03.03.2004 7 7"}));
  ASSERT_FALSE(progress.empty());
  // The last call has done equal to total. The 3 is the number of days, as there are four rows.
  EXPECT_EQ(progress.back(), std::make_pair(3, 3));
  EXPECT_TRUE(hasHistoryDays(open()).value());
  EXPECT_TRUE(reports().empty());
}

// A suite name of its own, because GoogleTest does not let TEST and TEST_F share one. The text is
// checked without a database.
TEST(MaxMinSummaryStatement, GroupsByDayInCalendarOrder) {
  // The first column turns the date round, so 02.03.2004 becomes 20040302 and sorting by it gives
  // calendar order. The dates in the condition have the month first, and the upper one carries
  // 23:59 to take in the whole last day.
  EXPECT_EQ(MaxMinSummary::statement(QStringLiteral("OutTemperature"), 7, at(2004, 3, 1), at(2004, 3, 2)),
            QStringLiteral("SELECT Right(DateText,4) & Mid(DateText,4,2) & Left(DateText,2) as DateTxt, DateText,"
                           " Min(OutTemperature) As MinData, Max(OutTemperature) As MaxData From HISTORY WHERE"
                           " SourceID =7 AND DateRead Between #03/01/2004# AND #03/02/2004 23:59#"
                           " GROUP BY DateText order by 1"));
}

TEST_F(MaxMinSummaryTest, ADrawingAnnouncesItselfAndNoDrawingIsSilent) {
  insert({temperatureRow(at(2004, 3, 1, 12), 1.0), temperatureRow(at(2004, 3, 2, 12), 2.0)});
  int changed = 0;
  QObject::connect(&summary, &MaxMinSummary::changed, [&] { ++changed; });
  ASSERT_TRUE(draw(at(2004, 3, 1), at(2004, 3, 2)));
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(summary.drawMaxMinChart(sources, std::nullopt, kTemperatureOut, at(2004, 3, 1), at(2004, 3, 2)));
  // The refused call changed nothing in the chart, so a view that listens has no reason to redraw.
  EXPECT_EQ(changed, 1);
}

}  // namespace
}  // namespace nephelon

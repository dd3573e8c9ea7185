// The month's rain days from the counter, read from a real database.

#include "graph/RainSummary.h"

#include "core/Numbers.h"
#include "graph/SummaryFixture.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;
using testing::counterRow;
using testing::Row;

// Each test writes counter rows to the History table, has RainSummary draw a month from them, and
// reads the result back as bar texts and a chart title. The rows run from 09:00 on the eve of the
// month to 08:59 on the first of the next. The first row used is the starting level; each later
// bar is the rise since the bar before it, and the title's total is taken from the first and last
// rows alone. One RainSummary serves a whole test, so a chart drawn earlier stays visible when a
// later draw fails.
class RainSummaryTest : public testing::SummaryFixture {
 protected:
  bool draw(DateTime month) { return rain.drawRainChart(sources, kSourceKey, month); }

  // "DD value" per bar, "(dry)" after a white one.
  [[nodiscard]] QStringList bars() const {
    QStringList out;
    const ChartPoints& points = rain.chart().series.at(0).points;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const qint32 colour = points.colour(i);
      out << points.label(i) + u' ' + generalNumber(points[i].value) +
                 (colour == RainSummary::kDryBar ? QStringLiteral(" (dry)") : QString());
      // Checked both ways: a zero must be white, and a bar that is not zero must not be.
      EXPECT_EQ(colour, points[i].value == 0 ? RainSummary::kDryBar : RainSummary::kWetBar);
    }
    return out;
  }
  [[nodiscard]] QString title() const { return rain.chart().title.value(0); }

  RainSummary rain{t.env};
};

// Readings every 15 minutes through March: the rain between 09:00 on the
// 4th and 09:00 on the 5th is the bar labelled 05, and it is 2.4 as the
// counter's texts say, not the binary difference 2.4000000000000057.
TEST_F(RainSummaryTest, ARainDayRunsFromNineToNine) {
  std::vector<Row> rows;
  int steps = 0;  // of 0.025 mm: 96 make 2.4 mm
  for (DateTime when = at(2004, 2, 29, 9); when <= at(2004, 4, 1, 8, 45); when = when.addMinutes(15)) {
    // The reading at 09:00 on the 4th still belongs to the day before, while the one at 09:00 on
    // the 5th counts. That leaves 96 readings, which lift the counter from 100 to 102.4.
    if (when > at(2004, 3, 4, 9) && when <= at(2004, 3, 5, 9)) ++steps;
    rows.push_back(counterRow(when, 100 + steps * 25 / 1000.0));
  }
  insert(rows);
  // A day in the middle of the month still draws the whole of March.
  ASSERT_TRUE(draw(at(2004, 3, 17)));
  const QStringList b = bars();
  ASSERT_EQ(b.size(), 31);
  EXPECT_EQ(b[0], QStringLiteral("01 0 (dry)"));
  EXPECT_EQ(b[4], QStringLiteral("05 2.4"));
  EXPECT_EQ(b[30], QStringLiteral("31 0 (dry)"));
  EXPECT_EQ(title(), QStringLiteral("Rainfall for March 2004.    Total is 2.4mm"));
  const ChartModel& chart = rain.chart();
  EXPECT_EQ(chart.series[0].kind, SeriesKind::Bar);
  EXPECT_EQ(chart.series[0].title, QStringLiteral("Rainfall for March 2004"));
  EXPECT_FALSE(chart.legend.visible);
  EXPECT_DOUBLE_EQ(chart.bottom.maximum, 31);
  // Only a lower limit, so the axis may be rounded up above the highest bar.
  EXPECT_GE(chart.left.maximum, 2.4);
  EXPECT_TRUE(reports().empty());
}

// The walk's consequences: one bar per boundary passed, labelled with the
// closing row's day; a falling counter gives a dry bar and the next days are
// measured from it; the total is last less first.
TEST_F(RainSummaryTest, TheBoundaryWalk) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    QStringList bars;
    QString total;
  };
  // Minutes are counted from midnight: 540 is 09:00 and 840 is 14:00.
  const DateTime m = at(2004, 3, 1);
  // A row closes at most one day, even after a gap. In the first case the boundary starts at 09:00
  // on the 1st and moves on one day per bar, so the three rows of the 5th pass those of the 1st,
  // 2nd and 3rd and give three bars labelled 05. In the reset case 1.0 is below 52.5, so the 3rd
  // is dry, and the 4th is 4 - 1 = 3, yet the total is 4 - 50 = -46.
  const std::vector<Case> cases{
      {"first reading at 14:00 on the 5th, then a gap",
       {counterRow(m.addDays(4).addMinutes(840), 10.0), counterRow(m.addDays(4).addMinutes(900), 11.0),
        counterRow(m.addDays(4).addMinutes(960), 12.0), counterRow(m.addDays(5).addMinutes(600), 15.0)},
       {"05 0 (dry)", "05 1", "05 1", "06 3"},
       QStringLiteral("5")},
      {"counter reset",
       {counterRow(m.addMinutes(540), 50.0), counterRow(m.addDays(1).addMinutes(540), 52.5),
        counterRow(m.addDays(2).addMinutes(540), 1.0), counterRow(m.addDays(3).addMinutes(540), 4.0)},
       {"01 0 (dry)", "02 2.5", "03 0 (dry)", "04 3"},
       QStringLiteral("-46")},
      {"counter jumping and going negative",
       {counterRow(m.addMinutes(540), 0.0), counterRow(m.addDays(1).addMinutes(540), 10000.0),
        counterRow(m.addDays(2).addMinutes(540), -3.0)},
       {"01 0 (dry)", "02 10000", "03 0 (dry)"},
       QStringLiteral("-3")},
      {"the range's ends: 09:00 on the last day before, 08:59 on the first after",
       {counterRow(at(2004, 2, 29, 8, 59), 1.0), counterRow(at(2004, 2, 29, 9), 2.0),
        counterRow(m.addMinutes(540), 2.5), counterRow(at(2004, 4, 1, 8, 59), 3.0),
        counterRow(at(2004, 4, 1, 8, 59, 30), 90.0), counterRow(at(2004, 4, 1, 9), 99.0)},
       {"01 0.5", "01 0.5"},
       QStringLiteral("1")},
      {"no readings", {}, {}, QStringLiteral("0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one database, so rows left from the case before would join this one's walk.
    exec(QStringLiteral("DELETE FROM History"));
    insert(c.rows);
    ASSERT_TRUE(draw(m));
    EXPECT_EQ(bars(), c.bars);
    EXPECT_EQ(title(), QStringLiteral("Rainfall for March 2004.    Total is ") + c.total + QStringLiteral("mm"));
  }
  EXPECT_TRUE(reports().empty());
}

// A missing counter (NULL, or a text that is no number) is a reading left
// out, first or later: the next reading closes the day, as after a gap.
TEST_F(RainSummaryTest, AMissingCounterIsLeftOut) {
  struct Case {
    const char* what;
    QVariant missing;
    bool sqliteOnly;  // the server's number columns refuse a text
  } cases[] = {{"NULL", QVariant(), false}, {"a text", QStringLiteral("n/a"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sqliteOnly && testing::testOnPostgres()) continue;
    exec(QStringLiteral("DELETE FROM History"));
    t.errors.reports.clear();
    // With the eve's reading left out, the 1st becomes the starting level and its bar is dry. The
    // 4th is measured from the 2nd, 4 - 2 = 2, and the total is 4 - 1 = 3.
    insert({counterRow(at(2004, 2, 29, 9), c.missing), counterRow(at(2004, 3, 1, 9), 1.0),
            counterRow(at(2004, 3, 2, 9), 2.0), counterRow(at(2004, 3, 3, 9), c.missing),
            counterRow(at(2004, 3, 4, 9), 4.0)});
    EXPECT_TRUE(draw(at(2004, 3, 1)));
    EXPECT_EQ(reports(), std::vector<QString>{});
    EXPECT_EQ(bars(), (QStringList{"01 0 (dry)", "02 1", "04 2"}));
    EXPECT_EQ(title(), QStringLiteral("Rainfall for March 2004.    Total is 3mm"));
  }
}

TEST_F(RainSummaryTest, NothingHappensWithoutASelectionOrADatabase) {
  insert({counterRow(at(2004, 3, 2, 9), 1.0)});
  ASSERT_TRUE(draw(at(2004, 3, 1)));
  addSourceWithoutDatabase();
  // April is asked for so that the title, still naming March, proves that nothing was redrawn.
  EXPECT_FALSE(rain.drawRainChart(sources, std::nullopt, at(2004, 4, 1)));
  EXPECT_FALSE(rain.drawRainChart(sources, 4, at(2004, 4, 1)));
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(title(), QStringLiteral("Rainfall for March 2004.    Total is 0mm"));

  // A source that has a database which cannot be read is a different case from no selection: the
  // draw fails too, but with one report.
  ASSERT_TRUE(testing::removeTestDatabase(dbPath));
  EXPECT_FALSE(draw(at(2004, 4, 1)));
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_TRUE(reports()[0].startsWith(QStringLiteral("Database Read Error: \r\n")));
  EXPECT_EQ(title(), QStringLiteral("Rainfall for March 2004.    Total is 0mm")) << "the chart keeps its drawing";
}

TEST_F(RainSummaryTest, SteppingMonthsAndFarMonths) {
  DateTime month = at(2004, 3, 31);
  ASSERT_TRUE(rain.stepMonth(-1, month, sources, kSourceKey));
  // February has no 31st, so the day is cut to the month's last, the 29th in a leap year. The
  // caller's date is changed in place.
  EXPECT_EQ(month, at(2004, 2, 29));
  EXPECT_EQ(title(), QStringLiteral("Rainfall for February 2004.    Total is 0mm"));
  month = at(2004, 12, 10);
  ASSERT_TRUE(rain.stepMonth(1, month, sources, kSourceKey));
  EXPECT_EQ(month, at(2005, 1, 10));
  EXPECT_EQ(title(), QStringLiteral("Rainfall for January 2005.    Total is 0mm"));

  // In December 1899 the eve's reading gives the starting level, so the 1st is 4 - 1 = 3. February
  // 2100 has no eve reading, so its 1st is dry and the 2nd is 2.5 - 2 = 0.5.
  insert({counterRow(at(1899, 11, 30, 9), 1.0), counterRow(at(1899, 12, 1, 9), 4.0), counterRow(at(2100, 2, 1, 9), 2.0),
          counterRow(at(2100, 2, 2, 9), 2.5)});
  ASSERT_TRUE(draw(at(1899, 12, 1)));
  EXPECT_EQ(bars(), QStringList{"01 3"});
  ASSERT_TRUE(draw(at(2100, 2, 1)));
  EXPECT_EQ(bars(), (QStringList{"01 0 (dry)", "02 0.5"}));
  EXPECT_TRUE(reports().empty());
}

TEST(RainSummaryStatement, ReadsFromNineOnTheEveToEightFiftyNine) {
  // The end passed in is the first of the next month, and the text stops a minute before nine on
  // that day. The reading at 09:00 is therefore left to the next month's query, which starts with
  // it.
  EXPECT_EQ(RainSummary::statement(7, at(2004, 3, 1), at(2004, 4, 1)),
            QStringLiteral("SELECT RainTotal, DateRead From History Where SourceID =7 AND DateRead BETWEEN "
                           "#02-29-2004 09:00# AND #04-01-2004 08:59# order by DateRead"));
}

TEST_F(RainSummaryTest, ADrawingAnnouncesItselfAndNoDrawingIsSilent) {
  insert({counterRow(at(2004, 3, 2, 9), 1.0)});
  int changed = 0;
  QObject::connect(&rain, &RainSummary::changed, [&] { ++changed; });
  ASSERT_TRUE(draw(at(2004, 3, 1)));
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(rain.drawRainChart(sources, std::nullopt, at(2004, 3, 1)));
  EXPECT_EQ(changed, 1);
  DateTime month = at(2004, 3, 1);
  ASSERT_TRUE(rain.stepMonth(1, month, sources, kSourceKey));
  // April has no readings, but an empty month is still a drawing and is announced.
  EXPECT_EQ(changed, 2);
}

}  // namespace
}  // namespace nephelon

// The wind rose and the day's maximum, read from a real database.

#include "graph/WindSummary.h"

#include "graph/SummaryFixture.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;
using testing::Row;
using testing::windRow;

// Draws by the source's key, 3, while the rows are stored under its data ID, 7, so a query that
// mixed up the two would find no rows.
class WindSummaryTest : public testing::SummaryFixture {
 protected:
  // 65280, that is 255 in the middle one of the three colour bytes.
  static constexpr int kGreen = 256 * 255;
  // Midnight, so minutes added to it are times of day: 600 is 10:00.
  const DateTime day = at(2004, 3, 5);

  bool draw(DateTime d) { return wind.drawWindSummary(sources, kSourceKey, d); }

  // The rose's totals by compass name.
  [[nodiscard]] double total(const QString& name) const {
    // Needs an earlier draw: at(0) throws while the chart has no series.
    const ChartPoints& spokes = wind.chart().series.at(0).points;
    for (std::size_t i = 0; i < spokes.size(); ++i) {
      if (spokes.label(i) == name) return spokes[i].value;
    }
    ADD_FAILURE() << "no spoke " << name.toStdString();
    // No sum of wind speeds is negative, so a caller's comparison fails as well.
    return -1;
  }

  WindSummary wind{t.env};
};

TEST_F(WindSummaryTest, SpokesFollowTheTableAtTheirAnglesInGreen) {
  // The two SW readings give 12 + 12 = 24 on one spoke, which shows that speeds are summed and
  // readings not counted. They also tie for the maximum, and the earlier one, 10:00, is shown.
  insert({windRow(day.addMinutes(600), 12.0, QStringLiteral("SW")),
          windRow(day.addMinutes(840), 12.0, QStringLiteral("SW")),
          windRow(day.addMinutes(700), 5.0, QStringLiteral("W"))});
  ASSERT_TRUE(draw(day));
  // The names run anticlockwise from north, one every 360 / 16 = 22.5 degrees: W is at index 4 and
  // 90 degrees, SW at index 6 and 135 degrees.
  const QStringList names{"N", "NNW", "NW", "WNW", "W", "WSW", "SW", "SSW",
                          "S", "SSE", "SE", "ESE", "E", "ENE", "NE", "NNE"};
  ASSERT_EQ(wind.chart().series.size(), 1u);
  const ChartSeries& rose = wind.chart().series[0];
  EXPECT_EQ(rose.kind, SeriesKind::Rose);
  ASSERT_EQ(rose.points.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    const auto n = static_cast<std::size_t>(i);
    const ChartPoint& p = rose.points[n];
    EXPECT_EQ(rose.points.label(n), names[i]);
    EXPECT_DOUBLE_EQ(p.x, i * 22.5);
    EXPECT_EQ(rose.points.colour(n), kGreen);
    const double expected = names[i] == QLatin1String("SW") ? 24 : names[i] == QLatin1String("W") ? 5 : 0;
    EXPECT_DOUBLE_EQ(p.value, expected) << names[i].toStdString();
  }
  EXPECT_EQ(wind.maximumText(), QStringLiteral("Max: 12\r\nMax Time: 10:00\r\nDir: SW"));
  EXPECT_EQ(wind.chart().title, QStringList{QStringLiteral("Accumulation Chart")});
  EXPECT_FALSE(wind.chart().left.visible);
  EXPECT_FALSE(wind.chart().bottom.visible);
  EXPECT_TRUE(reports().empty());
}

// Only the chosen day's rows of the source's data ID count; the first of
// equal maxima stays, in DateRead order whatever the insertion order.
TEST_F(WindSummaryTest, ReadsTheDayOfItsDataIDInTimeOrder) {
  // Stronger than the day's own 9.5, so it would show up both as the maximum and on the N spoke if
  // the data ID were ignored.
  Row otherSource = windRow(day.addMinutes(60), 30.0, QStringLiteral("N"));
  otherSource.sourceID = 8;
  // E is inserted first but read at 15:00, NE at 05:00, so the tie at 9.5 goes to NE. The two
  // readings of 40 lie an hour past either end of the day, at 01:00 the next day and 23:00 the day
  // before.
  insert({windRow(day.addMinutes(900), 9.5, QStringLiteral("E")),
          windRow(day.addMinutes(300), 9.5, QStringLiteral("NE")),
          windRow(day.addDays(1).addMinutes(60), 40.0, QStringLiteral("N")),
          windRow(day.addMinutes(-60), 40.0, QStringLiteral("N")), otherSource});
  ASSERT_TRUE(draw(day));
  EXPECT_EQ(wind.maximumText(), QStringLiteral("Max: 9.5\r\nMax Time: 05:00\r\nDir: NE"));
  EXPECT_DOUBLE_EQ(total(QStringLiteral("N")), 0);
  EXPECT_DOUBLE_EQ(total(QStringLiteral("E")), 9.5);
}

// Directions the table does not name exactly add nothing but can hold the
// maximum, shown as stored; calm days and days without rows give zeros.
TEST_F(WindSummaryTest, OddDirectionsCalmAndEmptyDays) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    QString text;
  };
  // Lower-case "sw" matches no spoke, yet its 20 is the maximum and its text is shown unchanged. A
  // speed of 0 does not become the maximum, so a calm day leaves time and direction blank, just
  // like a day without rows.
  const std::vector<Case> cases{
      {"placeholder and lower case",
       {windRow(day.addMinutes(60), 20.0, QStringLiteral("sw")),
        windRow(day.addMinutes(120), 3.0, QStringLiteral("---")), windRow(day.addMinutes(180), 2.0, QVariant())},
       QStringLiteral("Max: 20\r\nMax Time: 01:00\r\nDir: sw")},
      {"calm",
       {windRow(day.addMinutes(60), 0.0, QStringLiteral("N"))},
       QStringLiteral("Max: 0\r\nMax Time: \r\nDir: ")},
      {"missing speeds",
       {windRow(day.addMinutes(60), QVariant(), QVariant())},
       QStringLiteral("Max: 0\r\nMax Time: \r\nDir: ")},
      {"no rows", {}, QStringLiteral("Max: 0\r\nMax Time: \r\nDir: ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases use the same day, so rows left from the one before would be counted again.
    exec(QStringLiteral("DELETE FROM History"));
    insert(c.rows);
    ASSERT_TRUE(draw(day));
    const ChartPoints& spokes = wind.chart().series.at(0).points;
    for (std::size_t i = 0; i < spokes.size(); ++i)
      EXPECT_DOUBLE_EQ(spokes[i].value, 0) << spokes.label(i).toStdString();
    // Without this an empty rose would pass, as the loop above would check nothing.
    EXPECT_EQ(wind.chart().series.at(0).points.size(), 16u);
    EXPECT_EQ(wind.maximumText(), c.text);
  }
  EXPECT_TRUE(reports().empty());
}

// A missing direction counts for no compass point, also on the fastest
// reading; a missing speed (NULL, or a text that is no number) leaves the
// reading out of the rose and the maximum.
TEST_F(WindSummaryTest, MissingDirectionsAndSpeedsAreNoErrors) {
  insert({windRow(day.addMinutes(60), 8.0, QStringLiteral("S")), windRow(day.addMinutes(120), 3.0, QVariant()),
          windRow(day.addMinutes(180), 12.0, QVariant()),
          windRow(day.addMinutes(240), QVariant(), QStringLiteral("N"))});
  // The server's number column holds no text.
  if (!testing::testOnPostgres()) insert({windRow(day.addMinutes(300), QStringLiteral("fast"), QStringLiteral("N"))});
  ASSERT_TRUE(draw(day));
  EXPECT_DOUBLE_EQ(total(QStringLiteral("S")), 8);
  EXPECT_DOUBLE_EQ(total(QStringLiteral("N")), 0);
  // The sum over all spokes shows that the 3 and the 12 without a direction landed nowhere:
  // counted, they would make it 23.
  double all = 0;
  for (const ChartPoint& p : wind.chart().series.at(0).points) all += p.value;
  EXPECT_DOUBLE_EQ(all, 8);
  // The 12 at 03:00 is the maximum although it has no direction, so Dir stays blank.
  EXPECT_EQ(wind.maximumText(), QStringLiteral("Max: 12\r\nMax Time: 03:00\r\nDir: "));
  EXPECT_EQ(reports(), std::vector<QString>{});
}

TEST_F(WindSummaryTest, FailuresAndTheirReports) {
  addSourceWithoutDatabase();
  DayMaximum m;
  DirectionTable table = WindSummary::emptyDirectionTable();
  EXPECT_FALSE(wind.readWindDay(sources, 4, day, WindSummary::kSpeedPosition, m, table));
  EXPECT_TRUE(reports().empty()) << "a source without a database is no error";

  // No key at all and an unknown key each give a report, unlike the source without a database
  // above.
  EXPECT_FALSE(wind.drawWindSummary(sources, std::nullopt, day));
  EXPECT_FALSE(wind.drawWindSummary(sources, 99, day));
  // A day without rows is still a successful drawing, and it adds no report after the two
  // failures.
  EXPECT_TRUE(draw(day));
  ASSERT_TRUE(testing::removeTestDatabase(dbPath));
  EXPECT_FALSE(draw(day));
  // One each for the absent key, key 99 and the removed database.
  ASSERT_EQ(reports().size(), 3u);
  for (const QString& r : reports())
    EXPECT_TRUE(r.startsWith(QStringLiteral("Database Read Error: \r\n"))) << r.toStdString();
  EXPECT_TRUE(reports().back().contains(dbPath)) << reports().back().toStdString();
  // The failed drawings must also end the busy state they began, or the depth would stay above 0.
  EXPECT_EQ(t.ui.busyDepth, 0);
}

TEST_F(WindSummaryTest, SteppingMovesOneDay) {
  insert({windRow(at(2004, 2, 29, 10), 4.0, QStringLiteral("NNE"))});
  // 2004 is a leap year, so one day back from 1 March is 29 February.
  DateTime shown = at(2004, 3, 1);
  ASSERT_TRUE(wind.stepDay(-1, shown, sources, kSourceKey));
  // stepDay moves the caller's date itself and draws the new day.
  EXPECT_EQ(shown, at(2004, 2, 29));
  EXPECT_DOUBLE_EQ(total(QStringLiteral("NNE")), 4);
  ASSERT_TRUE(wind.stepDay(1, shown, sources, kSourceKey));
  EXPECT_EQ(shown, at(2004, 3, 1));
  // The 4 from 29 February is gone: each drawing starts its totals from zero.
  EXPECT_DOUBLE_EQ(total(QStringLiteral("NNE")), 0);
}

TEST_F(WindSummaryTest, EveryDrawingAnnouncesTheRoseAlsoAFailedOne) {
  insert({windRow(day.addMinutes(60), 4.0, QStringLiteral("NNE"))});
  int changed = 0;
  // The counter is a local captured by reference, while wind belongs to the fixture and outlives
  // it; nothing may draw once the test body has ended.
  QObject::connect(&wind, &WindSummary::changed, [&] { ++changed; });
  ASSERT_TRUE(draw(day));
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(wind.drawWindSummary(sources, 99, day));  // reported; the rose is emptied
  EXPECT_EQ(changed, 2);
  DateTime shown = day;
  ASSERT_TRUE(wind.stepDay(1, shown, sources, kSourceKey));
  // A step announces once, for its drawing, and not a second time for the changed date.
  EXPECT_EQ(changed, 3);
}

}  // namespace
}  // namespace nephelon

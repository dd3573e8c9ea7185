#include "graph/PointsCsv.h"

#include "graph/ChartModel.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

// Hours from midnight of the first day become that day's times, the next
// day's past 24; a title a spreadsheet would split is quoted.
TEST(PointsCsvTest, EveryPointWithTheTimeItIsDrawnAt) {
  ChartModel chart;
  const int plain = chart.addSeries(QStringLiteral("Hill: Temperature Out"), 0);
  ChartPoints& points = chart.series[static_cast<std::size_t>(plain)].points;
  points.add(0, -3.5);
  points.add(13.5, 2.25);
  points.add(24 + 23.0 + 59.0 / 60, 1);
  const int odd = chart.addSeries(QStringLiteral("North, \"the\" hill: Barometer -1"), 0);
  chart.series[static_cast<std::size_t>(odd)].points.add(49, 1013.2);
  EXPECT_EQ(pointsAsCsv(chart, DateTime::fromQDateTime(QDateTime(QDate(2026, 12, 30), QTime(15, 20)))),
            QStringLiteral("Series,Time,Value\n"
                           "Hill: Temperature Out,2026-12-30T00:00:00,-3.5\n"
                           "Hill: Temperature Out,2026-12-30T13:30:00,2.25\n"
                           "Hill: Temperature Out,2026-12-31T23:59:00,1\n"
                           "\"North, \"\"the\"\" hill: Barometer -1\",2027-01-01T01:00:00,1013.2\n"));
}

}  // namespace
}  // namespace nephelon

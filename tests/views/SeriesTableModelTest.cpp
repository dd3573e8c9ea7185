/*
 * Checks how the table model lays a chart's series side by side: three columns for each series,
 * holding label, X and value, and as many rows as the longest series has points. The model is
 * built on the chart once, and reset() follows each change to the chart before the table is read
 * again.
 */
#include "views/SeriesTableModel.h"

#include "graph/ChartModel.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

TEST(SeriesTableModelTest, ListsEachSeriesLabelsXAndValuesSideBySide) {
  ChartModel chart;
  SeriesTableModel table(chart);
  EXPECT_EQ(table.rowCount(), 0);
  EXPECT_EQ(table.columnCount(), 0);

  const int a = chart.addSeries(QStringLiteral("Garden: Temperature Out"), 0);
  chart.series[a].points.add(0, 3.5, QStringLiteral("00:00"));
  // Added without a label, so this row is read only through its X and value.
  chart.series[a].points.add(0.5, 4.25);
  chart.series[a].points.add(1, 5, QStringLiteral("01:00"));
  const int b = chart.addSeries(QStringLiteral("Garden: Humidity Out"), 0);
  chart.series[b].points.add(0, 80, QStringLiteral("00:00"));
  table.reset();

  ASSERT_EQ(table.rowCount(), 3);  // the longest series
  ASSERT_EQ(table.columnCount(), 6);
  // The value column carries the series name: 2 for the first series and 3 + 2 = 5 for the second.
  EXPECT_EQ(table.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Garden: Temperature Out"));
  EXPECT_EQ(table.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Garden: Humidity Out"));
  EXPECT_EQ(table.data(table.index(1, 1)).toString(), QStringLiteral("0.500"));
  EXPECT_EQ(table.data(table.index(1, 2)).toString(), QStringLiteral("4.25"));
  EXPECT_EQ(table.data(table.index(2, 0)).toString(), QStringLiteral("01:00"));
  EXPECT_EQ(table.data(table.index(0, 5)).toString(), QStringLiteral("80"));
  // Past the end of the shorter series the cells are empty.
  EXPECT_FALSE(table.data(table.index(1, 5)).isValid());

  chart.clearSeriesAndTools();
  table.reset();
  EXPECT_EQ(table.rowCount(), 0);
}

}  // namespace
}  // namespace nephelon

// A series' points: thinning a range to pixel columns keeps every peak and
// draws every point once few are shown, copies share until one changes, and
// labels and colours belong to the points that have them.

#include "graph/ChartPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace nephelon {
namespace {

// A point's x is its index times the step, so the points ascend in x, and with the step left at 1
// an x in an expected list is also the point's index.
ChartPoints line(const std::vector<double>& values, double step = 1) {
  ChartPoints points;
  for (std::size_t i = 0; i < values.size(); ++i) points.add(static_cast<double>(i) * step, values[i]);
  return points;
}

std::vector<double> xsOf(const std::vector<ChartPoint>& points) {
  std::vector<double> out;
  for (const ChartPoint& p : points) out.push_back(p.x);
  return out;
}

TEST(ChartPointsTest, FewPointsAreDrawnEachWithTheNearestBeyondEachEnd) {
  const ChartPoints points = line({5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  struct Case {
    const char* what;
    double from;
    double to;
    std::vector<double> xs;
  };
  // The nearest point beyond each end is kept so that a line can run out to the edges: 2.5 to 6.5
  // holds 3 to 6 and adds 2 and 7. From -9 to -1 nothing is held and nothing lies before, so only
  // 0, the next point after the range, is left.
  const Case cases[] = {
      {"inside", 2.5, 6.5, {2, 3, 4, 5, 6, 7}}, {"from the first", 0, 3, {0, 1, 2, 3, 4}},
      {"to the last", 7, 9, {6, 7, 8, 9}},      {"past both ends", -5, 20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"between two points", 3.2, 3.8, {3, 4}}, {"before every point", -9, -1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xsOf(points.thinned(c.from, c.to, 100)), c.xs);
  }
}

// Against every point read one by one: each column's first, lowest, highest
// and last in their order, whatever blocks the column spans.
TEST(ChartPointsTest, ThinnedColumnsAreTheirFirstLowestHighestAndLastPoints) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-20, 40);
  std::vector<double> values(200000);
  // Rounding to tenths leaves some 600 different values among 200000 points, so columns often
  // reach their lowest or highest value more than once and the choice between equals is tested
  // too.
  for (double& v : values) v = std::round(value(random) * 10) / 10;
  const ChartPoints points = line(values, 0.25);
  struct Case {
    double from;
    double to;
    int columns;
  };
  // The last point is at 49999.75, so the first and last ranges run past it and have no point to
  // add after them. The last also starts before the first point and puts everything into one
  // column.
  for (const Case& c : {Case{0, 50000, 800}, Case{1234.5, 9876.25, 613}, Case{100, 200, 37}, Case{-10, 60000, 1}}) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " in " << c.columns);
    std::vector<ChartPoint> expected;
    std::size_t first = 0;
    while (first < values.size() && first * 0.25 < c.from) ++first;
    if (first > 0) expected.push_back(points[first - 1]);
    std::size_t last = first;
    while (last < values.size() && last * 0.25 <= c.to) ++last;
    const double width = (c.to - c.from) / c.columns;
    std::size_t i = first;
    for (int column = 0; column < c.columns; ++column) {
      // A column holds its left edge but not its right one. The last column is left open so that a
      // point exactly at the range's end, such as 200 in 100 to 200, isn't lost; the loop still
      // stops at last.
      const double edge = column == c.columns - 1 ? 1e99 : c.from + width * (column + 1);
      std::size_t end = i;
      while (end < last && points[end].x < edge) ++end;
      if (end == i) continue;
      std::size_t low = i;
      std::size_t high = i;
      for (std::size_t k = i; k < end; ++k) {
        // Strict comparisons keep the earliest of equal values, and the thinned points must settle
        // ties the same way.
        if (points[k].value < points[low].value) low = k;
        if (points[k].value > points[high].value) high = k;
      }
      // The picks are in index order, so a repeated one stands next to its twin and unique removes
      // it: for a first and lowest point 10, a highest 14 and a last 19, the four picks 10, 10,
      // 14, 19 become three.
      std::vector<std::size_t> picks{i, std::min(low, high), std::max(low, high), end - 1};
      picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
      for (std::size_t p : picks) expected.push_back(points[p]);
      i = end;
    }
    if (last < values.size()) expected.push_back(points[last]);

    const std::vector<ChartPoint> thinned = points.thinned(c.from, c.to, c.columns);
    ASSERT_EQ(thinned.size(), expected.size());
    for (std::size_t i = 0; i < thinned.size(); ++i) {
      EXPECT_EQ(thinned[i].x, expected[i].x) << i;
      EXPECT_EQ(thinned[i].value, expected[i].value) << i;
    }
    // At most four points come from each column, and one from beyond each end.
    EXPECT_LE(thinned.size(), 4u * static_cast<std::size_t>(c.columns) + 2);
  }
}

TEST(ChartPointsTest, ASinglePeakAmongAMillionPointsSurvives) {
  std::vector<double> values(1000000, 10.0);
  values[654321] = 38.5;
  values[123] = -12;
  const ChartPoints points = line(values);
  const std::vector<ChartPoint> thinned = points.thinned(0, 999999, 500);
  // 500 columns of about 2000 points each give at most 4 * 500 + 2 points.
  EXPECT_LE(thinned.size(), 2002u);
  const auto [low, high] = std::minmax_element(
      thinned.begin(), thinned.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; });
  EXPECT_EQ(high->x, 654321);
  EXPECT_EQ(high->value, 38.5);
  EXPECT_EQ(low->x, 123);
  EXPECT_TRUE(std::is_sorted(thinned.begin(), thinned.end(),
                             [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; }));
}

TEST(ChartPointsTest, PointsOutOfOrderAreGivenWhole) {
  ChartPoints points = line(std::vector<double>(1000, 1.0));
  // An x of 3 after 999 breaks the ascending order. All 1001 points then come back, where ten
  // columns would have given 42 at most.
  points.add(3, 2);
  EXPECT_FALSE(points.sorted());
  EXPECT_EQ(points.thinned(0, 999, 10).size(), 1001u);
}

TEST(ChartPointsTest, CopiesShareUntilOneChanges) {
  ChartPoints points = line({1, 2, 3});
  const ChartPoints drawn = points;
  // Equal addresses show that the copy holds the same storage, not a second set of equal values.
  EXPECT_EQ(&drawn[0], &points[0]);
  // The first change must part the two, or the add and the clear would reach the copy as well.
  points.add(3, 4);
  points.clear();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[2].value, 3);
  EXPECT_EQ(xsOf(drawn.thinned(0, 2, 10)), (std::vector<double>{0, 1, 2}));
  EXPECT_TRUE(points.empty());
}

TEST(ChartPointsTest, LabelsAndColoursBelongToThePointsThatHaveThem) {
  ChartPoints points;
  points.add(0, 1, QStringLiteral("00:00"));
  points.add(0.5, 2);
  points.add(1, 3, QString());
  points.add(2, 4, QStringLiteral("02:00"), 255);
  EXPECT_EQ(points.label(0), QStringLiteral("00:00"));
  EXPECT_EQ(points.label(1), QString());
  EXPECT_EQ(points.label(2), QString());
  EXPECT_EQ(points.label(3), QStringLiteral("02:00"));
  // An empty label counts as none, so of the four points just the first and the last have an
  // entry.
  EXPECT_EQ(points.labels().size(), 2u);
  EXPECT_EQ(points.colour(0), 0);
  EXPECT_EQ(points.colour(3), 255);
}

}  // namespace
}  // namespace nephelon

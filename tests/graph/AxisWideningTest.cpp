#include "graph/ChartModel.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

// The band is the least the left axis shows; values beyond it widen it out
// to a round step of about a tenth of the range, so frost below a band of
// 0 to 45 is drawn.
TEST(AxisWideningTest, ValuesOutsideTheBandWidenTheAxisToARoundStep) {
  struct Case {
    const char* name;
    double minimum, maximum;
    std::vector<double> values;
    double widenedMinimum, widenedMaximum;
  };
  const Case cases[] = {
      {"inside the band", 0, 45, {0, 12.5, 45}, 0, 45},
      {"frost", 0, 45, {-3.5, 9.7}, -5, 45},
      {"hard frost", 0, 45, {-17.2}, -20, 45},
      {"a heat wave", 0, 45, {46.1}, 0, 50},
      {"a storm's low pressure", 950, 1050, {948.3, 1001}, 940, 1050},
      {"no points", 0, 45, {}, 0, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartAxis axis;
    axis.minimum = c.minimum;
    axis.maximum = c.maximum;
    ChartPoints points;
    for (const double v : c.values) points.add(0, v);
    widenToHold(axis, points);
    EXPECT_DOUBLE_EQ(axis.minimum, c.widenedMinimum);
    EXPECT_DOUBLE_EQ(axis.maximum, c.widenedMaximum);
  }
}

}  // namespace
}  // namespace nephelon

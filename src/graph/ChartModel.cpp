/*
 * Changes a chart's data before it is drawn: resets it, appends series, colours it and stretches
 * an axis. Each function works directly on the model or axis it is given.
 */
#include "graph/ChartModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nephelon {

void ChartModel::clearSeriesAndTools() {
  series.clear();
  notes.clear();
  markerLines.clear();
  hoverTip = false;
}

int ChartModel::addSeries(const QString& title, qint32 colour, SeriesKind kind) {
  ChartSeries s;
  s.title = title;
  s.colour = colour;
  s.kind = kind;
  series.push_back(std::move(s));
  return static_cast<int>(series.size()) - 1;
}

void setChartColours(ChartModel& chart, qint32 textColour, qint32 backColour) {
  chart.panelColour = backColour;
  chart.legend.colour = backColour;
  chart.legend.fontColour = textColour;
  for (ChartAxis* axis : {&chart.bottom, &chart.left}) {
    axis->titleColour = textColour;
    axis->labelColour = textColour;
  }
}

// Only a side that is exceeded moves. An axis of 0 to 45 with a lowest value of -3.2 spans 48.2,
// so rough is 4.82, step becomes 5 and the minimum -5, while the maximum stays 45.
void widenToHold(ChartAxis& axis, const ChartPoints& points) {
  if (points.empty()) return;
  const auto [low, high] = std::minmax_element(
      points.begin(), points.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; });
  const double lowest = std::min(axis.minimum, low->value);
  const double highest = std::max(axis.maximum, high->value);
  if (lowest == axis.minimum && highest == axis.maximum) return;
  // A round step of about a tenth of the range drawn: 1, 2 or 5 times a power of ten.
  const double rough = std::max(1e-9, (highest - lowest) / 10.0);
  // The lower bound on rough keeps log10 away from zero.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if (step >= rough) break;
  }
  if (lowest < axis.minimum) axis.minimum = std::floor(lowest / step) * step;
  if (highest > axis.maximum) axis.maximum = std::ceil(highest / step) * step;
}

}  // namespace nephelon

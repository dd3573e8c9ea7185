#include "graph/ChartModel.h"

namespace nephelon {

void ChartModel::clearSeriesAndTools() {
  series.clear();
  notes.clear();
  markerLines.clear();
  hoverTip = false;
}

int ChartModel::addSeries(const QString& title, qint32 colour, SeriesKind kind) {
  series.push_back({title, colour, {}, kind});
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

}  // namespace nephelon

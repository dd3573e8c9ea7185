#pragma once
// Draws a chart model with QCustomPlot, the same way on screen and into a
// picture: series as lines, point labels as the bottom axis's labels, notes
// as boxed texts at their pixel places, marker lines across the plot, the
// legend at the right or below, the colour scheme of the model.
//
// render() replaces whatever the plot showed before; calling it again with
// another model leaves nothing of the first behind.

class QCustomPlot;

namespace nephelon {

class ChartModel;

class ChartRenderer {
 public:
  static void render(const ChartModel& chart, QCustomPlot& plot);
};

}  // namespace nephelon

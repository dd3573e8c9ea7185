#pragma once
// Draws a chart model with QCustomPlot, the same way on screen and into a
// picture: series as lines, point labels as the bottom axis's labels, notes
// as boxed texts at their pixel places, marker lines across the plot, the
// legend at the right or below, the colour scheme of the model. A palette
// with its own background and text colours (a window's) takes their place.
//
// render() replaces whatever the plot showed before; calling it again with
// another model leaves nothing of the first behind.

#include "render/ChartPalette.h"

class QCustomPlot;

namespace nephelon {

class ChartModel;

class ChartRenderer {
 public:
  static void render(const ChartModel& chart, QCustomPlot& plot, const ChartPalette& palette = {});
};

}  // namespace nephelon

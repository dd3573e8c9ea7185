#pragma once
// The colours a chart is dressed in beyond its model's series: the chart's
// background and texts (when set, in place of the model's panel, legend and
// text colours), the frame (axes, ticks, the legend's and the rose's
// circles) and the grid. A default one is the plain chart look the
// pictures have; of() takes a window's palette, so that the window's charts
// follow it. Series, bars, notes and marker lines keep their own colours.

#include <QColor>
#include <optional>

class QPalette;

namespace nephelon {

struct ChartPalette {
  std::optional<QColor> background;
  std::optional<QColor> text;
  QColor frame{Qt::black};
  QColor grid{200, 200, 200};

  [[nodiscard]] static ChartPalette of(const QPalette& palette);
};

}  // namespace nephelon

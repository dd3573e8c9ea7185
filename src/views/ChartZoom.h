#pragma once
// Zoom and pan on a chart the renderer drew: the wheel zooms the time axis
// about the mouse, dragging with the left button pans it; with Ctrl held
// both work on the value axis instead. A double click, or Home while the
// chart has the focus, returns to the ranges drawn.
//
// The ranges drawn are the ones the renderer last set: every change of an
// axis range that does not come from here is a new drawing and becomes the
// range to return to.

#include <QObject>
#include <QPointF>
#include <optional>
#include <qcustomplot.h>

namespace nephelon {

class ChartZoom final : public QObject {
  Q_OBJECT

 public:
  // Zooms plot; parented to it.
  explicit ChartZoom(QCustomPlot& plot);

  // Returns to the ranges drawn.
  void reset();
  // Zooms by factor (below 1 closer) about the coordinate at pixel on one
  // axis: the time axis, or the value axis when valueAxis.
  void zoom(double factor, double pixel, bool valueAxis);
  // Moves the ranges by so many pixels.
  void pan(double dxPixels, double dyPixels, bool valueAxis);
  [[nodiscard]] bool zoomed() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setRange(QCPAxis& axis, const QCPRange& range);

  QCustomPlot& plot_;
  QCPRange drawnX_;
  QCPRange drawnY_;
  bool changing_ = false;
  std::optional<QPointF> dragFrom_;
};

}  // namespace nephelon

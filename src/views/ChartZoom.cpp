/*
 * Lets the mouse and the keyboard change a plot's axis ranges and return to the ones drawn. An
 * event filter turns wheel, drag, double click and Home into zoom, pan and reset, which change the
 * axes through setRange. drawnX_ and drawnY_ hold the ranges to return to, and a range change that
 * arrives while changing_ is false overwrites them. Code added here must therefore go through
 * setRange as well.
 */
#include "views/ChartZoom.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

namespace nephelon {

namespace {

// One notch of the wheel shows this much of the range.
constexpr double kZoomPerNotch = 0.8;

}  // namespace

ChartZoom::ChartZoom(QCustomPlot& plot)
    : QObject(&plot), plot_(plot), drawnX_(plot.xAxis->range()), drawnY_(plot.yAxis->range()) {
  plot_.setFocusPolicy(Qt::StrongFocus);  // Home needs it
  plot_.installEventFilter(this);
  connect(plot_.xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& r) {
    if (!changing_) drawnX_ = r;
  });
  connect(plot_.yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& r) {
    if (!changing_) drawnY_ = r;
  });
}

bool ChartZoom::zoomed() const { return plot_.xAxis->range() != drawnX_ || plot_.yAxis->range() != drawnY_; }

void ChartZoom::setRange(QCPAxis& axis, const QCPRange& range) {
  // The axis emits rangeChanged from within its setRange, so the flag has to be up around that
  // call. Without it the zoomed range would be stored as the drawn one, and reset() would have
  // nothing to return to.
  changing_ = true;
  axis.setRange(range);
  changing_ = false;
}

void ChartZoom::reset() {
  if (!zoomed()) return;
  setRange(*plot_.xAxis, drawnX_);
  setRange(*plot_.yAxis, drawnY_);
  // A queued replot waits for the event loop, so several changes in a row cost one drawing.
  plot_.replot(QCustomPlot::rpQueuedReplot);
}

void ChartZoom::zoom(double factor, double pixel, bool valueAxis) {
  QCPAxis& axis = valueAxis ? *plot_.yAxis : *plot_.xAxis;
  const double centre = axis.pixelToCoord(pixel);
  const QCPRange r = axis.range();
  // Both ends move in proportion to their distance from centre, which keeps the point under the
  // mouse in place. With the range 0 to 100, centre 25 and factor 0.8 the result is 5 to 85, and
  // 25 is still a quarter of the way along.
  setRange(axis, QCPRange(centre + (r.lower - centre) * factor, centre + (r.upper - centre) * factor));
  plot_.replot(QCustomPlot::rpQueuedReplot);
}

void ChartZoom::pan(double dxPixels, double dyPixels, bool valueAxis) {
  QCPAxis& axis = valueAxis ? *plot_.yAxis : *plot_.xAxis;
  const double pixels = valueAxis ? dyPixels : dxPixels;
  // The range moves against the drag so that the curve follows the mouse. With 0 to 100 across 500
  // pixels, a drag of 50 to the right gives a shift of -10 and the range -10 to 90. Converting
  // through the axis also gets the sign right for the value axis, whose pixels count downwards.
  const double shift = axis.pixelToCoord(axis.coordToPixel(axis.range().lower) - pixels) - axis.range().lower;
  setRange(axis, QCPRange(axis.range().lower + shift, axis.range().upper + shift));
  plot_.replot(QCustomPlot::rpQueuedReplot);
}

bool ChartZoom::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &plot_) return false;
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      // angleDelta counts eighths of a degree, and a usual notch is 15 degrees, or 120. Two
      // notches forward give the factor 0.64, one notch back gives 1.25.
      const double notches = wheel->angleDelta().y() / 120.0;
      if (notches == 0) return false;
      const bool valueAxis = (wheel->modifiers() & Qt::ControlModifier) != 0;
      const QPointF at = wheel->position();
      zoom(std::pow(kZoomPerNotch, notches), valueAxis ? at.y() : at.x(), valueAxis);
      return true;
    }
    case QEvent::MouseButtonPress: {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::LeftButton) dragFrom_ = press->position();
      return false;
    }
    case QEvent::MouseMove: {
      const auto* move = static_cast<QMouseEvent*>(event);
      if (!dragFrom_ || (move->buttons() & Qt::LeftButton) == 0) return false;
      const QPointF now = move->position();
      pan(now.x() - dragFrom_->x(), now.y() - dragFrom_->y(), (move->modifiers() & Qt::ControlModifier) != 0);
      // Each move pans by the distance since the last one; with the starting point left in place,
      // earlier distance would be added again.
      dragFrom_ = now;
      return false;  // the hover tip still follows the mouse
    }
    case QEvent::MouseButtonRelease:
      dragFrom_.reset();
      return false;
    case QEvent::MouseButtonDblClick:
      reset();
      return true;
    case QEvent::KeyPress:
      // Home is consumed only when there is something to reset; otherwise the plot gets the key.
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Home && zoomed()) {
        reset();
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace nephelon

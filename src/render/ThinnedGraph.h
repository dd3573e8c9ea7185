#pragma once
// A line series drawn from its points thinned to the plot's pixel columns
// (ChartPoints::thinned): the graph holds only what one drawing needs, and
// thins again whenever the time axis's range or the plot's width changed,
// so a ten-year trace zooms and pans without drawing a million points, and
// shows every point once zoomed in close enough.
//
// Its labels give the time axis's ticks the same way: those in the range
// shown, thinned so rotated labels do not overlap, anchored to a grid of
// the label spacing so that panning does not make them jump.

#include "graph/ChartPoints.h"

#include <qcustomplot.h>

namespace nephelon {

class ThinnedGraph final : public QCPGraph {
 public:
  // Owned by keyAxis's plot, as any graph; points are shared, not copied.
  // It holds no data until thinned.
  ThinnedGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, ChartPoints points);

  // Thins the points of every graph of plot that needs it for the drawing
  // to come, for columns pixel columns (by default the plot's own width),
  // each graph in a thread of its own beside this one: a chart of three
  // ten-year traces thins in the time of one.
  static void thinAll(QCustomPlot& plot, int columns = 0);

 protected:
  void draw(QCPPainter* painter) override;

 private:
  // Whether the points drawn no longer fit the range and width shown.
  [[nodiscard]] bool stale() const;
  void thinFor(const QCPRange& range, int columns);

  ChartPoints points_;
  QCPRange thinnedRange_;
  int thinnedColumns_ = 0;
};

// Ticks at the labels of points, as many as fit at pixelsPerLabel on an axis
// planWidth pixels long for the whole range drawn.
class PointLabelTicker final : public QCPAxisTicker {
 public:
  PointLabelTicker(ChartPoints points, double pixelsPerLabel, double planWidth);

  void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision, QVector<double>& ticks,
                QVector<double>* subTicks, QVector<QString>* tickLabels) override;

 private:
  ChartPoints points_;
  double pixelsPerLabel_;
  double planWidth_;
};

}  // namespace nephelon

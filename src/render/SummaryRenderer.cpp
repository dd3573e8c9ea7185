/*
 * Adds a chart's title, bars and rose wedges to a plot, and sets the line widths and which axes
 * show. ChartRenderer calls clear() before it builds axes, legend and line graphs, and render()
 * once those exist. render() adds a new title row and new plot objects each time, so without
 * clear() they would pile up. What it creates belongs to the plot or its layouts, and clear()
 * finds it again by type.
 */
#include "render/SummaryRenderer.h"

#include "graph/ChartModel.h"
#include "render/ChartPalette.h"

#include <qcustomplot.h>

#include <algorithm>
#include <map>

namespace nephelon {

namespace {

// The lowest byte is red, then green, then blue: 255 is pure red and 65280 pure green.
QColor colourOf(qint32 n) { return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF); }

constexpr double kBarWidth = 0.7;    // of the space between two bars
// Each wedge spans 18 degrees, which leaves 4.5 between neighbours.
constexpr double kWedgeDegrees = 9;  // half a wedge; spokes are 22.5 apart
constexpr double kHeadroom = 1.1;

void addTitle(const ChartModel& chart, const ChartPalette& palette, QCustomPlot& plot) {
  if (chart.title.isEmpty()) return;
  // Moves the chart and any legend below it down one row, since cell (0, 0) is taken until then.
  // The tiny stretch factor set below leaves the spare height to the chart.
  plot.plotLayout()->insertRow(0);
  QFont font = plot.font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  auto* title = new QCPTextElement(&plot, chart.title.join(u'\n'), font);  // owned by the layout
  title->setTextColor(palette.text.value_or(colourOf(chart.legend.fontColour)));
  plot.plotLayout()->addElement(0, 0, title);
  plot.plotLayout()->setRowStretchFactor(0, 0.001);
}

// One QCPBars per colour, since a bar series has one brush; the legend shows
// the series once.
void addBars(const ChartSeries& s, QCustomPlot& plot) {
  std::map<qint32, QCPBars*> byColour;
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    const ChartPoint& p = s.points[i];
    const qint32 colour = s.points.colour(i);
    // The lookup itself adds a null entry for a new colour, so size() already counts it below: the
    // first colour keeps its legend entry and later ones lose theirs. Points coloured red, blue,
    // red make two QCPBars, with only the red one in the legend.
    QCPBars*& bars = byColour[colour];
    if (bars == nullptr) {
      bars = new QCPBars(plot.xAxis, plot.yAxis);  // owned by the plot
      bars->setName(s.title);
      // The width is in axis units: a bar at x = 3 reaches from 2.65 to 3.35. Points closer
      // together than 0.7 would overlap.
      bars->setWidth(kBarWidth);
      bars->setBrush(colourOf(colour));
      bars->setPen(QPen(Qt::black));
      if (byColour.size() > 1) bars->removeFromLegend();
    }
    bars->addData(p.x, p.value);
  }
}

void addRose(const ChartModel& chart, const ChartSeries& s, const ChartPalette& palette, QCustomPlot& plot) {
  const QColor text = palette.text.value_or(colourOf(chart.legend.fontColour));
  const QPen frame(palette.frame, 0, Qt::SolidLine, Qt::SquareCap);
  auto* angular = new QCPPolarAxisAngular(&plot);  // owned by the inset layout
  // The rectangle is in fractions of the axis rect, so the rose fills it at whatever size it has.
  plot.axisRect()->insetLayout()->addElement(angular, QRectF(0, 0, 1, 1));
  angular->setBackground(Qt::NoBrush);
  angular->setRangeDrag(false);
  angular->setRangeZoom(false);
  angular->setRange(0, 360);
  angular->setRangeReversed(true);  // counter-clockwise
  angular->setAngle(-90);           // 0 at the top
  angular->setTickLabelMode(QCPPolarAxisAngular::lmUpright);
  angular->setTickLabelColor(text);
  angular->setBasePen(frame);
  angular->setTickPen(frame);
  angular->setSubTickPen(frame);
  auto ticker = QSharedPointer<QCPAxisTickerText>::create();
  for (std::size_t i = 0; i < s.points.size(); ++i) ticker->addTick(s.points[i].x, s.points.label(i));
  angular->setTicker(ticker);
  angular->setSubTicks(false);
  angular->grid()->setAngularPen(QPen(palette.grid, 0, Qt::DotLine, Qt::SquareCap));
  angular->grid()->setRadialPen(QPen(palette.grid, 0, Qt::DotLine, Qt::SquareCap));

  QCPPolarAxisRadial* radial = angular->radialAxis();
  double highest = 0;
  for (const ChartPoint& p : s.points) highest = std::max(highest, p.value);
  // The scale ends a tenth beyond the longest wedge: a highest value of 20 gives 0 to 22. With no
  // positive value it is 0 to 1, as a range needs some length.
  radial->setRange(0, highest > 0 ? highest * kHeadroom : 1);
  // With wedges centred on 0 and 22.5 the gap runs from 9 to 13.5 degrees; its middle, 11.25, is
  // 90 - 78.75. A larger kWedgeDegrees narrows it.
  radial->setAngle(78.75);  // between N and NNE, in the gap between two wedges
  radial->setTickLabelMode(QCPPolarAxisRadial::lmUpright);
  radial->setTickLabelRotation(0);
  radial->setTickLabelColor(text);
  radial->setBasePen(frame);
  radial->setTickPen(frame);
  radial->setSubTickPen(frame);
  radial->setRangeDrag(false);
  radial->setRangeZoom(false);

  for (std::size_t i = 0; i < s.points.size(); ++i) {
    const ChartPoint& p = s.points[i];
    // A direction without a positive value gets no wedge but keeps its label, set above.
    if (p.value <= 0) continue;
    auto* wedge = new QCPPolarGraph(angular, radial);  // owned by the plot
    wedge->setPen(QPen(Qt::black));
    wedge->setBrush(colourOf(s.points.colour(i)));
    // The outline runs from the centre out along one edge, across and back: x = 90 with value 5
    // gives (81, 0), (81, 5), (99, 5), (99, 0). The final true says the keys are already
    // ascending; sorting could swap two points that share an angle. For x = 0 the keys start at -9
    // rather than 351, which keeps that order.
    wedge->setData({p.x - kWedgeDegrees, p.x - kWedgeDegrees, p.x + kWedgeDegrees, p.x + kWedgeDegrees},
                   {0, p.value, p.value, 0}, true);
    wedge->removeFromLegend();
  }
}

}  // namespace

void SummaryRenderer::clear(QCustomPlot& plot) {
  // Wedges go before their axis: they are children of the plot, so removing the axis alone would
  // leave them behind.
  for (QCPPolarGraph* g : plot.findChildren<QCPPolarGraph*>(Qt::FindDirectChildrenOnly)) {
    if (QCPPolarAxisAngular* axis = g->keyAxis()) axis->removeGraph(g);
  }
  QCPLayoutInset* inset = plot.axisRect()->insetLayout();
  // Counted down, because a removal shifts the later elements to lower indexes.
  for (int i = inset->elementCount() - 1; i >= 0; --i) {
    if (qobject_cast<QCPPolarAxisAngular*>(inset->elementAt(i)) != nullptr) inset->removeAt(i);
  }
  QCPLayoutGrid* layout = plot.plotLayout();
  for (int i = layout->elementCount() - 1; i >= 0; --i) {
    if (qobject_cast<QCPTextElement*>(layout->elementAt(i)) != nullptr) layout->removeAt(i);
  }
  // Closes the row the title left empty, so the chart is back at (0, 0), the cell ChartRenderer
  // places the legend around.
  layout->simplify();
  // Takes the bars too, which clearGraphs() would leave.
  plot.clearPlottables();
  plot.xAxis->setVisible(true);
  plot.yAxis->setVisible(true);
}

void SummaryRenderer::render(const ChartModel& chart, QCustomPlot& plot, const ChartPalette& palette) {
  addTitle(chart, palette, plot);
  plot.xAxis->setVisible(chart.bottom.visible);
  plot.yAxis->setVisible(chart.left.visible);
  int graph = 0;
  for (const ChartSeries& s : chart.series) {
    switch (s.kind) {
      case SeriesKind::Line:
        // Counts line series only, matching the order in which ChartRenderer added one graph for
        // each: in Line, Bar, Line the lines are graphs 0 and 1.
        if (QCPGraph* g = plot.graph(graph++)) {
          QPen pen = g->pen();
          pen.setWidth(s.lineWidth);
          g->setPen(pen);
        }
        break;
      case SeriesKind::Bar:
        addBars(s, plot);
        break;
      case SeriesKind::Rose:
        addRose(chart, s, palette, plot);
        break;
    }
  }
}

}  // namespace nephelon

#include "render/ChartRenderer.h"

#include "graph/ChartModel.h"
#include "render/ChartPalette.h"
#include "render/SummaryRenderer.h"
#include "render/TextContrast.h"
#include "render/ThinnedGraph.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace nephelon {

namespace {

QColor colourOf(qint32 n) { return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF); }

// The plot property that says its replots thin its lines first.
constexpr char kThinsBeforeReplot[] = "nephelonThinsBeforeReplot";

// Rotated labels need about this many pixels each along the axis.
constexpr double kLabelPixels = 14.0;

// The plot's width in pixels, before the layout is known: the chart less
// the left axis and, at the right, the legend.
double plotWidthEstimate(const ChartModel& chart) {
  const double legend = chart.legend.visible && chart.legend.place == LegendPlace::Right ? 160.0 : 0.0;
  return std::max(50.0, chart.width - 70.0 - legend);
}

void placeLegend(const ChartModel& chart, const ChartPalette& palette, QCustomPlot& plot) {
  QCPLegend* legend = plot.legend;
  if (QCPLayout* holder = legend->layout()) {
    holder->take(legend);
    // The column that held a legend at the right goes with it.
    if (holder != plot.plotLayout() && holder->layout() == plot.plotLayout()) plot.plotLayout()->remove(holder);
  }
  plot.plotLayout()->simplify();
  // A hidden legend stays out of the layout, leaving the plot the room.
  legend->setVisible(chart.legend.visible);
  if (!chart.legend.visible) return;
  if (chart.legend.place == LegendPlace::Bottom) {
    plot.plotLayout()->addElement(1, 0, legend);
    plot.plotLayout()->setRowStretchFactor(1, 0.001);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    // As many entries to a row as fit whole across the chart: a title is
    // never cut, long ones take a row each.
    const QFontMetrics metrics(legend->font());
    int widest = 0;
    for (const ChartSeries& s : chart.series) widest = std::max(widest, metrics.horizontalAdvance(s.title));
    const int entry = widest + legend->iconSize().width() + legend->iconTextPadding() + 12;
    legend->setWrap(std::clamp((chart.width - 20) / std::max(1, entry), 1, 3));
  } else {
    // At the top of a column of its own, as tall as its entries: a legend
    // given the whole column would spread its few entries down the chart.
    auto* column = new QCPLayoutGrid;
    plot.plotLayout()->addElement(0, 1, column);
    plot.plotLayout()->setColumnStretchFactor(1, 0.001);
    column->addElement(0, 0, legend);
    column->addElement(1, 0, new QCPLayoutElement(&plot));
    column->setRowStretchFactor(0, 0.001);
    column->setRowSpacing(0);
    // The legend's frame is drawn one pixel past its rectangle: at the
    // chart's right edge it would fall outside.
    column->setMargins(QMargins(0, 0, 1, 0));
    legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
    legend->setWrap(0);
  }
  legend->setBrush(palette.background.value_or(colourOf(chart.legend.colour)));
  legend->setTextColor(palette.text.value_or(colourOf(chart.legend.fontColour)));
  legend->setBorderPen(QPen(palette.frame, 0, Qt::SolidLine, Qt::SquareCap));
  legend->setIconSize(15, 10);
}

void styleAxis(const ChartAxis& model, const ChartPalette& palette, QCPAxis& axis) {
  axis.setRange(model.minimum, model.maximum);
  axis.setLabel(model.title);
  QFont bold = axis.labelFont();
  bold.setBold(true);
  axis.setLabelFont(bold);
  axis.setLabelColor(palette.text.value_or(colourOf(model.titleColour)));
  axis.setTickLabelColor(palette.text.value_or(colourOf(model.labelColour)));
  const QPen frame(palette.frame, 0, Qt::SolidLine, Qt::SquareCap);
  axis.setBasePen(frame);
  axis.setTickPen(frame);
  axis.setSubTickPen(frame);
  axis.grid()->setPen(QPen(palette.grid, 0, Qt::DotLine, Qt::SquareCap));
  axis.grid()->setZeroLinePen(QPen(palette.grid, 0, Qt::SolidLine, Qt::SquareCap));
}

// The bottom axis shows the point labels of the first series that has any,
// thinned so rotated labels do not overlap; without labels, numbers at the
// model's increment (or a multiple of it, where the increment is too dense).
void setBottomTicks(const ChartModel& chart, QCPAxis& axis) {
  const double span = std::max(1e-9, chart.bottom.maximum - chart.bottom.minimum);
  const double spacing = span * kLabelPixels / plotWidthEstimate(chart);
  if (!chart.bottom.labels.empty()) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    double last = -std::numeric_limits<double>::infinity();
    for (const auto& [x, label] : chart.bottom.labels) {
      if (x < last + spacing) continue;
      ticker->addTick(x, label);
      last = x;
    }
    axis.setTicker(ticker);
    axis.setSubTicks(false);
    return;
  }
  for (const ChartSeries& s : chart.series) {
    if (s.points.labels().empty()) continue;
    // Thinned again for each range shown, so a zoomed chart has its labels.
    axis.setTicker(QSharedPointer<PointLabelTicker>::create(s.points, kLabelPixels, plotWidthEstimate(chart)));
    axis.setSubTicks(false);
    return;
  }
  auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
  const double increment = chart.bottom.increment > 0 ? chart.bottom.increment : 1.0;
  ticker->setTickStep(increment * std::max(1.0, std::ceil(spacing / increment)));
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
  axis.setTicker(ticker);
  axis.setSubTicks(false);
}

void addSeries(const ChartSeries& s, QCustomPlot& plot) {
  auto* graph = new ThinnedGraph(plot.xAxis, plot.yAxis, s.points);  // owned by the plot
  graph->setName(s.title);
  graph->setPen(QPen(colourOf(s.colour)));
  graph->setLineStyle(QCPGraph::lsLine);
}

void addNote(const ChartNote& note, int chartWidth, int raise, QCustomPlot& plot) {
  auto* text = new QCPItemText(&plot);  // owned by the plot
  text->setClipToAxisRect(false);
  text->setLayer(QStringLiteral("legend"));  // above the axes' labels it may cover
  text->position->setType(QCPItemPosition::ptAbsolute);
  // The note keeps its place unless that would cut its text at the chart's
  // right edge; then it moves left just enough to be read whole.
  const int width = QFontMetrics(text->font()).horizontalAdvance(note.text) + 8;
  text->position->setCoords(std::max(0, std::min(note.left, chartWidth - width - 2)), std::max(0, note.top - raise));
  text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setText(note.text);
  text->setBrush(colourOf(note.boxColour));
  text->setColor(readableTextColour(colourOf(note.boxColour)));
  text->setPen(QPen(Qt::black));
  text->setPadding(QMargins(3, 1, 3, 1));
}

void addMarker(const ChartMarkerLine& line, QCustomPlot& plot) {
  auto* marker = new QCPItemStraightLine(&plot);  // owned by the plot
  marker->point1->setCoords(line.x, 0);
  marker->point2->setCoords(line.x, 1);
  marker->setPen(QPen(colourOf(line.colour)));
}

}  // namespace

void ChartRenderer::render(const ChartModel& chart, QCustomPlot& plot, const ChartPalette& palette) {
  SummaryRenderer::clear(plot);
  plot.clearGraphs();
  plot.clearItems();
  // Crisp one-pixel lines: a year of readings draws faster, and the
  // picture's few flat colours survive the GIF palette.
  plot.setNotAntialiasedElements(QCP::aePlottables | QCP::aeItems | QCP::aeLegendItems | QCP::aeGrid);
  plot.setBackground(QBrush(palette.background.value_or(colourOf(chart.panelColour))));
  plot.axisRect()->setBackground(Qt::NoBrush);
  plot.xAxis2->setVisible(false);
  plot.yAxis2->setVisible(false);
  styleAxis(chart.left, palette, *plot.yAxis);
  styleAxis(chart.bottom, palette, *plot.xAxis);
  plot.xAxis->setTickLabelRotation(90);
  setBottomTicks(chart, *plot.xAxis);
  placeLegend(chart, palette, plot);
  for (const ChartSeries& s : chart.series) {
    if (s.kind == SeriesKind::Line) addSeries(s, plot);
  }
  // Thinned at once, so the graphs hold their data before the first
  // drawing: for the plot's width as last laid out, which a new drawing of
  // the same chart keeps, or else for the chart's whole width, which the
  // plot's never exceeds.
  const int laidOut = plot.axisRect()->width();
  ThinnedGraph::thinAll(plot, laidOut > 0 && laidOut <= chart.width ? laidOut : chart.width);
  // Once per plot: before each replot its long lines are thinned together.
  if (!plot.property(kThinsBeforeReplot).toBool()) {
    plot.setProperty(kThinsBeforeReplot, true);
    QObject::connect(&plot, &QCustomPlot::beforeReplot, &plot, [&plot] { ThinnedGraph::thinAll(plot); });
  }
  for (const ChartMarkerLine& line : chart.markerLines) addMarker(line, plot);
  // A legend below the plot takes the chart's bottom rows, where the notes
  // sit: they move up by its height so that neither hides the other.
  int raise = 0;
  if (chart.legend.visible && chart.legend.place == LegendPlace::Bottom && !chart.series.empty()) {
    const int perRow = std::max(1, plot.legend->wrap());
    const int rows = (static_cast<int>(chart.series.size()) + perRow - 1) / perRow;
    raise = rows * (QFontMetrics(plot.legend->font()).height() + 2) + 8;
  }
  for (const ChartNote& note : chart.notes) addNote(note, chart.width, raise, plot);
  SummaryRenderer::render(chart, plot, palette);
}

}  // namespace nephelon

#include "render/ThinnedGraph.h"

#include <algorithm>
#include <cmath>
#include <QThreadPool>
#include <latch>
#include <limits>
#include <utility>

namespace nephelon {

namespace {

// The least round step at least spacing: 1, 2, 3, 6 or 12 hours, days of
// 24, 48 or 72 hours, a week, a fortnight, 30, 60, 90, 180 days, a year, and
// doublings of it; below an hour the spacing itself.
double roundStep(double spacing) {
  if (spacing < 1) return spacing;
  for (const double step : {1.0, 2.0, 3.0, 6.0, 12.0, 24.0, 48.0, 72.0, 168.0, 336.0, 720.0, 1440.0, 2160.0, 4320.0}) {
    if (step >= spacing) return step;
  }
  double step = 8760.0;
  while (step < spacing) step *= 2;
  return step;
}

}  // namespace

ThinnedGraph::ThinnedGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, ChartPoints points)
    : QCPGraph(keyAxis, valueAxis), points_(std::move(points)) {}

bool ThinnedGraph::stale() const {
  // Thinned for the columns of a plot a little wider is as good, and the
  // first drawing need not thin twice for a width guessed before layout.
  const int columns = keyAxis()->axisRect()->width();
  return thinnedColumns_ == 0 || keyAxis()->range() != thinnedRange_ || columns > thinnedColumns_ ||
         2 * columns < thinnedColumns_;
}

void ThinnedGraph::draw(QCPPainter* painter) {
  // thinAll ran before the replot; a width the layout changed since is caught here.
  if (stale()) thinFor(keyAxis()->range(), keyAxis()->axisRect()->width());
  QCPGraph::draw(painter);
}

void ThinnedGraph::thinAll(QCustomPlot& plot, int columns) {
  std::vector<ThinnedGraph*> due;
  for (int g = 0; g < plot.graphCount(); ++g) {
    auto* graph = dynamic_cast<ThinnedGraph*>(plot.graph(g));
    if (graph != nullptr && (columns > 0 || graph->stale())) due.push_back(graph);
  }
  const auto thin = [columns](ThinnedGraph* graph) {
    graph->thinFor(graph->keyAxis()->range(), columns > 0 ? columns : graph->keyAxis()->axisRect()->width());
  };
  if (due.empty()) return;
  // Each pooled thread reads its graph's own points and fills its graph's
  // own data; the pool's threads are kept, so a zoom step starts none.
  std::latch done(static_cast<std::ptrdiff_t>(due.size() - 1));
  for (std::size_t g = 1; g < due.size(); ++g) {
    QThreadPool::globalInstance()->start([&thin, &done, graph = due[g]] {
      thin(graph);
      done.count_down();
    });
  }
  thin(due.front());
  done.wait();
}

void ThinnedGraph::thinFor(const QCPRange& range, int columns) {
  thinnedRange_ = range;
  thinnedColumns_ = columns;
  const std::vector<ChartPoint> drawn = points_.thinned(range.lower, range.upper, std::max(1, columns));
  QVector<QCPGraphData> data;
  data.reserve(static_cast<qsizetype>(drawn.size()));
  for (const ChartPoint& p : drawn) data.push_back(QCPGraphData(p.x, p.value));
  // Thinned points come in x order; points out of order come whole, sorted here.
  mDataContainer->set(data, points_.sorted());
}

PointLabelTicker::PointLabelTicker(ChartPoints points, double pixelsPerLabel, double planWidth)
    : points_(std::move(points)), pixelsPerLabel_(pixelsPerLabel), planWidth_(std::max(1.0, planWidth)) {}

void PointLabelTicker::generate(const QCPRange& range, const QLocale& /*locale*/, QChar /*formatChar*/,
                                int /*precision*/, QVector<double>& ticks, QVector<double>* subTicks,
                                QVector<QString>* tickLabels) {
  ticks.clear();
  if (subTicks != nullptr) subTicks->clear();
  if (tickLabels != nullptr) tickLabels->clear();
  const std::vector<PointLabel>& labels = points_.labels();
  const double spacing = std::max(1e-9, range.size()) * pixelsPerLabel_ / planWidth_;
  const auto xOf = [this](const PointLabel& l) { return points_[l.point].x; };
  const auto take = [&](const PointLabel& l) {
    ticks.push_back(xOf(l));
    if (tickLabels != nullptr) tickLabels->push_back(l.text);
  };
  if (!points_.sorted()) {
    double last = -std::numeric_limits<double>::infinity();
    for (const PointLabel& l : labels) {
      if (!range.contains(xOf(l)) || xOf(l) < last + spacing) continue;
      take(l);
      last = xOf(l);
    }
    return;
  }
  // The first label of each cell of a grid of round steps (hours, days,
  // weeks on the graph's hour axis) at least as wide as the spacing, one
  // spacing at least after the one before: the labels chosen stay put while
  // the range pans, and are found by search, so a range of a million points
  // costs as many steps as there are ticks.
  const double cell = roundStep(spacing);
  const auto from = [&](double x) {
    return std::lower_bound(labels.begin(), labels.end(), x,
                            [&](const PointLabel& l, double at) { return xOf(l) < at; });
  };
  double last = -std::numeric_limits<double>::infinity();
  for (auto l = from(std::floor(range.lower / cell) * cell); l != labels.end() && xOf(*l) <= range.upper;) {
    const double x = xOf(*l);
    if (x >= range.lower && x >= last + spacing) {
      take(*l);
      last = x;
    }
    l = from(std::max(std::floor(x / cell) * cell + cell, last + spacing));
  }
}

}  // namespace nephelon

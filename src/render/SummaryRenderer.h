#pragma once
// What the summaries' charts add to the chart renderer's work: title lines
// above the plot, hidden axes, line widths, bars (one colour per bar) and
// the wind rose. ChartRenderer calls clear() before it lays the plot out and
// render() after it has drawn the line series, so a plot can show a rose,
// then bars, then lines, and nothing of one is left in the next.
//
// The rose is a QCustomPlot polar axis laid over the (hidden) axis rect:
// north up, the angle of a point counted counter-clockwise from north, the
// points' labels (the compass names) at their spokes, and each spoke a
// filled wedge of its point's colour reaching out to its value. The title,
// the rose's texts, circles and grid take the palette's colours where it
// has them (ChartRenderer's).

class QCustomPlot;

namespace nephelon {

class ChartModel;
struct ChartPalette;

class SummaryRenderer {
 public:
  static void clear(QCustomPlot& plot);
  static void render(const ChartModel& chart, QCustomPlot& plot, const ChartPalette& palette);
};

}  // namespace nephelon

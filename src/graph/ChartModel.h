#pragma once
// A chart as data: what the history graph's drawing fills and what a view
// renders, on screen or into a picture. Nothing here draws; the renderer of
// the widgets library turns a model into pixels, and tests read the model.
//
// Colours are colour numbers (red + 256 green + 65536 blue). Positions of
// notes are pixels from the chart's top-left corner; X values of points and
// marker lines are in the units of the bottom axis.

#include "graph/ChartPoints.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <utility>
#include <vector>

namespace nephelon {

// How a series is drawn. A bar's or a spoke's colour is its point's; a rose
// spoke lies at its point's x in degrees counter-clockwise from north.
enum class SeriesKind { Line, Bar, Rose };

struct ChartSeries {
  QString title;
  qint32 colour = 0;
  ChartPoints points;
  SeriesKind kind = SeriesKind::Line;
  int lineWidth = 1;  // pixels
  // The label of a unit the values were converted to, shown after them
  // where they are read one by one; empty for values in the stored unit.
  QString unit;
};

// A text in a coloured box at a fixed place (the max/min note of a trace).
struct ChartNote {
  QString text;
  qint32 boxColour = 0;
  int left = 0;
  int top = 0;
  int series = -1;  // the series whose values it gives
};

// A vertical line across the plot at an X position (a stability transition).
struct ChartMarkerLine {
  double x = 0;
  qint32 colour = 0;
};

struct ChartAxis {
  double minimum = 0;
  double maximum = 1;
  double increment = 0;  // 0: the renderer chooses
  QString title;
  qint32 titleColour = 0;
  qint32 labelColour = 0;
  bool visible = true;
  // Fixed tick labels at their X; when empty, the points' labels or numbers.
  std::vector<std::pair<double, QString>> labels{};
};

enum class LegendPlace { Right, Bottom };

struct ChartLegend {
  bool visible = true;
  LegendPlace place = LegendPlace::Right;
  qint32 colour = 0xFFFFFF;
  qint32 fontColour = 0;
};

class ChartModel {
 public:
  // Picture size: the chart measured 9200 x 7000 twips at 15 twips a pixel.
  static constexpr int kPictureWidth = 613;
  static constexpr int kPictureHeight = 467;
  // The history chart's panel colour as the window's form sets it.
  static constexpr qint32 kCreamPanel = 255 + 256 * 255 + 65536 * 242;

  // Removes every series and every tool (notes, marker lines, hover tip);
  // axes, legend, colours and size stay.
  void clearSeriesAndTools();

  // Appends a series and returns its number (from 0).
  int addSeries(const QString& title, qint32 colour, SeriesKind kind = SeriesKind::Line);

  std::vector<ChartSeries> series;
  QStringList title;  // lines above the plot; none: no title
  std::vector<ChartNote> notes;
  std::vector<ChartMarkerLine> markerLines;
  bool hoverTip = false;  // resting on a point shows its value
  ChartAxis left;
  ChartAxis bottom{0, 24, 1, QStringLiteral("Time"), 0, 0};
  ChartLegend legend;
  qint32 panelColour = kCreamPanel;
  int width = kPictureWidth;
  int height = kPictureHeight;
};

// The colour scheme: panel and legend get the back colour, the legend's
// text and both axes' titles and labels the text colour. Series colours, the
// plot area and the grid are left alone.
void setChartColours(ChartModel& chart, qint32 textColour, qint32 backColour);

// Widens axis just enough, out to a round step, that every value of points
// lies within it; a range that holds them all stays as it is. So a band is
// the least the axis shows, and frost below a band of 0 to 45 is drawn.
void widenToHold(ChartAxis& axis, const ChartPoints& points);

}  // namespace nephelon

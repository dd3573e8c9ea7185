// A long trace drawn as the window draws it: thinned to the plot's pixel
// columns with its peaks, every point once zoomed in, and time labels that
// follow the range shown and stay put while it pans.

#include "graph/ChartModel.h"
#include "render/ChartRenderer.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace nephelon {
namespace {

constexpr qint32 kRed = 255;
constexpr int kPoints = 1000000;  // nine and a half years of 5-minute readings
constexpr int kSpike = 700001;

QApplication& application() {
  static int argc = 1;
  static char name[] = "thinned-graph-test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

class ThinnedGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chart.width = 800;
    chart.height = 500;
    chart.legend.visible = false;
    chart.left = {0, 45, 0, QStringLiteral("Celcius"), 0, 0};
    chart.bottom.minimum = 0;
    chart.bottom.maximum = kPoints / 12.0;
    const int s = chart.addSeries(QStringLiteral("Garden: Temperature Out"), kRed);
    ChartPoints& points = chart.series[static_cast<std::size_t>(s)].points;
    for (int i = 0; i < kPoints; ++i) {
      const double value = i == kSpike ? 40.0 : 10.0 + (i % 288) / 288.0;
      if (i % 12 == 0) {
        points.add(i / 12.0, value, QStringLiteral("%1:00").arg((i / 12) % 24, 2, 10, QLatin1Char('0')));
      } else {
        points.add(i / 12.0, value);
      }
    }
    plot.resize(chart.width, chart.height);
    ChartRenderer::render(chart, plot);
    plot.replot();
  }

  // The tick labels shown, with their positions.
  std::vector<std::pair<double, QString>> ticks() {
    plot.replot();
    std::vector<std::pair<double, QString>> out;
    const QVector<double> at = plot.xAxis->tickVector();
    const QVector<QString> labels = plot.xAxis->tickVectorLabels();
    for (qsizetype i = 0; i < at.size(); ++i) out.emplace_back(at[i], labels[i]);
    return out;
  }

  QApplication& app = application();  // before any widget
  ChartModel chart;
  QCustomPlot plot;
};

TEST_F(ThinnedGraphTest, TheWholeRangeIsDrawnFromAFewPointsAColumnWithItsPeak) {
  const int columns = plot.axisRect()->width();
  EXPECT_LE(plot.graph(0)->dataCount(), 4 * columns + 2);
  EXPECT_GT(plot.graph(0)->dataCount(), columns);
  const QImage image = plot.toPixmap(chart.width, chart.height).toImage().convertToFormat(QImage::Format_RGB32);
  // The spike's column is red up at 40, nowhere else is the trace that high.
  const int x = static_cast<int>(std::lround(plot.xAxis->coordToPixel(kSpike / 12.0)));
  const int y = static_cast<int>(std::lround(plot.yAxis->coordToPixel(39.0)));
  bool red = false;
  for (int dx = -1; dx <= 1; ++dx) red = red || image.pixel(x + dx, y) == qRgb(255, 0, 0);
  EXPECT_TRUE(red);
  EXPECT_NE(image.pixel(x - 100, y), qRgb(255, 0, 0));
}

TEST_F(ThinnedGraphTest, ZoomedInEveryPointOfTheRangeIsDrawn) {
  const double from = kSpike / 12.0 - 12;
  plot.xAxis->setRange(from, from + 24);  // a day: 288 readings
  plot.replot();
  EXPECT_EQ(plot.graph(0)->dataCount(), 288 + 1 + 2);  // both ends' readings, and one beyond each
  bool found = false;
  const QCPRange values = plot.graph(0)->getValueRange(found);
  ASSERT_TRUE(found);
  const double low = values.lower;
  const double high = values.upper;
  EXPECT_EQ(high, 40.0);
  EXPECT_GE(low, 10.0);
}

TEST_F(ThinnedGraphTest, LabelsFollowTheRangeAndStayPutWhilePanning) {
  const auto whole = ticks();
  ASSERT_GE(whole.size(), 5u);
  const int columns = plot.axisRect()->width();
  for (std::size_t i = 1; i < whole.size(); ++i) {
    EXPECT_GE(plot.xAxis->coordToPixel(whole[i].first) - plot.xAxis->coordToPixel(whole[i - 1].first), 14 * 0.9)
        << whole[i].second.toStdString();
  }
  EXPECT_LT(whole.size(), static_cast<std::size_t>(columns / 10));

  // A day shows its hours; an hour's pan moves them, it does not choose others.
  plot.xAxis->setRange(1000 * 24, 1001 * 24);
  const auto day = ticks();
  ASSERT_GE(day.size(), 12u);
  EXPECT_EQ(day.front().second, QStringLiteral("00:00"));
  plot.xAxis->setRange(1000 * 24 + 1, 1001 * 24 + 1);
  const auto panned = ticks();
  for (const auto& [x, label] : day) {
    if (x < 1000 * 24 + 1) continue;
    EXPECT_NE(std::find(panned.begin(), panned.end(), std::make_pair(x, label)), panned.end()) << label.toStdString();
  }
}

}  // namespace
}  // namespace nephelon

// The summaries' charts as pictures: where the rose's spokes point, bars in
// their colours, and nothing of one chart left in the next.

#include "graph/ChartModel.h"
#include "render/ChartPictureFile.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

constexpr qint32 kGreen = 256 * 255;
constexpr qint32 kBlue = 255 * 65536;

QApplication& application() {
  static int argc = 1;
  static char name[] = "summary-renderer-test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

class SummaryRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)application(); }

  QImage picture(const ChartModel& chart) {
    const QString path = t.path(QStringLiteral("chart.png"));
    EXPECT_TRUE(pictures.writePicture(chart, path));
    return QImage(path).convertToFormat(QImage::Format_RGB32);
  }

  // The mean position of the pixels of exactly this colour; none: (-1, -1).
  static QPointF centreOf(const QImage& image, qint32 colour) {
    const QRgb wanted = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    double x = 0;
    double y = 0;
    int n = 0;
    for (int j = 0; j < image.height(); ++j) {
      for (int i = 0; i < image.width(); ++i) {
        if (image.pixel(i, j) == wanted) {
          x += i;
          y += j;
          ++n;
        }
      }
    }
    return n == 0 ? QPointF(-1, -1) : QPointF(x / n, y / n);
  }

  static ChartModel rose(double angle, const QString& name) {
    ChartModel chart;
    chart.title = QStringList{QStringLiteral("Accumulation Chart")};
    chart.left.visible = false;
    chart.bottom.visible = false;
    chart.legend.visible = false;
    const int s = chart.addSeries(QString(), kGreen, SeriesKind::Rose);
    for (int i = 0; i < 16; ++i) {
      const double a = i * 22.5;
      chart.series[static_cast<std::size_t>(s)].points.add(a, a == angle ? 10.0 : 0.0,
                                                           a == angle ? name : QStringLiteral("x"), kGreen);
    }
    return chart;
  }

  testing::TestEnv t;
  ChartPictureFile pictures;
};

// North up, angles counted counter-clockwise: W (90) on the left.
TEST_F(SummaryRendererTest, RoseSpokesPointTheirWay) {
  struct Case {
    double angle;
    const char* name;
    int dx;  // -1 left of the middle, 0 on it, 1 right of it
    int dy;  // -1 above, 0 on it, 1 below
  };
  for (const Case& c : {Case{0, "N", 0, -1}, Case{90, "W", -1, 0}, Case{180, "S", 0, 1}, Case{270, "E", 1, 0},
                        Case{45, "NW", -1, -1}}) {
    SCOPED_TRACE(c.name);
    const QImage image = picture(rose(c.angle, QString::fromLatin1(c.name)));
    ASSERT_EQ(image.size(), QSize(613, 467));
    const QPointF spoke = centreOf(image, kGreen);
    ASSERT_GE(spoke.x(), 0) << "no spoke drawn";
    // The rose's middle: the plot's middle below the title.
    const QPointF middle(613 / 2.0, (467 + 30) / 2.0);
    const auto side = [](double d) { return d < -20 ? -1 : d > 20 ? 1 : 0; };
    EXPECT_EQ(side(spoke.x() - middle.x()), c.dx) << spoke.x();
    EXPECT_EQ(side(spoke.y() - middle.y()), c.dy) << spoke.y();
  }
}

// Bars take their points' colours; after bars and a rose, a plain line
// chart shows neither.
TEST_F(SummaryRendererTest, BarsInTheirColoursAndNothingLeftBehind) {
  ChartModel bars;
  bars.bottom = {-1, 31, 0, QString(), 0, 0};
  bars.left = {0, 5, 0, QString(), 0, 0};
  const int s = bars.addSeries(QStringLiteral("Rainfall"), kBlue, SeriesKind::Bar);
  bars.series[static_cast<std::size_t>(s)].points.add(0, 4, QStringLiteral("01"), kBlue);
  bars.series[static_cast<std::size_t>(s)].points.add(1, 3, QStringLiteral("02"), kGreen);
  const QImage barImage = picture(bars);
  const QPointF blue = centreOf(barImage, kBlue);
  const QPointF green = centreOf(barImage, kGreen);
  ASSERT_GE(blue.x(), 0);
  ASSERT_GE(green.x(), 0);
  EXPECT_LT(blue.x(), green.x()) << "bar 0 left of bar 1";
  EXPECT_LT(blue.y(), green.y()) << "the taller bar reaches higher";

  ASSERT_GE(centreOf(picture(rose(0, QStringLiteral("N"))), kGreen).x(), 0);
  ChartModel lines;
  lines.legend.visible = false;
  const int l = lines.addSeries(QStringLiteral("Max"), 255);
  lines.series[static_cast<std::size_t>(l)].points.add(0, 0.5);
  lines.series[static_cast<std::size_t>(l)].points.add(24, 0.5);
  lines.series[static_cast<std::size_t>(l)].lineWidth = 4;
  const QImage lineImage = picture(lines);
  EXPECT_EQ(centreOf(lineImage, kGreen).x(), -1);
  EXPECT_EQ(centreOf(lineImage, kBlue).x(), -1);
  EXPECT_GE(centreOf(lineImage, 255).x(), 0) << "the line is drawn";
}

}  // namespace
}  // namespace nephelon

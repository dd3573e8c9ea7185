// The notes' text colour: black or white, whichever reads better on the box.

#include "render/TextContrast.h"

#include "graph/ChartModel.h"
#include "render/ChartRenderer.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace nephelon {
namespace {

// The ratio is (lighter + 0.05) / (darker + 0.05) on luminances from 0 to 1: black and white give
// 1.05 / 0.05 = 21, and red, with luminance 0.2126, against white gives 1.05 / 0.2626, about 4.0.
// The first two rows swap the colours, so argument order must not matter.
TEST(TextContrastTest, TheRatioFollowsTheRelativeLuminanceFormula) {
  struct Case {
    QColor a;
    QColor b;
    double ratio;
  };
  const Case cases[] = {
      {Qt::black, Qt::white, 21.0},         {Qt::white, Qt::black, 21.0},
      {Qt::white, Qt::white, 1.0},          {QColor(0, 0, 128), Qt::black, 1.31},     // dark blue
      {QColor(0, 0, 128), Qt::white, 16.0}, {QColor(255, 255, 0), Qt::black, 19.56},  // yellow
      {QColor(255, 0, 0), Qt::white, 4.0},  {QColor(128, 128, 128), Qt::black, 5.32},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString() << " " << c.b.name().toStdString();
  }
}

TEST(TextContrastTest, TheTextIsWhateverContrastsMoreAndAlwaysAtLeastFourAndAHalf) {
  struct Case {
    QColor box;
    QColor text;
  };
  const Case cases[] = {
      {QColor(0, 0, 128), Qt::white},   {QColor(0, 0, 255), Qt::white},     {QColor(255, 0, 0), Qt::black},
      {QColor(0, 128, 0), Qt::white},   {QColor(255, 255, 0), Qt::black},   {QColor(0, 255, 255), Qt::black},
      {QColor(128, 0, 128), Qt::white}, {QColor(192, 192, 192), Qt::black}, {Qt::black, Qt::white},
      {Qt::white, Qt::black},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readableTextColour(c.box), c.text) << c.box.name().toStdString();
  }
  // The better of black and white is weakest where both give the same ratio, the square root of 21
  // or about 4.58, so 4.5 is within reach for every grey. Steps of 5 include both 0 and 255.
  for (int grey = 0; grey < 256; grey += 5) {
    const QColor box(grey, grey, grey);
    EXPECT_GE(contrastRatio(box, readableTextColour(box)), 4.5) << grey;
  }
}

TEST(TextContrastTest, ANoteOnTheChartTakesTheTextColourOfItsBox) {
  // QCustomPlot is a widget, so the application must exist before it. The arguments are static
  // because QApplication keeps referring to them.
  static int argc = 1;
  static char name[] = "text-contrast-test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  ChartModel chart;
  chart.width = 400;
  chart.height = 300;
  for (const qint32 box : {0x800000, 0x00FFFF}) {  // dark blue, yellow (the model's colours are BGR)
    ChartNote note;
    note.text = QStringLiteral("12.5");
    note.boxColour = box;
    chart.notes.push_back(note);
  }
  QCustomPlot plot;
  plot.resize(400, 300);
  ChartRenderer::render(chart, plot);
  ASSERT_EQ(plot.itemCount(), 2);
  // Items are expected in the order of the notes: item 0 has the dark blue box, item 1 the yellow
  // one.
  EXPECT_EQ(qobject_cast<QCPItemText*>(plot.item(0))->color(), QColor(Qt::white));
  EXPECT_EQ(qobject_cast<QCPItemText*>(plot.item(1))->color(), QColor(Qt::black));
}

}  // namespace
}  // namespace nephelon

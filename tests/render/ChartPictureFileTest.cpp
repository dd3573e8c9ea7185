// Chart models rendered offscreen and written as picture files: read back
// and looked at pixel by pixel, and the faults a folder can have.

#include "graph/ChartModel.h"
#include "graph/Palette.h"
#include "render/ChartPictureFile.h"
#include "support/TestEnv.h"
#include "support/WidgetApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace nephelon::testing {
namespace {

constexpr qint32 kBack = colourNumber(10, 60, 200);
constexpr qint32 kTrace = colourNumber(255, 0, 0);

// A picture as the export dresses it: one red trace rising across the day.
ChartModel pictureModel(LegendPlace place = LegendPlace::Bottom) {
  ChartModel chart;
  setChartColours(chart, colourNumber(255, 255, 0), kBack);
  chart.legend.place = place;
  chart.left = {0, 45, 0, QStringLiteral("Celcius"), 0, 0};
  chart.bottom.maximum = 24;
  const int s = chart.addSeries(QStringLiteral("Garden: Temperature Out"), kTrace);
  for (int i = 0; i <= 96; ++i) {
    chart.series[static_cast<std::size_t>(s)].points.add(
        i / 4.0, 5 + i * 0.35, i % 4 == 0 ? QStringLiteral("%1:00").arg(i / 4, 2, 10, QLatin1Char('0')) : QString());
  }
  chart.notes.push_back({QStringLiteral("Max: 38.6 @ 24:00  Min: 5 @ 00:00"), colourNumber(0, 255, 0), 300, 20, 0});
  return chart;
}

class ChartPictureFileTest : public ::testing::Test {
 protected:
  void SetUp() override { nephelon::testing::widgetApplication(); }
  TestEnv t;
  ChartPictureFile writer;
};

int countColour(const QImage& image, QColor colour, int fromRow = 0) {
  int n = 0;
  for (int y = fromRow; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour ? 1 : 0;
  }
  return n;
}

TEST_F(ChartPictureFileTest, AGifOfThePictureSizeWithTheBackColourAndTheTrace) {
  const QString path = t.path(QStringLiteral("wgraph0.gif"));
  ASSERT_TRUE(writer.writePicture(pictureModel(), path));
  QImage image(path, "GIF");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 613);
  EXPECT_EQ(image.height(), 467);
  EXPECT_EQ(image.pixelColor(2, 2), QColor(10, 60, 200));
  EXPECT_EQ(image.pixelColor(610, 200), QColor(10, 60, 200));
  EXPECT_GT(countColour(image, QColor(255, 0, 0)), 300);  // the line across the plot
  EXPECT_GT(countColour(image, QColor(0, 255, 0)), 500);  // the note's box
  // The legend below the plot shows the trace's line sample.
  EXPECT_GT(countColour(image, QColor(255, 0, 0), 440), 5);
}

// Where the picture puts a trace's note (four fifths across, near the
// bottom) its box would run past the right edge and under the legend below;
// it is moved just enough to show whole, and long legend titles take a row
// each rather than being cut.
TEST_F(ChartPictureFileTest, ANoteAtThePicturesEdgeAndLongLegendTitlesShowWhole) {
  ChartModel chart = pictureModel();
  chart.series[0].title = QStringLiteral("18.12.2026  Garden Station North Field: Temperature Out");
  chart.addSeries(QStringLiteral("17.12.2026  Garden Station North Field: Temperature Out"), colourNumber(0, 0, 255));
  const QColor box(255, 0, 255);
  chart.notes = {{QStringLiteral("Max: 38.6 @ 24:00  Min: 5 @ 00:00"), colourNumber(255, 0, 255), 484, 432, 0}};
  const QString path = t.path(QStringLiteral("edge.png"));
  ASSERT_TRUE(writer.writePicture(chart, path));
  const QImage image(path, "PNG");
  ASSERT_FALSE(image.isNull());
  int left = image.width(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != box) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, 0) << "the note's box is not in the picture";
  EXPECT_LT(right, image.width() - 1);  // its right border is inside the picture
  EXPECT_LT(left, 484);                 // moved left to make room
  // Both legend entries are below the note, one row each: the blue sample of
  // the second title sits under the red one of the first.
  int redRow = -1, blueRow = -1;
  for (int y = bottom + 1; y < image.height(); ++y) {
    for (int x = 0; x < 40; ++x) {
      if (image.pixelColor(x, y) == QColor(255, 0, 0) && redRow < 0) redRow = y;
      if (image.pixelColor(x, y) == QColor(0, 0, 255) && blueRow < 0) blueRow = y;
    }
  }
  EXPECT_GT(redRow, bottom);
  EXPECT_GT(blueRow, redRow);
}

TEST_F(ChartPictureFileTest, TheLegendAtTheRightLeavesTheBottomToTheAxis) {
  const QString path = t.path(QStringLiteral("right.png"));
  // The same writer, as on screen after an export: the legend moves back.
  ASSERT_TRUE(writer.writePicture(pictureModel(LegendPlace::Bottom), t.path(QStringLiteral("below.png"))));
  ASSERT_TRUE(writer.writePicture(pictureModel(LegendPlace::Right), path));
  const QImage image(path, "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(countColour(image, QColor(255, 0, 0), 440), 0);
}

TEST_F(ChartPictureFileTest, TheFormatFollowsTheExtension) {
  struct Case {
    const char* name;
    const char* magic;
  } cases[] = {{"a.gif", "GIF8"}, {"a.png", "\x89PNG"}, {"a.PDF", "%PDF"}};
  for (const Case& c : cases) {
    const QString path = t.path(QString::fromLatin1(c.name));
    ASSERT_TRUE(writer.writePicture(pictureModel(), path)) << c.name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(c.magic)) << c.name;
  }
  EXPECT_FALSE(writer.writePicture(pictureModel(), t.path(QStringLiteral("a.jpg"))));
  EXPECT_FALSE(QFile::exists(t.path(QStringLiteral("a.jpg"))));
}

TEST_F(ChartPictureFileTest, AnOldPictureIsReplacedWholeAndNothingIsLeftBeside) {
  const QString path = t.writeFile(QStringLiteral("wgraph1.gif"), "old picture");
  ASSERT_TRUE(writer.writePicture(pictureModel(), path));
  EXPECT_FALSE(QImage(path, "GIF").isNull());
  EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("wgraph1.gif")});
}

TEST_F(ChartPictureFileTest, AFolderThatCannotTakeThePictureIsAQuietFailure) {
  const QString file = t.writeFile(QStringLiteral("not-a-folder"), "x");
  ASSERT_TRUE(QDir().mkpath(t.path(QStringLiteral("web/wgraph0.gif"))));
  const QString cases[] = {t.path(QStringLiteral("missing/wgraph0.gif")), file + QStringLiteral("/wgraph0.gif"),
                           t.path(QStringLiteral("web/wgraph0.gif"))};
  for (const QString& path : cases) EXPECT_FALSE(writer.writePicture(pictureModel(), path)) << path.toStdString();
  EXPECT_FALSE(QFile::exists(t.path(QStringLiteral("missing"))));
  EXPECT_TRUE(QFileInfo(t.path(QStringLiteral("web/wgraph0.gif"))).isDir());
  EXPECT_EQ(QDir(t.path(QStringLiteral("web"))).entryList(QDir::Files), QStringList());
  // The writer still works afterwards.
  EXPECT_TRUE(writer.writePicture(pictureModel(), t.path(QStringLiteral("web/wgraph1.gif"))));
}

}  // namespace
}  // namespace nephelon::testing

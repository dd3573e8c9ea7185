// The picture export's dressing of the chart model: the file name, the
// picture's size, legend place, colours and single-day titles, and the
// screen look given back whatever the writer did.

#include "GraphFixture.h"

#include <gtest/gtest.h>

namespace nephelon::testing {
namespace {

// Each test fills a chart through the graph fixture, exports it to a recorder, and compares two
// things: the chart as the recorder received it and the live chart afterwards. The received chart
// must carry the export dressing, the live one the screen values put on it in SetUp. Traces are
// appended and the graph refreshed before the export, so there are series titles to dress and give
// back. The failure cases set the recorder's answer beforehand and also check what reaches the
// error log.
constexpr qint16 kBarometer = 0;

class PictureExportTest : public GraphFixture {
 protected:
  void SetUp() override {
    GraphFixture::SetUp();
    addGarden();
    // Four different values, so a mixed-up pair shows: 1 and 2 are the screen's text and
    // background, 3 and 4 the picture's.
    settings.colour() = {1, 2, 3, 4};
    graph->applyScreenColours(settings.colour().screenText, settings.colour().screenBack);
    graph->chart().width = 900;
    graph->chart().height = 500;
    setDays(at(2004, 3, 9), at(2004, 3, 10));
  }

  void expectScreenLook() const {
    EXPECT_EQ(chart().width, 900);
    EXPECT_EQ(chart().height, 500);
    EXPECT_EQ(chart().legend.place, LegendPlace::Right);
    EXPECT_EQ(chart().panelColour, 2);
    EXPECT_EQ(chart().legend.colour, 2);
    EXPECT_EQ(chart().legend.fontColour, 1);
    EXPECT_EQ(chart().left.titleColour, 1);
    EXPECT_EQ(chart().bottom.labelColour, 1);
  }
};

TEST_F(PictureExportTest, AnEmptyFolderSettingWritesNothingAndLeavesTheChart) {
  graph->appendTrace(choice(0, kBarometer));
  ASSERT_TRUE(graph->refreshGraph());
  // The folder setting is still untouched here, so the export has to stop before it hands anything
  // to the writer.
  EXPECT_FALSE(graph->exportGraphPicture(0));
  EXPECT_TRUE(pictures.pictures.empty());
  expectScreenLook();
}

TEST_F(PictureExportTest, ThePictureIsDressedForExportAndTheScreenLookComesBack) {
  settings.data().graphic = QStringLiteral("/srv/web");
  graph->appendTrace(choice(0, kBarometer, -1));
  graph->appendTrace(choice(0, kBarometer));
  ASSERT_TRUE(graph->refreshGraph());
  // The dated pass goes first on purpose: titles it left behind would show up in the second pass,
  // which expects the plain ones.
  for (const bool singleDay : {true, false}) {
    pictures.pictures.clear();
    graph->setSingleDayRange(singleDay);
    ASSERT_TRUE(graph->exportGraphPicture(3));
    ASSERT_EQ(pictures.pictures.size(), 1u);
    const RecordingPictures::Picture& p = pictures.pictures[0];
    EXPECT_EQ(p.path, QStringLiteral("/srv/web/wgraph3.gif"));
    EXPECT_EQ(p.chart.width, 613);
    EXPECT_EQ(p.chart.height, 467);
    EXPECT_EQ(p.chart.legend.place, LegendPlace::Bottom);
    EXPECT_EQ(p.chart.panelColour, 4);
    EXPECT_EQ(p.chart.legend.colour, 4);
    EXPECT_EQ(p.chart.legend.fontColour, 3);
    EXPECT_EQ(p.chart.left.labelColour, 3);
    EXPECT_EQ(p.chart.bottom.titleColour, 3);
    if (singleDay) {
      // The date is the range's last day moved by the trace's offset: the 10th less one day gives
      // the 9th, and without an offset the 10th stays.
      EXPECT_EQ(p.chart.series[0].title, QStringLiteral("09.03.2004  Garden:Barometer"));
      EXPECT_EQ(p.chart.series[1].title, QStringLiteral("10.03.2004  Garden:Barometer"));
    } else {
      EXPECT_EQ(p.chart.series[0].title, QStringLiteral("Garden: Barometer -1"));
    }
    expectScreenLook();
    EXPECT_EQ(chart().series[0].title, QStringLiteral("Garden: Barometer -1"));
  }
}

TEST_F(PictureExportTest, AFailedWriteIsReportedUnlessTheFolderIsMissingAndTheScreenLookStillComesBack) {
  settings.data().graphic = t.path(QStringLiteral("missing"));
  const QString path = t.path(QStringLiteral("missing/wgraph0.gif"));
  struct Case {
    Error failure;
    std::vector<QString> reports;
  };
  const Case cases[] = {
      // A folder that does not take the file: skipped without a word.
      {Error(ErrorKind::NotFound, QStringLiteral("No such file or directory: ") + path), {}},
      // The file could not be written there: reported, naming it.
      {Error(ErrorKind::Io, QStringLiteral("No space left on device: ") + path),
       {QStringLiteral("Graph Picture Export Error: \r\nNo space left on device: ") + path}},
  };
  graph->appendTrace(choice(0, kBarometer));
  ASSERT_TRUE(graph->refreshGraph());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.description().toStdString());
    pictures.pictures.clear();
    t.errors.reports.clear();
    // The recorder keeps the picture even when it answers with a failure, so one picture is
    // expected in both cases.
    pictures.result = c.failure;
    EXPECT_FALSE(graph->exportGraphPicture(0));
    EXPECT_EQ(pictures.pictures.size(), 1u);
    EXPECT_EQ(t.errors.reports, c.reports);
    EXPECT_TRUE(t.ui.messages.empty());
    expectScreenLook();
  }
}

TEST_F(PictureExportTest, OnlyTheFirstTwentyOneTitlesAreGivenBack) {
  settings.data().graphic = QStringLiteral("/srv/web");
  for (int i = 0; i < 23; ++i) graph->appendTrace(choice(0, kBarometer));
  ASSERT_TRUE(graph->refreshGraph());
  ASSERT_TRUE(graph->exportGraphPicture(0));
  // Of the 23 titles, index 20 is the last one restored; 21 and 22 still carry the date the export
  // gave them.
  EXPECT_EQ(chart().series[20].title, QStringLiteral("Garden: Barometer"));
  EXPECT_EQ(chart().series[21].title, QStringLiteral("10.03.2004  Garden:Barometer"));
  EXPECT_EQ(chart().series[22].title, QStringLiteral("10.03.2004  Garden:Barometer"));
}

}  // namespace
}  // namespace nephelon::testing

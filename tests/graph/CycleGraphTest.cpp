// Start-up and the refresh cycle with the real graph: the first favourite
// drawn at start-up, the ticked favourites loaded, drawn and pictured at a
// due cycle, with the dates moved on to today.

#include "GraphFixture.h"
#include "app/Main.h"
#include "app/MainGraphHost.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace nephelon::testing {
namespace {

void ensureApplication() {
  static int argc = 1;
  static char name[] = "nephelon-graph-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

class CycleGraphTest : public GraphFixture {
 protected:
  void SetUp() override {
    GraphFixture::SetUp();
    ensureApplication();
    addGarden();
    addSource(1, QStringLiteral("Roof"), dbPath, 1);
    addReadings(0, QStringLiteral("OutTemperature"), {{QStringLiteral("2026-12-18 06:00"), 5.0}});
    addReadings(1, QStringLiteral("Pressure"), {{QStringLiteral("2026-12-19 07:00"), 1012.0}});
    graph->appendTrace(choice(0, 1));
    ASSERT_GT(graph->saveFav(QStringLiteral("Garden warmth")), 0);
    graph->clearTraces();
    graph->appendTrace(choice(1, 0));
    ASSERT_GT(graph->saveFav(QStringLiteral("Roof pressure")), 0);
    graph->clearTraces();
    // A fresh graph, as at a new start.
    graph = std::make_unique<HistoryGraph>(t.env, settings, pictures);
    ASSERT_TRUE(preferences->loadExports());
    preferences->editSource(
        [](PreferencesPresenter::SourceFields& f) { f.historyFile = QStringLiteral("History.txt"); });
    settings.data().graphic = t.path(QStringLiteral("web"));
    preferences->setAutoGraph(true);
    preferences->setAutoPicture(true);
    ASSERT_TRUE(settings.data().autoPicture);
    preferences->setExported(1, true);
    main = std::make_unique<Main>(t.env, settings, preferences->exports(), *graph, tray);
    mainHost = std::make_unique<MainGraphHost>(*main);
    graph->attach(*mainHost);
  }
  void TearDown() override {
    main.reset();
    GraphFixture::TearDown();
  }
  // Ticks until a due cycle has run.
  void runCycle() {
    const DateTime due = main->nextCycle();
    while (t.clock.now() < due || main->tickCounter() != Main::kTicksPerMinute || main->nextCycle() == due) {
      t.clock.advanceSeconds(5);
      main->onTick();
    }
  }

  NoTray tray;
  std::unique_ptr<Main> main;
  std::unique_ptr<MainGraphHost> mainHost;
};

TEST_F(CycleGraphTest, StartUpDrawsTheFirstFavouriteAndACycleWritesTheTickedOnes) {
  main->startUp();
  ASSERT_EQ(graph->favourites().size(), 2u);
  ASSERT_EQ(graph->chart().series.size(), 1u);
  EXPECT_EQ(graph->chart().series[0].title, QStringLiteral("Garden: Temperature Out"));
  EXPECT_EQ(values(0), (std::vector<double>{5}));

  runCycle();
  ASSERT_EQ(pictures.pictures.size(), 1u);
  EXPECT_EQ(pictures.pictures[0].path, t.path(QStringLiteral("web")) + QStringLiteral("/wgraph1.gif"));
  EXPECT_EQ(pictures.pictures[0].chart.series[0].title, QStringLiteral("18.12.2026  Roof:Barometer"));
  EXPECT_TRUE(pictures.pictures[0].chart.series[0].points.empty());

  // The next day the dates have moved on, and the day's reading is drawn.
  t.clock.set(at(2026, 12, 19, 12, 0));
  runCycle();
  ASSERT_EQ(pictures.pictures.size(), 2u);
  EXPECT_EQ(pictures.pictures[1].chart.series[0].title, QStringLiteral("19.12.2026  Roof:Barometer"));
  ASSERT_EQ(pictures.pictures[1].chart.series[0].points.size(), 1u);
  EXPECT_EQ(pictures.pictures[1].chart.series[0].points[0].x, 7);
  // The station file of the sources is not there; nothing else went wrong.
  for (const QString& r : reports())
    EXPECT_TRUE(r.startsWith(QStringLiteral("Current Data Read Error: "))) << r.toStdString();
}

}  // namespace
}  // namespace nephelon::testing

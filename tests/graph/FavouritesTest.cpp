// Favourites in the primary database: saved and loaded with their traces
// and date options, the menu, the traces menu, and what faults leave.

#include "GraphFixture.h"

#include <gtest/gtest.h>

namespace nephelon::testing {
namespace {

using FavouritesTest = GraphFixture;

// The numbers are the data types as the Traces table stores them.
constexpr qint16 kBarometer = 0;
constexpr qint16 kTemperatureOut = 1;

TEST_F(FavouritesTest, ARangeFavouriteKeepsItsLengthAndEndsAtTheToDate) {
  addGarden();
  graph->setSingleDayRange(false);
  // The stored length is the difference between the two dates, not the number of days shown: 10 to
  // 12 March gives 2.
  setDays(at(2004, 3, 10), at(2004, 3, 12));
  graph->appendTrace(choice(0, kTemperatureOut, -1, 4242));
  graph->appendTrace(choice(0, kBarometer, 0, 77));
  // The apostrophe would end a quoted SQL text early if the name weren't escaped or bound.
  const qint32 f = graph->saveFav(QStringLiteral("O'Brien's"));
  ASSERT_GT(f, 0);
  auto row = open().query(QStringLiteral("SELECT FavName, DayOnly, DateRange, Export FROM Favorites"));
  ASSERT_TRUE(row.ok());
  EXPECT_EQ(row.value().text(0).value(), QStringLiteral("O'Brien's"));
  EXPECT_FALSE(row.value().yesNo(1).value());
  EXPECT_EQ(row.value().integer(2).value(), 2);
  EXPECT_FALSE(row.value().yesNo(3).value());

  graph->clearTraces();
  // The mode and both dates are changed first, so what is checked after the load must come from
  // the favourite and not from what was left on the controls.
  graph->setSingleDayRange(true);
  setDays(at(2004, 3, 1), at(2004, 3, 20));
  ASSERT_TRUE(graph->loadFav(f));
  EXPECT_FALSE(graph->singleDayRange());
  EXPECT_TRUE(graph->fromControlsEnabled());
  // The To date stays where the user has it, and the From date is set the stored length before it:
  // 20 March less 2 days is 18 March.
  EXPECT_EQ(host.fromDate(), at(2004, 3, 18));
  EXPECT_EQ(host.toDate(), at(2004, 3, 20));
  ASSERT_EQ(graph->traceCount(), 2);
  // Traces are counted from 1, in the order they were added.
  const TraceRecord& t1 = graph->trace(1);
  EXPECT_EQ(t1.sourceName, QStringLiteral("Garden"));
  EXPECT_EQ(t1.dataTypeName, QStringLiteral("Temperature Out"));
  EXPECT_EQ(t1.offset, -1);
  EXPECT_EQ(t1.colour, 4242);
  EXPECT_EQ(t1.sourceDatabase, dbPath);
  EXPECT_EQ(graph->trace(2).dataType, kBarometer);
}

TEST_F(FavouritesTest, ASingleDayFavouriteLeavesTheFromDateAlone) {
  addGarden();
  setDays(at(2004, 3, 16), at(2004, 3, 17));
  graph->appendTrace(choice(0, kTemperatureOut));
  const qint32 f = graph->saveFav(QStringLiteral("Today"));
  ASSERT_GT(f, 0);
  // The length is stored for a single day too, here 1 for 16 to 17 March, but the load below
  // doesn't use it: the From date stays at 1 February instead of moving to 16 March.
  EXPECT_EQ(open().query(QStringLiteral("SELECT DateRange FROM Favorites")).value().integer(0).value(), 1);
  graph->toggleSingleDayRange();
  setDays(at(2004, 2, 1), at(2004, 3, 17));
  ASSERT_TRUE(graph->loadFav(f));
  EXPECT_TRUE(graph->singleDayRange());
  EXPECT_FALSE(graph->fromControlsEnabled());
  EXPECT_EQ(host.fromDate(), at(2004, 2, 1));
}

TEST_F(FavouritesTest, AFavouriteWhoseSourcesAreGoneChangesNothing) {
  addGarden();
  addSource(5, QStringLiteral("Shed"), dbPath, 5);
  graph->appendTrace(choice(5, kTemperatureOut));
  const qint32 f = graph->saveFav(QStringLiteral("Shed only"));
  ASSERT_GT(f, 0);
  // The favourite and its trace stay in the database, but the source the trace names can no longer
  // be found.
  exec(QStringLiteral("DELETE FROM Sources WHERE SourceID = 5"));
  graph->clearTraces();
  graph->appendTrace(choice(0, kBarometer));
  graph->toggleSingleDayRange();
  // Finding no usable trace isn't a failure: the load returns true and reports nothing, yet it
  // must leave both the current trace and the range mode alone, although the favourite was saved
  // as a single day.
  EXPECT_TRUE(graph->loadFav(f));
  ASSERT_EQ(graph->traceCount(), 1);
  EXPECT_EQ(graph->trace(1).dataType, kBarometer);
  EXPECT_FALSE(graph->singleDayRange());
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(FavouritesTest, ABadDataTypeEndsTheLoadAndKeepsTheEarlierTraces) {
  addGarden();
  // The first row in the empty table gets FavID 1, which the three traces below refer to.
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('Bad', True, 0)"));
  exec(
      QStringLiteral("INSERT INTO Traces (TraceID, FavID, SourceID, TraceColor, DataType, Offset, ShowNotes) VALUES"
                     " (1, 1, 0, 5, 1, 0, True)"));
  // Data type 12 is the bad one. It stands between two good traces to show that the load stops
  // there and never reaches the third.
  exec(
      QStringLiteral("INSERT INTO Traces (TraceID, FavID, SourceID, TraceColor, DataType, Offset, ShowNotes) VALUES"
                     " (2, 1, 0, 6, 12, 0, False)"));
  exec(
      QStringLiteral("INSERT INTO Traces (TraceID, FavID, SourceID, TraceColor, DataType, Offset, ShowNotes) VALUES"
                     " (3, 1, 0, 7, 0, 0, False)"));
  EXPECT_FALSE(graph->loadFav(1));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Load Fav Error: \r\n")));
  // The count is the first trace and the one that failed. Its colour is already set, so a caller
  // can meet a half-filled last entry after a failed load.
  ASSERT_EQ(graph->traceCount(), 2);
  EXPECT_TRUE(graph->trace(1).showNotes);
  EXPECT_EQ(graph->trace(2).colour, 6);  // the entry being filled stays
  // The busy state must be ended on the error path as well, or the program would go on looking
  // busy.
  EXPECT_EQ(t.ui.busyDepth, 0);
  // The redraw that follows stops at the bad trace with a graph error.
  EXPECT_FALSE(graph->refreshGraph());
  EXPECT_EQ(chart().series.size(), 1u);
  EXPECT_TRUE(t.errors.reports.back().startsWith(QStringLiteral("Graph Error: \r\n")));
}

TEST_F(FavouritesTest, NamesDifferingInCaseAreTwoFavouritesWithTheirOwnTraces) {
  addGarden();
  graph->appendTrace(choice(0, kTemperatureOut));
  const qint32 upper = graph->saveFav(QStringLiteral("Garden"));
  graph->clearTraces();
  graph->appendTrace(choice(0, kBarometer));
  const qint32 lower = graph->saveFav(QStringLiteral("garden"));
  ASSERT_GT(upper, 0);
  // The second save must make a row of its own with a later ID. If names were matched without
  // regard to case, the barometer trace could end up under the first favourite.
  ASSERT_GT(lower, upper);
  ASSERT_TRUE(graph->loadFav(upper));
  ASSERT_EQ(graph->traceCount(), 1);
  EXPECT_EQ(graph->trace(1).dataType, kTemperatureOut);
  ASSERT_TRUE(graph->loadFav(lower));
  ASSERT_EQ(graph->traceCount(), 1);
  EXPECT_EQ(graph->trace(1).dataType, kBarometer);
}

TEST_F(FavouritesTest, AddToFavouritesAsksForANameAndRefusesADuplicate) {
  addGarden();
  graph->addToFavourites();  // no traces: not even the question
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(graph->favourites().empty());

  graph->appendTrace(choice(0, kTemperatureOut));
  // The name mixes both kinds of quotes, an ampersand and a hash, and is 288 characters long, so
  // that escaping it wrongly or cutting it short shows up in the menu or in the table.
  const QString name = QStringLiteral("Tom's \"best\" & #1 ") + QString(270, u'x');
  t.ui.nextInput = name;
  graph->addToFavourites();
  ASSERT_EQ(graph->favourites().size(), 1u);
  EXPECT_TRUE(graph->separatorVisible());
  EXPECT_EQ(graph->favourites()[0].caption, name);
  auto stored = open().query(QStringLiteral("SELECT FavName, FavID FROM Favorites"));
  EXPECT_EQ(stored.value().text(0).value(), name);
  // A menu entry's tag is the favourite's FavID as text, which ties the entry to its row.
  EXPECT_EQ(graph->favourites()[0].tag, stored.value().text(1).value());

  // The next input still holds the same name, so this second call meets the favourite just saved:
  // it shows a message and adds no row.
  graph->addToFavourites();
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Already have a Favorite named ") + name);
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Favourite Exists"));
  EXPECT_EQ(open().query(QStringLiteral("SELECT COUNT(*) FROM Favorites")).value().integer(0).value(), 1);

  t.ui.nextInput.clear();  // cancelled
  graph->addToFavourites();
  EXPECT_EQ(graph->favourites().size(), 1u);
}

TEST_F(FavouritesTest, TheMenuIsBuiltOnceAndTheFirstEntryIsLoadedAtStartUp) {
  addGarden();
  EXPECT_FALSE(graph->firstFavourite());
  graph->appendTrace(choice(0, kTemperatureOut));
  const qint32 a = graph->saveFav(QStringLiteral("A"));
  const qint32 b = graph->saveFav(QStringLiteral("B"));
  // The menu belongs to the graph object, so a new one starts with none and has to read the
  // favourites from the database.
  HistoryGraph fresh(t.env, settings, pictures);
  fresh.attach(host);
  fresh.loadFavouritesMenu();
  ASSERT_EQ(fresh.favourites().size(), 2u);
  EXPECT_EQ(fresh.favourites()[1].caption, QStringLiteral("B"));
  EXPECT_EQ(fresh.favourites()[1].tag, QString::number(b));
  EXPECT_EQ(fresh.firstFavourite(), a);
  // The row is inserted behind the graph's back. Loading the menu again doesn't read the table a
  // second time, so the menu keeps its two entries.
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('C', True, 0)"));
  fresh.loadFavouritesMenu();
  EXPECT_EQ(fresh.favourites().size(), 2u);
  fresh.chooseFavourite(3);
  EXPECT_EQ(fresh.traceCount(), 1);
  // Choosing an entry also draws it: there is a series without a separate refresh.
  EXPECT_EQ(fresh.chart().series.size(), 1u);
}

TEST_F(FavouritesTest, WithoutAPrimaryDatabaseNothingHappensAndNothingIsSaid) {
  settings.data().database = QString();
  graph->appendTrace(choice(0, kTemperatureOut));
  EXPECT_FALSE(graph->loadFav(1));
  EXPECT_EQ(graph->saveFav(QStringLiteral("x")), 0);
  graph->loadFavouritesMenu();
  EXPECT_FALSE(graph->separatorVisible());
  EXPECT_TRUE(t.errors.reports.empty());
  // The failed load must give up before it clears the traces, so the one added above is still
  // there.
  EXPECT_EQ(graph->traceCount(), 1);
}

TEST_F(FavouritesTest, AddNewTraceDrawsOverTheGraphAndClearTracesEmptiesIt) {
  addGarden();
  addReadings(0, QStringLiteral("OutTemperature"), {{QStringLiteral("2004-03-17 02:00"), 3.0}});
  graph->appendTrace(choice(0, kTemperatureOut));
  ASSERT_TRUE(graph->refreshGraph());
  EXPECT_EQ(chart().left.maximum, 45);

  graph->addNewTrace(std::nullopt);  // cancelled
  EXPECT_EQ(graph->traceCount(), 1);
  EXPECT_EQ(chart().series.size(), 1u);

  // The new trace is drawn at once, with no refresh call. Both share the left axis, so its maximum
  // rises from 45 to 1030 and its title names both units.
  graph->addNewTrace(choice(0, kBarometer));
  EXPECT_EQ(graph->traceCount(), 2);
  ASSERT_EQ(chart().series.size(), 2u);
  EXPECT_EQ(chart().series[0].points.size(), 1u);  // not cleared first
  EXPECT_EQ(chart().left.maximum, 1030);
  EXPECT_EQ(chart().left.title, QStringLiteral("Celcius/HPa"));

  graph->clearTraces();
  EXPECT_EQ(graph->traceCount(), 0);
  EXPECT_TRUE(chart().series.empty());
  EXPECT_TRUE(chart().notes.empty());
  // Clearing sets the axis back to 0 to 1 as well as removing the series and notes.
  EXPECT_EQ(chart().left.minimum, 0);
  EXPECT_EQ(chart().left.maximum, 1);
  EXPECT_EQ(chart().left.title, QStringLiteral("Celcius/HPa"));  // until the next drawing
}

TEST_F(FavouritesTest, TheExportTickIsStored) {
  addGarden();
  graph->appendTrace(choice(0, kTemperatureOut));
  const qint32 f = graph->saveFav(QStringLiteral("Pic"));
  // The tick goes straight to the database, with no further save. It is then taken off again, so
  // that a method which could only set it would fail here.
  ASSERT_TRUE(graph->setFavouriteExport(f, true));
  EXPECT_TRUE(open().query(QStringLiteral("SELECT Export FROM Favorites")).value().yesNo(0).value());
  ASSERT_TRUE(graph->setFavouriteExport(f, false));
  EXPECT_FALSE(open().query(QStringLiteral("SELECT Export FROM Favorites")).value().yesNo(0).value());
}

}  // namespace
}  // namespace nephelon::testing

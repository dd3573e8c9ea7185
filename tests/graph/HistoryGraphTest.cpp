// Drawing the history graph into its chart model from a real database:
// axes, titles, X positions across days, labels, notes, marker lines and
// what a fault leaves behind.

#include "GraphFixture.h"
#include "graph/CompassPoints.h"
#include "graph/Palette.h"

#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace nephelon::testing {
namespace {

// Data type numbers as choice() takes them. The tests fill the History column Pressure for 0,
// OutTemperature for 1 and WindDir for 11.
constexpr qint16 kBarometer = 0;
constexpr qint16 kTemperatureOut = 1;
constexpr qint16 kHumidityOut = 2;
constexpr qint16 kWindDirection = 11;

using HistoryGraphTest = GraphFixture;

// The bottom axis is in hours, 24 for each day drawn: 15 to 17 March is three days, so 72. In
// single day mode the From date does not count and the same dates give 24. The cases share one
// graph, so each drawing must replace the axes of the one before.
TEST_F(HistoryGraphTest, AnEmptyListGivesEmptyAxesAndBindsTheGrid) {
  struct Case {
    bool singleDay;
    DateTime from;
    double bottomMax;
  } cases[] = {{true, at(2004, 3, 15), 24}, {false, at(2004, 3, 15), 72}, {false, at(2004, 3, 17), 24}};
  for (const Case& c : cases) {
    graph->setSingleDayRange(c.singleDay);
    setDays(c.from, at(2004, 3, 17));
    ASSERT_TRUE(graph->refreshGraph());
    EXPECT_TRUE(chart().series.empty());
    EXPECT_EQ(chart().left.minimum, 0);
    EXPECT_EQ(chart().left.maximum, 1);
    EXPECT_EQ(chart().bottom.minimum, 0);
    EXPECT_EQ(chart().bottom.maximum, c.bottomMax);
    EXPECT_EQ(chart().bottom.increment, 1);
    EXPECT_TRUE(chart().hoverTip);
    EXPECT_TRUE(graph->gridBound());
  }
  EXPECT_TRUE(t.ui.messages.empty());
}

// Readings around midnight each day, so every day is seen as a new one.
std::vector<Reading> threeDays() {
  // The values run from 1 to 8 in time order, so they tell which rows a trace has read: 3 to 6
  // belong to 16 March, 7 and 8 to 17 March.
  return {{QStringLiteral("2004-03-15 00:00"), 1.0}, {QStringLiteral("2004-03-15 23:50"), 2.0},
          {QStringLiteral("2004-03-16 00:00"), 3.0}, {QStringLiteral("2004-03-16 06:30"), 4.0},
          {QStringLiteral("2004-03-16 07:00"), 5.0}, {QStringLiteral("2004-03-16 07:05"), 6.0},
          {QStringLiteral("2004-03-17 00:00"), 7.0}, {QStringLiteral("2004-03-17 12:00"), 8.0}};
}

TEST_F(HistoryGraphTest, RangeModeCountsHoursAcrossDaysAndLabelsMidnightWithTheDate) {
  addGarden();
  addReadings(0, QStringLiteral("OutTemperature"), threeDays());
  graph->setSingleDayRange(false);
  setDays(at(2004, 3, 15), at(2004, 3, 17));
  graph->appendTrace(choice(0, kTemperatureOut));
  ASSERT_TRUE(graph->refreshGraph());
  EXPECT_EQ(chart().bottom.maximum, 72);
  // Each x is 24 times the days since From, plus the hour, plus the minutes over 60. 06:30 on the
  // 16th gives 24 + 6.5 = 30.5 and noon on the 17th 48 + 12 = 60.
  EXPECT_EQ(xs(0), (std::vector<double>{0, 23 + 50 / 60.0, 24, 30.5, 31, 31 + 5 / 60.0, 48, 60}));
  // Readings off the full hour, such as 23:50 and 07:05, keep an empty label, so labels and points
  // stay matched by index.
  EXPECT_EQ(labels(0),
            (QStringList{"15-Mar-04 00:00", "", "16-Mar-04 00:00", "", "07:00", "", "17-Mar-04 00:00", "12:00"}));
  // Without an offset the title carries no number after the type name.
  EXPECT_EQ(chart().series[0].title, QStringLiteral("Garden: Temperature Out"));
  EXPECT_EQ(chart().series[0].colour, 255);
}

TEST_F(HistoryGraphTest, SingleDayModeReadsTheToDateOnly) {
  addGarden();
  addReadings(0, QStringLiteral("OutTemperature"), threeDays());
  // From lies two days earlier to show that it is ignored while the graph is in single day mode,
  // its state after SetUp.
  setDays(at(2004, 3, 15), at(2004, 3, 17));
  graph->appendTrace(choice(0, kTemperatureOut));
  ASSERT_TRUE(graph->refreshGraph());
  EXPECT_EQ(chart().bottom.maximum, 24);
  EXPECT_EQ(xs(0), (std::vector<double>{0, 12}));
  // Midnight is labelled with the time alone here, as there is no second day to tell it from.
  EXPECT_EQ(labels(0), (QStringList{"00:00", "12:00"}));
}

// The drawn day is 17 March, so the offset -1 reads 16 March and +2 reads 19 March, which has no
// rows. Hours are counted from the start of the day each trace reads. That puts 06:30 of the 16th
// at 6.5, on the same scale as the trace of the 17th.
TEST_F(HistoryGraphTest, AnOffsetTraceReadsItsOwnDayAndLiesOverTheFirst) {
  addGarden();
  addReadings(0, QStringLiteral("OutTemperature"), threeDays());
  graph->appendTrace(choice(0, kTemperatureOut));
  graph->appendTrace(choice(0, kTemperatureOut, -1));
  graph->appendTrace(choice(0, kTemperatureOut, 2));
  ASSERT_TRUE(graph->refreshGraph());
  ASSERT_EQ(chart().series.size(), 3u);
  EXPECT_EQ(values(1), (std::vector<double>{3, 4, 5, 6}));
  EXPECT_EQ(xs(1), (std::vector<double>{0, 6.5, 7, 7 + 5 / 60.0}));
  EXPECT_EQ(chart().series[1].title, QStringLiteral("Garden: Temperature Out -1"));
  // A positive offset is written with its sign.
  EXPECT_EQ(chart().series[2].title, QStringLiteral("Garden: Temperature Out +2"));
  // A trace that finds nothing still has its series, so series and traces keep the same numbers.
  EXPECT_TRUE(chart().series[2].points.empty());
}

// The day part of x comes from the date of the reading, not from watching the hour fall from one
// row to the next. Counting such falls would go wrong on a day without rows, or where the next
// day's first hour is later than the last one seen, as with 09:00 followed by 11:00 a day later,
// which belongs at 24 + 11 = 35.
TEST_F(HistoryGraphTest, DaysAreCountedByTheCalendar) {
  addGarden();
  graph->setSingleDayRange(false);
  setDays(at(2004, 3, 15), at(2004, 3, 17));
  struct Case {
    const char* what;
    std::vector<Reading> rows;
    qint16 offset;
    // Expected hours since the start of the first day the trace reads. With the offset -1 that day
    // is 14 March, so 11:00 on the 16th is 48 + 11 = 59, and the row of 17 March falls outside the
    // shifted range.
    std::vector<double> x;
  } cases[] = {
      {"the middle day missing: the third day still starts at 48",
       {{QStringLiteral("2004-03-15 10:00")},
        {QStringLiteral("2004-03-15 20:00")},
        {QStringLiteral("2004-03-17 06:00")},
        {QStringLiteral("2004-03-17 21:00")}},
       0,
       {10, 20, 54, 69}},
      {"the first day missing: the second starts at 24",
       {{QStringLiteral("2004-03-16 01:00")}, {QStringLiteral("2004-03-17 00:30")}},
       0,
       {25, 48.5}},
      {"the next day's hour not below the last one's: still the next day",
       {{QStringLiteral("2004-03-15 09:00")}, {QStringLiteral("2004-03-16 11:00")}},
       0,
       {9, 35}},
      {"an offset of -1 reads 14 to 16 March and counts from the 14th",
       {{QStringLiteral("2004-03-14 09:00")},
        {QStringLiteral("2004-03-16 11:00")},
        {QStringLiteral("2004-03-17 01:00")}},
       -1,
       {9, 59}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows and traces are both cleared, so series 0 holds this case's readings and no others.
    exec(QStringLiteral("DELETE FROM History"));
    addReadings(0, QStringLiteral("OutTemperature"), c.rows);
    graph->clearTraces();
    graph->appendTrace(choice(0, kTemperatureOut, c.offset));
    ASSERT_TRUE(graph->refreshGraph());
    EXPECT_EQ(xs(0), c.x);
  }
}

// Both extremes occur twice, -1.5 at 03:00 and 04:00 and -7 at 06:10 and 07:00, and the first of
// each pair is named. All values lie below zero, so a highest value that started from 0 instead of
// the first reading would show up here.
TEST_F(HistoryGraphTest, TheNoteGivesTheHighestAndLowestWithTheirEarliestTimes) {
  addGarden();
  addReadings(0, QStringLiteral("OutTemperature"),
              {{QStringLiteral("2004-03-17 01:00"), -3.0},
               {QStringLiteral("2004-03-17 03:00"), -1.5},
               {QStringLiteral("2004-03-17 04:00"), -1.5},
               {QStringLiteral("2004-03-17 06:10"), -7.0},
               {QStringLiteral("2004-03-17 07:00"), -7.0}});
  // This reading is a day earlier than the temperatures, because the barometer trace below is
  // drawn with the offset -1.
  addReadings(0, QStringLiteral("Pressure"), {{QStringLiteral("2004-03-16 09:00"), 1001.25}});
  // The screen size the notes are placed by.
  graph->chart().width = 855;
  graph->chart().height = 450;
  graph->appendTrace(choice(0, kTemperatureOut, 0, 111));
  graph->appendTrace(choice(0, kBarometer, -1, 222));
  ASSERT_TRUE(graph->refreshGraph());
  ASSERT_EQ(chart().notes.size(), 2u);
  const ChartNote& first = chart().notes[0];
  EXPECT_EQ(first.text, QStringLiteral("Max: -1.5 @ 03:00  Min: -7 @ 06:10"));
  // The box takes the colour of its trace, which is why the two traces are given different ones.
  EXPECT_EQ(first.boxColour, 111);
  EXPECT_EQ(first.left, 675);  // 855 * 15 / 19
  // 450 * 15 / 15.5 is 435.48, less 20 is 415.48, and the fraction is dropped.
  EXPECT_EQ(first.top, 415);   // 450 * 15 / 15.5 - 20
  EXPECT_EQ(first.series, 0);
  EXPECT_EQ(chart().notes[1].text, QStringLiteral("Max: 1001.25 @ 09:00  Min: 1001.25 @ 09:00"));
  // The second note stands 20 above the first, so the two do not cover each other.
  EXPECT_EQ(chart().notes[1].top, 395);
  EXPECT_EQ(chart().notes[1].boxColour, 222);
}

TEST_F(HistoryGraphTest, ATraceWithoutRowsHasANoteOfZeros) {
  addGarden();
  graph->appendTrace(choice(0, kTemperatureOut));
  ASSERT_TRUE(graph->refreshGraph());
  ASSERT_EQ(chart().notes.size(), 1u);
  // The database was read but held no rows for the day, so the note is still there, with zeros and
  // with nothing after each @.
  EXPECT_EQ(chart().notes[0].text, QStringLiteral("Max: 0 @   Min: 0 @ "));
}

// No database is an ordinary state of a source and not a fault: the drawing succeeds and nothing
// is reported. The series keeps its place and title, but there is no note, unlike for a database
// that merely has no rows.
TEST_F(HistoryGraphTest, ASourceWithoutADatabaseIsAnEmptySeriesWithoutNote) {
  addSource(4, QStringLiteral("Roof"), QString(), 4);
  graph->appendTrace(choice(4, kTemperatureOut));
  ASSERT_TRUE(graph->refreshGraph());
  ASSERT_EQ(chart().series.size(), 1u);
  EXPECT_EQ(chart().series[0].title, QStringLiteral("Roof: Temperature Out"));
  EXPECT_TRUE(chart().series[0].points.empty());
  EXPECT_TRUE(chart().notes.empty());
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(HistoryGraphTest, WindDirectionPlotsCompassPoints) {
  addGarden();
  addReadings(0, QStringLiteral("WindDir"),
              {{QStringLiteral("2004-03-17 01:00"), QStringLiteral("N")},
               {QStringLiteral("2004-03-17 02:00"), QStringLiteral("SSW")},
               {QStringLiteral("2004-03-17 03:00"), QStringLiteral("---")},
               {QStringLiteral("2004-03-17 04:00"), QStringLiteral("")},
               {QStringLiteral("2004-03-17 05:00"), QStringLiteral("nne")},
               {QStringLiteral("2004-03-17 06:00"), QVariant()},
               {QStringLiteral("2004-03-17 07:00"), QStringLiteral("NNW")}});
  graph->appendTrace(choice(0, kWindDirection));
  ASSERT_TRUE(graph->refreshGraph());
  // Each row gives a point. Dashes, an empty text, lower case and NULL all plot at 0, so a missing
  // direction is not skipped here, whereas a missing temperature is.
  EXPECT_EQ(values(0), (std::vector<double>{1, 10, 0, 0, 0, 0, 16}));
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(chart().left.title, QStringLiteral("Dir"));
  EXPECT_EQ(chart().left.maximum, 40);  // the wind speed band
}

TEST_F(HistoryGraphTest, CompassPointsAreExactAndCaseSensitive) {
  const std::pair<const char16_t*, int> cases[] = {{u"", 0},    {u"-", 0},  {u"---", 0},  {u"N", 1},  {u"NNE", 2},
                                                   {u"E", 5},   {u"S", 9},  {u"SSW", 10}, {u"W", 13}, {u"NNW", 16},
                                                   {u"nne", 0}, {u" N", 0}, {u"NORTH", 0}};
  for (const auto& [text, number] : cases)
    EXPECT_EQ(compassToNumber(QStringView(text)), number) << QStringView(text).toString().toStdString();
}

// No readings are inserted, so the limits can come only from the data types of the traces. The
// axis runs from the lowest minimum to the highest maximum among them: the barometer alone has 990
// to 1030, and a temperature trace beside it pulls the minimum down to 0. Units stand in the order
// of the traces, and a repeated one is left out.
TEST_F(HistoryGraphTest, TheLeftAxisWidensToEveryBandAndNamesEachUnitOnce) {
  addGarden();
  struct Case {
    std::vector<qint16> types;
    double min;
    double max;
    const char* title;
  } cases[] = {
      {{kBarometer, kTemperatureOut}, 0, 1030, "HPa/Celcius"},
      {{kTemperatureOut, kBarometer}, 0, 1030, "Celcius/HPa"},
      {{kTemperatureOut, kHumidityOut, kTemperatureOut}, 0, 100, "Celcius/Percent %"},
      {{kBarometer}, 990, 1030, "HPa"},
  };
  for (const Case& c : cases) {
    // The last case has a higher minimum than the ones before it, so it also shows that limits of
    // an earlier drawing do not linger.
    graph->clearTraces();
    for (qint16 type : c.types) graph->appendTrace(choice(0, type));
    ASSERT_TRUE(graph->refreshGraph());
    EXPECT_EQ(chart().left.minimum, c.min);
    EXPECT_EQ(chart().left.maximum, c.max);
    EXPECT_EQ(chart().left.title, QString::fromLatin1(c.title));
  }
}

TEST_F(HistoryGraphTest, BandLimitsComeFromTheSettingsByTheLeadingNumberRule) {
  addGarden();
  settings.trace().temperature = {QStringLiteral("-10.5 degrees"), QStringLiteral("0.5")};
  graph->appendTrace(choice(0, kTemperatureOut));
  ASSERT_TRUE(graph->refreshGraph());
  // The number at the front of the text counts and the rest is ignored.
  EXPECT_EQ(chart().left.minimum, -10.5);
  EXPECT_EQ(chart().left.maximum, 1);  // an upper limit below 1 leaves the axis at 1
  settings.trace().temperature.min = QStringLiteral("abc");
  // The limits are read again for each drawing, so the change shows without a new graph. A text
  // with no number in front counts as 0.
  ASSERT_TRUE(graph->refreshGraph());
  EXPECT_EQ(chart().left.minimum, 0);
}

TEST_F(HistoryGraphTest, StabilityTransitionsDrawMarkerLinesInThePaletteColour) {
  addGarden();
  std::vector<Reading> rows;
  // One code for each hour from 01:00 to 06:00. The code changes at 03:00 (2 to 0), 05:00 (0 to 2)
  // and 06:00 (2 to -1), which gives three lines. The first reading has nothing before it to
  // differ from and draws none.
  const int codes[] = {2, 2, 0, 0, 2, -1};
  for (int i = 0; i < 6; ++i) {
    rows.push_back({QStringLiteral("2004-03-17 0%1:00").arg(i + 1), 5.0, std::nullopt, codes[i]});
  }
  addReadings(0, QStringLiteral("OutTemperature"), rows);
  graph->appendTrace(choice(0, kTemperatureOut));
  ASSERT_TRUE(graph->refreshGraph());
  EXPECT_TRUE(chart().markerLines.empty());  // off until asked for

  graph->toggleShowStability();
  // The toggle only changes the option, so the lines appear with the next drawing.
  ASSERT_TRUE(graph->refreshGraph());
  ASSERT_EQ(chart().markerLines.size(), 3u);
  EXPECT_EQ(chart().markerLines[0].x, 3);
  // The colour belongs to the code that begins at the line: red for 0, yellow for 2 and cyan for
  // -1.
  EXPECT_EQ(chart().markerLines[0].colour, colourNumber(255, 0, 0));
  EXPECT_EQ(chart().markerLines[1].x, 5);
  EXPECT_EQ(chart().markerLines[1].colour, colourNumber(255, 255, 0));
  EXPECT_EQ(chart().markerLines[2].colour, colourNumber(0, 255, 255));
}

// A NULL or a text that is no number is a missing reading: the trace goes
// on past it and the note leaves it out.
TEST_F(HistoryGraphTest, AMissingValueIsAGapAndTheTraceGoesOn) {
  addGarden();
  addSource(1, QStringLiteral("Roof"), dbPath, 1);
  // A second trace behind the one with the gap shows that the drawing reaches the traces after it.
  addReadings(1, QStringLiteral("Pressure"), {{QStringLiteral("2004-03-17 05:00"), 1000.0}});
  struct Case {
    const char* what;
    QVariant missing;
    bool sqliteOnly;  // the server's number columns refuse a text
  } cases[] = {{"NULL", QVariant(), false}, {"a text", QStringLiteral("---"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sqliteOnly && testing::testOnPostgres()) continue;
    // Only the rows of source 0 go, since the pressure reading of source 1 serves both cases.
    exec(QStringLiteral("DELETE FROM History WHERE SourceID = 0"));
    t.errors.reports.clear();
    addReadings(0, QStringLiteral("OutTemperature"),
                {{QStringLiteral("2004-03-17 01:00"), 4.0},
                 {QStringLiteral("2004-03-17 02:00"), c.missing},
                 {QStringLiteral("2004-03-17 03:00"), 6.0}});
    graph->clearTraces();
    graph->appendTrace(choice(0, kTemperatureOut));
    graph->appendTrace(choice(1, kBarometer));
    EXPECT_TRUE(graph->refreshGraph());
    EXPECT_TRUE(graph->drawnWhole());
    // The missing reading has no point at all, neither at 0 nor at a repeated value. The x
    // positions 1 and 3 show that the next point does not move up to fill the gap.
    EXPECT_EQ(values(0), (std::vector<double>{4, 6}));
    EXPECT_EQ(xs(0), (std::vector<double>{1, 3}));
    ASSERT_EQ(chart().notes.size(), 2u);
    EXPECT_EQ(chart().notes[0].text, QStringLiteral("Max: 6 @ 03:00  Min: 4 @ 01:00"));
    EXPECT_EQ(chart().notes[1].series, 1);
    EXPECT_TRUE(reports().empty()) << reports().join(u'\n').toStdString();
    // Each busy mark set while drawing must have been taken back.
    EXPECT_EQ(t.ui.busyDepth, 0);
  }
}

// A TimeText that is odd but present still gives a point, while a NULL one ends the trace. The
// rows of 05:00 and 06:00 are therefore both absent, although the last one is sound.
TEST_F(HistoryGraphTest, OddTimeTextsAreReadByTheLeadingNumberRuleAndANullOneIsAnError) {
  addGarden();
  addReadings(0, QStringLiteral("OutTemperature"),
              {{QStringLiteral("2004-03-17 01:00"), 1.0, QStringLiteral("7:5")},
               {QStringLiteral("2004-03-17 02:00"), 2.0, QStringLiteral("")},
               {QStringLiteral("2004-03-17 03:00"), 3.0, QStringLiteral("25:99")},
               {QStringLiteral("2004-03-17 04:00"), 4.0, QStringLiteral("00")},
               {QStringLiteral("2004-03-17 05:00"), 5.0, QVariant()},
               {QStringLiteral("2004-03-17 06:00"), 6.0}});
  graph->appendTrace(choice(0, kTemperatureOut));
  EXPECT_TRUE(graph->refreshGraph());
  // "7:5" lands on 7, so its 5 does not count as minutes. An empty text counts as 0, and "25:99"
  // is taken as it stands, 25 + 99 / 60, with no check against the length of a day.
  EXPECT_EQ(xs(0), (std::vector<double>{7, 0, 25 + 99 / 60.0, 0}));
  // "00" counts as a full hour and labels its point, while "7:5" and the empty text do not.
  EXPECT_EQ(labels(0), (QStringList{"", "", "", "00"}));
  ASSERT_EQ(reports().size(), 1);
  EXPECT_TRUE(reports()[0].startsWith(QStringLiteral("Database Read Error: ")));
  // The points read before the error stay in the chart, but a trace cut short gets no note of
  // extremes.
  EXPECT_TRUE(chart().notes.empty());
}

TEST_F(HistoryGraphTest, AMissingDatabaseIsAReadErrorAndTheDrawingGoesOn) {
  // The source row is sound and loads; only the file it names does not exist. It is the first
  // trace, so the second one must still be drawn after the failure.
  addSource(3, QStringLiteral("Far"), t.path(QStringLiteral("gone.db")), 3);
  addGarden();
  addReadings(0, QStringLiteral("OutTemperature"), {{QStringLiteral("2004-03-17 01:00"), 1.0}});
  graph->appendTrace(choice(3, kTemperatureOut));
  graph->appendTrace(choice(0, kTemperatureOut));
  EXPECT_TRUE(graph->refreshGraph());
  ASSERT_EQ(reports().size(), 1);
  EXPECT_TRUE(reports()[0].startsWith(QStringLiteral("Database Read Error: \r\n")));
  // The failed trace keeps its series, which is why the readings of Garden are in series 1.
  EXPECT_EQ(values(1), (std::vector<double>{1}));
  // SQLite creates a missing file when it opens one in its default way, so this checks that
  // looking for readings leaves no new empty database behind.
  EXPECT_FALSE(QFile::exists(t.path(QStringLiteral("gone.db"))));
}

TEST_F(HistoryGraphTest, ADatabaseLockedForTheWholeDrawIsAReadErrorAndNothingChanges) {
  NEPHELON_SQLITE_ONLY();  // the server's readers meet no writer's lock
  addGarden();
  addReadings(0, QStringLiteral("OutTemperature"), {{QStringLiteral("2004-03-17 01:00"), 1.0}});
  graph->appendTrace(choice(0, kTemperatureOut));
  // Another program holds the write lock until it is told to stop.
  QProcess writer;
  // Needs the sqlite3 shell on the search path. A second process is used so that the lock really
  // belongs to another program.
  writer.start(QStringLiteral("sqlite3"), {dbPath});
  ASSERT_TRUE(writer.waitForStarted());
  // The SELECT is there for its output: once the word can be read, the BEGIN before it has run and
  // the lock is held. Without that wait the drawing could start first and find the database free.
  writer.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
  ASSERT_TRUE(writer.waitForReadyRead(5000));
  EXPECT_TRUE(graph->refreshGraph());
  // Leaving the shell with the transaction open rolls it back, which frees the database for the
  // count below.
  writer.write(".quit\n");
  writer.closeWriteChannel();
  ASSERT_TRUE(writer.waitForFinished(5000));
  ASSERT_EQ(reports().size(), 1);
  EXPECT_TRUE(reports()[0].startsWith(QStringLiteral("Database Read Error: \r\n")));
  EXPECT_TRUE(chart().series[0].points.empty());
  ASSERT_EQ(open().query(QStringLiteral("SELECT COUNT(*) FROM History")).value().integer(0).value(), 1);
}

// With From on the 17th and To on the 15th, To is moved up to From and that single day is drawn.
// Each of the two days has a reading, so the value 2 proves which one was taken.
TEST_F(HistoryGraphTest, AToDateBeforeTheFromDateIsRefusedOnceAndTheFromDayDrawn) {
  addGarden();
  addReadings(0, QStringLiteral("OutTemperature"),
              {{QStringLiteral("2004-03-15 06:00"), 1.0}, {QStringLiteral("2004-03-17 06:00"), 2.0}});
  graph->setSingleDayRange(false);
  setDays(at(2004, 3, 17), at(2004, 3, 15));
  graph->appendTrace(choice(0, kTemperatureOut));
  ASSERT_TRUE(graph->refreshGraph());
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Date Range Invalid"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Nephelon"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Exclamation);
  // The corrected date is written back to the host, so the date control shows what was drawn.
  EXPECT_EQ(host.toDate(), at(2004, 3, 17));
  EXPECT_EQ(chart().bottom.maximum, 24);
  EXPECT_EQ(values(0), (std::vector<double>{2}));
}

// A step that would put From after To takes the other date along: From stepped up from an equal
// pair moves both to the 18th, and To stepped down moves both to the 16th. stepBoth shifts the
// pair and keeps its length.
TEST_F(HistoryGraphTest, TheDateButtonsKeepFromNotAfterTo) {
  struct Case {
    void (HistoryGraph::*step)(int);
    int days;
    DateTime from;
    DateTime to;
    DateTime fromAfter;
    DateTime toAfter;
  } cases[] = {
      {&HistoryGraph::stepFrom, -1, at(2004, 3, 17), at(2004, 3, 17), at(2004, 3, 16), at(2004, 3, 17)},
      {&HistoryGraph::stepFrom, 1, at(2004, 3, 17), at(2004, 3, 17), at(2004, 3, 18), at(2004, 3, 18)},
      {&HistoryGraph::stepTo, -1, at(2004, 3, 17), at(2004, 3, 17), at(2004, 3, 16), at(2004, 3, 16)},
      {&HistoryGraph::stepTo, 1, at(2004, 3, 15), at(2004, 3, 17), at(2004, 3, 15), at(2004, 3, 18)},
      {&HistoryGraph::stepBoth, -1, at(2004, 3, 15), at(2004, 3, 17), at(2004, 3, 14), at(2004, 3, 16)},
      {&HistoryGraph::stepBoth, 1, at(2004, 3, 15), at(2004, 3, 17), at(2004, 3, 16), at(2004, 3, 18)},
  };
  for (const Case& c : cases) {
    // Each step changes the host's dates, so every case sets its own first.
    setDays(c.from, c.to);
    (graph.get()->*c.step)(c.days);
    EXPECT_EQ(host.fromDate(), c.fromAfter);
    EXPECT_EQ(host.toDate(), c.toAfter);
  }
  EXPECT_TRUE(graph->gridBound());  // each step redrew
}

// The cases run in order on one graph, so each starts from what the earlier ones left. Moving a
// case can change what the later ones meet.
TEST_F(HistoryGraphTest, EachOperationAnnouncesWhatItChangedOnceWhenItEnds) {
  addGarden();
  addReadings(0, QStringLiteral("OutTemperature"), {{QStringLiteral("2004-03-17 01:00"), 1.0}});
  graph->appendTrace(choice(0, kTemperatureOut));
  int chart = 0;
  int controls = 0;
  int favourites = 0;
  std::size_t seriesAtSignal = 0;
  QObject::connect(graph.get(), &HistoryGraph::chartChanged, [&] {
    ++chart;
    // The local counter hides the fixture's chart(), hence the this. The number of series is noted
    // inside the signal, to be compared with the number once the operation has returned.
    seriesAtSignal = this->chart().series.size();
  });
  QObject::connect(graph.get(), &HistoryGraph::controlsChanged, [&] { ++controls; });
  QObject::connect(graph.get(), &HistoryGraph::favouritesChanged, [&] { ++favourites; });
  struct Case {
    const char* operation;
    std::function<void()> run;
    int chart;
    int controls;
    int favourites;
  } cases[] = {
      {"refresh", [&] { graph->refresh(); }, 1, 0, 0},
      {"stepBoth", [&] { graph->stepBoth(1); }, 1, 0, 0},
      {"datePicked", [&] { graph->datePicked(1, at(2004, 3, 18)); }, 1, 0, 0},
      {"toggleShowLegend", [&] { graph->toggleShowLegend(); }, 1, 1, 0},
      {"toggleShowStability", [&] { graph->toggleShowStability(); }, 0, 1, 0},
      {"toggleSingleDayRange", [&] { graph->toggleSingleDayRange(); }, 1, 1, 0},
      {"addNewTrace", [&] { graph->addNewTrace(choice(0, kTemperatureOut, -1)); }, 1, 0, 0},
      {"addNewTrace cancelled", [&] { graph->addNewTrace(std::nullopt); }, 0, 0, 0},
      {"addFavouriteNamed", [&] { EXPECT_NE(graph->addFavouriteNamed(QStringLiteral("Two")), 0); }, 0, 0, 1},
      {"chooseFavourite", [&] { graph->chooseFavourite(2); }, 1, 1, 0},
      {"clearTraces", [&] { graph->clearTraces(); }, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // Reset before each run, so the counts belong to that one operation.
    chart = controls = favourites = 0;
    c.run();
    EXPECT_EQ(chart, c.chart) << c.operation;
    EXPECT_EQ(controls, c.controls) << c.operation;
    EXPECT_EQ(favourites, c.favourites) << c.operation;
    // Told once the drawing is whole, never halfway through it.
    if (c.chart > 0) {
      // A signal sent halfway through a drawing would have seen fewer series than there are now.
      EXPECT_EQ(seriesAtSignal, this->chart().series.size()) << c.operation;
    }
  }
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(reports().empty());
}

TEST_F(HistoryGraphTest, TheOptionsToggleAsTheMenuDoes) {
  EXPECT_TRUE(graph->showLegend());
  EXPECT_TRUE(graph->singleDayRange());
  // In single day mode only the To date matters, so the controls for From are off.
  EXPECT_FALSE(graph->fromControlsEnabled());
  graph->toggleShowLegend();
  EXPECT_FALSE(chart().legend.visible);
  ASSERT_TRUE(graph->refreshGraph());
  // Drawing fills the chart model anew, and the hidden legend must survive that.
  EXPECT_FALSE(chart().legend.visible);  // a drawing keeps it hidden
  setDays(at(2004, 3, 15), at(2004, 3, 17));
  graph->toggleSingleDayRange();
  EXPECT_TRUE(graph->fromControlsEnabled());
  EXPECT_EQ(chart().bottom.maximum, 72);  // redrawn at once
}

}  // namespace
}  // namespace nephelon::testing

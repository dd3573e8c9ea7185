// Reading a trace's series without any chart: the rows of the days asked
// for in time order, the first highest and lowest, the fields read only when
// asked for, and what a failed read leaves and says.

#include "GraphFixture.h"
#include "db/DatabaseName.h"
#include "graph/CompassPoints.h"
#include "graph/SeriesReader.h"

#include <gtest/gtest.h>

namespace nephelon::testing {
namespace {

constexpr qint16 kTemperatureOut = 1;
constexpr qint16 kWindDirection = 11;

using SeriesReaderTest = GraphFixture;

// A point handed over, with its time text kept.
struct Kept : SeriesPoint {
  QString time;
};

// A read with the points it handed over.
struct Collected {
  SeriesRead read;
  std::vector<Kept> points;
};

Collected collect(const SeriesSource& source, qint16 type, DateTime from, DateTime to, SeriesFields fields = {}) {
  Collected c;
  c.read = std::move(readSeries(source, {type}, from, to, fields, {[&](SeriesPoint& p) {
                                  c.points.push_back({p, p.time()});
                                  c.points.back().timeUtf8 = {};  // gone after the visit
                                  return success();
                                }})
                         .front());
  return c;
}

std::vector<double> valuesOf(const Collected& c) {
  std::vector<double> out;
  for (const Kept& p : c.points) out.push_back(p.value);
  return out;
}

TEST_F(SeriesReaderTest, TheDaysRowsInTimeOrderWithTheFirstHighestAndLowest) {
  addReadings(0, QStringLiteral("OutTemperature"),
              {{QStringLiteral("2004-03-16 23:50"), 9.0},  // the day before
               {QStringLiteral("2004-03-17 12:00"), 5.0},
               {QStringLiteral("2004-03-17 00:00"), 2.0},
               {QStringLiteral("2004-03-17 06:30"), 5.0},
               {QStringLiteral("2004-03-17 18:00"), 2.0},
               {QStringLiteral("2004-03-18 00:00"), -3.0}});  // the day after
  addReadings(1, QStringLiteral("OutTemperature"), {{QStringLiteral("2004-03-17 09:00"), 40.0}});
  const Collected c = collect({dbPath, 0}, kTemperatureOut, at(2004, 3, 17), at(2004, 3, 17));
  ASSERT_TRUE(c.read.status.ok()) << c.read.status.error().toStdString();
  const Series& s = c.read.series;
  EXPECT_EQ(valuesOf(c), (std::vector<double>{2, 5, 5, 2}));
  QStringList times;
  std::vector<double> hours;
  std::vector<double> minutes;
  for (const Kept& p : c.points) {
    times << p.time;
    hours.push_back(p.hour);
    minutes.push_back(p.minute);
    EXPECT_FALSE(p.midnightDate);  // not asked for
    EXPECT_FALSE(p.stability);
  }
  EXPECT_EQ(times, (QStringList{"00:00", "06:30", "12:00", "18:00"}));
  EXPECT_EQ(hours, (std::vector<double>{0, 6, 12, 18}));
  EXPECT_EQ(minutes, (std::vector<double>{0, 30, 0, 0}));
  EXPECT_EQ(s.max, 5);
  EXPECT_EQ(s.maxTime, QStringLiteral("06:30"));
  EXPECT_EQ(s.min, 2);
  EXPECT_EQ(s.minTime, QStringLiteral("00:00"));
  EXPECT_TRUE(reports().empty());
}

TEST_F(SeriesReaderTest, MidnightDatesStabilityCodesAndCompassPointsWhenAskedFor) {
  addReadings(0, QStringLiteral("OutTemperature"),
              {{QStringLiteral("2004-03-16 00:00"), 1.0, std::nullopt, 1},
               {QStringLiteral("2004-03-16 12:00"), 2.0, std::nullopt, 3},
               {QStringLiteral("2004-03-17 00:00"), 3.0, std::nullopt, 0}});
  const Collected read = collect({dbPath, 0}, kTemperatureOut, at(2004, 3, 16), at(2004, 3, 17),
                                 {.midnightDates = true, .stability = true});
  ASSERT_TRUE(read.read.status.ok()) << read.read.status.error().toStdString();
  ASSERT_EQ(read.points.size(), 3u);
  EXPECT_EQ(read.points[0].midnightDate, at(2004, 3, 16));
  EXPECT_FALSE(read.points[1].midnightDate);
  EXPECT_EQ(read.points[2].midnightDate, at(2004, 3, 17));
  std::vector<qint32> codes;
  for (const Kept& p : read.points) codes.push_back(p.stability.value_or(-1));
  EXPECT_EQ(codes, (std::vector<qint32>{1, 3, 0}));

  // Directions are stored as compass names and read as their numbers.
  addReadings(2, QStringLiteral("WindDir"),
              {{QStringLiteral("2004-03-17 01:00"), QStringLiteral("NNE")},
               {QStringLiteral("2004-03-17 02:00"), QStringLiteral("W")}});
  const Collected wind = collect({dbPath, 2}, kWindDirection, at(2004, 3, 17), at(2004, 3, 17));
  ASSERT_TRUE(wind.read.status.ok()) << wind.read.status.error().toStdString();
  EXPECT_EQ(valuesOf(wind), (std::vector<double>{static_cast<double>(compassToNumber(u"NNE")),
                                                 static_cast<double>(compassToNumber(u"W"))}));
}

// Only the columns drawn are read, by their names: a History table of just
// those, in another order, reads as the whole one does.
TEST_F(SeriesReaderTest, OnlyTheDrawnColumnsAreReadByTheirNames) {
  exec(QStringLiteral("DROP TABLE History"));
  exec(
      QStringLiteral("CREATE TABLE History (Stability INTEGER, DateRead VARCHAR(19), OutTemperature DOUBLE PRECISION,"
                     " TimeText VARCHAR(5), SourceID INTEGER)"));
  exec(
      QStringLiteral("INSERT INTO History VALUES (1, '2004-03-17 00:00:00', 3.5, '00:00', 0),"
                     " (2, '2004-03-17 01:00:00', 4.5, '01:00', 0), (2, '2004-03-17 02:00:00', 9, '02:00', 1)"));
  const Collected c = collect({dbPath, 0}, kTemperatureOut, at(2004, 3, 17), at(2004, 3, 17),
                              {.midnightDates = true, .stability = true, .days = true});
  ASSERT_TRUE(c.read.status.ok()) << c.read.status.error().toStdString();
  EXPECT_EQ(valuesOf(c), (std::vector<double>{3.5, 4.5}));
  ASSERT_EQ(c.points.size(), 2u);
  EXPECT_EQ(c.points[0].midnightDate, at(2004, 3, 17));
  EXPECT_EQ(c.points[1].time, QStringLiteral("01:00"));
  EXPECT_EQ(c.points[1].stability, 2);
}

// Two data types read in one pass give what each gives read alone: a row
// counts for a type where it has a value, and a time that cannot be read on
// a row ends only the reads of the types with a value there.
TEST_F(SeriesReaderTest, TypesReadTogetherGiveWhatEachGivesAlone) {
  constexpr qint16 kDewpoint = 6;
  exec(
      QStringLiteral("INSERT INTO History (OutTemperature, Dewpoint, TimeText, DateText, DateRead, SourceID) VALUES"
                     " (4, 1, '01:00', '17.03.2004', '2004-03-17 01:00:00', 0),"
                     " (NULL, 2, NULL, '17.03.2004', '2004-03-17 02:00:00', 0),"
                     " (6, 3, '03:00', '17.03.2004', '2004-03-17 03:00:00', 0),"
                     " (7, NULL, '04:00', '17.03.2004', '2004-03-17 04:00:00', 0)"));
  std::vector<std::vector<double>> values(2);
  const std::vector<SeriesRead> together =
      readSeries({dbPath, 0}, {kTemperatureOut, kDewpoint}, at(2004, 3, 17), at(2004, 3, 17), {},
                 {[&](SeriesPoint& p) {
                    values[0].push_back(p.value);
                    return success();
                  },
                  [&](SeriesPoint& p) {
                    values[1].push_back(p.value);
                    return success();
                  }});
  ASSERT_EQ(together.size(), 2u);
  const Collected temperature = collect({dbPath, 0}, kTemperatureOut, at(2004, 3, 17), at(2004, 3, 17));
  const Collected dewpoint = collect({dbPath, 0}, kDewpoint, at(2004, 3, 17), at(2004, 3, 17));
  EXPECT_EQ(values[0], (std::vector<double>{4, 6, 7}));
  EXPECT_EQ(values[0], valuesOf(temperature));
  EXPECT_TRUE(together[0].status.ok());
  EXPECT_EQ(together[0].series.max, 7);
  EXPECT_EQ(together[0].series.minTime, QStringLiteral("01:00"));
  EXPECT_EQ(values[1], (std::vector<double>{1}));
  EXPECT_EQ(values[1], valuesOf(dewpoint));
  ASSERT_FALSE(together[1].status.ok());
  EXPECT_EQ(together[1].status.error(), dewpoint.read.status.error());
  EXPECT_TRUE(reports().empty());
}

TEST_F(SeriesReaderTest, AFailedReadKeepsTheRowsBeforeItNamesTheDatabaseAndReportsNothing) {
  // A missing value is a gap, but a missing time fails the read.
  addReadings(0, QStringLiteral("OutTemperature"),
              {{QStringLiteral("2004-03-17 01:00"), 4.0},
               {QStringLiteral("2004-03-17 02:00"), 5.0, QVariant()},
               {QStringLiteral("2004-03-17 03:00"), 6.0}});
  const Collected c = collect({dbPath, 0}, kTemperatureOut, at(2004, 3, 17), at(2004, 3, 17));
  ASSERT_FALSE(c.read.status.ok());
  EXPECT_TRUE(c.read.status.error().endsWith(QStringLiteral(" (") + shownDatabaseName(dbPath) + u')'))
      << c.read.status.error().toStdString();
  EXPECT_EQ(valuesOf(c), (std::vector<double>{4}));

  const QString gone = t.path(QStringLiteral("gone.db"));
  const Collected missing = collect({gone, 0}, kTemperatureOut, at(2004, 3, 17), at(2004, 3, 17));
  EXPECT_FALSE(missing.read.status.ok());
  EXPECT_TRUE(missing.points.empty());
  EXPECT_FALSE(QFile::exists(gone));
  EXPECT_TRUE(reports().empty());
  EXPECT_TRUE(t.ui.messages.empty());
}

}  // namespace
}  // namespace nephelon::testing

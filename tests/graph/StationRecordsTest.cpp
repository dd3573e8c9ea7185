// The records from the daily summary, against a hand-computed month: ties
// kept at their first time, a counter reset, a day with one reading, the
// period's ends, a source without readings.

#include "graph/StationRecords.h"

#include "db/DbFixture.h"
#include "db/HistoryDays.h"

#include <gtest/gtest.h>

namespace nephelon::testing {
namespace {

class StationRecordsTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // Temperature, barometer, humidity, wind speed, windchill, dewpoint, rain counter, time.
    const char* const rows[] = {
        "40, NULL, NULL, NULL, NULL, NULL, 5.0, '2004-02-29 12:00:00'",  // before the month
        "5, 1000, 50, 3, 4, 1, 6.0, '2004-03-01 08:00:00'",              // before 09:00: no start
        "7, 1010, 60, 8, 6, 2, 6.2, '2004-03-01 09:10:00'",              // the day's start: 1.2 since 29th
        "12.5, 1030.4, 21, 35.1, 12, 14.2, 7.0, '2004-03-01 14:20:00'",
        "-3, 989.2, 99, 0, -9.5, -4, 7.0, '2004-03-02 05:40:00'",
        "12.5, 1000, 80, 35.1, 10, 5, 11.4, '2004-03-02 09:00:00'",      // ties, later; 5.2 of rain
        "-3, 1001, 70, 2, -2, 0, 0.4, '2004-03-03 10:00:00'",            // a tie, later; the counter reset
        "1.5, 1002, 65, 1, 1, 0.5, 3.0, '2004-03-04 09:30:00'",          // the day's one reading; 2.6 of rain
        "-20, NULL, NULL, NULL, NULL, NULL, 50, '2004-04-01 09:00:00'",  // after a gap: 47 of rain
    };
    for (const char* row : rows) {
      const QString values = QString::fromLatin1(row);
      const QString date = values.right(20).left(10);
      exec(QStringLiteral("INSERT INTO History (OutTemperature, Pressure, OutHumidity, WindSpeed, Windchill,"
                          " Dewpoint, RainTotal, DateRead, DateText, SourceID) VALUES (") +
           values + QStringLiteral(", '%1.%2.%3', 1)").arg(date.mid(8, 2), date.mid(5, 2), date.left(4)));
    }
    // The station's own hourly rain: a tie at 8.2, first reached on the 2nd.
    exec(u"UPDATE History SET Rain1Hr = 8.2 WHERE DateRead IN ('2004-03-02 09:00:00', '2004-03-03 10:00:00')"_qs);
    if (open().engine() == Engine::SQLite)  // a text the untyped column holds is no number
      exec(u"UPDATE History SET Rain1Hr = 'n/a' WHERE DateRead = '2004-03-04 09:30:00'"_qs);
    exec(u"UPDATE History SET Rain1Hr = 30 WHERE DateRead = '2004-04-01 09:00:00'"_qs);
    // Another source's 09:00 counter, day by day, for the spells: 2, 3
    // dry; 4, 5 wet (exactly 0.2 is wet); 6, 7 dry; 8 missing; 9 after the
    // gap ends both; 10, 11 dry again, as long as the first dry spell.
    const double counters[] = {10.0, 10.0, 10.1, 10.4, 10.6, 10.6, 10.7, -1, 12.0, 12.0, 12.1};
    for (int day = 1; day <= 11; ++day) {
      if (counters[day - 1] < 0) continue;
      exec(QStringLiteral("INSERT INTO History (RainTotal, DateRead, DateText, SourceID) VALUES (%1,"
                          " '2005-05-%2 09:00:00', '%2.05.2005', 3)")
               .arg(counters[day - 1])
               .arg(day, 2, 10, QLatin1Char('0')));
    }
    ASSERT_TRUE(rebuildEveryStaleDay(open()).ok());
  }

  [[nodiscard]] QStringList lines(qint32 source, const QString& first, const QString& last) const {
    auto records = readStationRecords(open(), source, first, last);
    EXPECT_TRUE(records.ok()) << records.error().toStdString();
    QStringList out;
    if (records) {
      for (const StationRecord& r : records.value()) out << r.line();
    }
    return out;
  }
};

TEST_F(StationRecordsTest, AMonthsRecordsAreItsFirstExtremes) {
  const QStringList month = {
      u"Highest Temperature Out\t12.5\t2004-03-01 14:20"_qs,
      u"Lowest Temperature Out\t-3\t2004-03-02 05:40"_qs,
      u"Highest daily minimum Temperature Out\t5\t2004-03-01"_qs,
      u"Lowest daily maximum Temperature Out\t-3\t2004-03-03"_qs,
      u"Highest Barometer\t1030.4\t2004-03-01 14:20"_qs,
      u"Lowest Barometer\t989.2\t2004-03-02 05:40"_qs,
      u"Highest Humidity Out\t99\t2004-03-02 05:40"_qs,
      u"Lowest Humidity Out\t21\t2004-03-01 14:20"_qs,
      u"Highest Windspeed\t35.1\t2004-03-01 14:20"_qs,
      u"Lowest Windchill\t-9.5\t2004-03-02 05:40"_qs,
      u"Highest Dewpoint\t14.2\t2004-03-01 14:20"_qs,
      u"Most rain in a day\t5.2\t2004-03-02"_qs,
      u"Most rain in an hour\t8.2\t2004-03-02 09:00"_qs,
      u"Total rain\t9\t2004-03-01 to 2004-03-04"_qs,
      // 1.2, 5.2, 0 (the reset), 2.6
      u"Longest dry spell\t1\t2004-03-03 to 2004-03-03"_qs,
      u"Longest wet spell\t2\t2004-03-01 to 2004-03-02"_qs,
  };
  EXPECT_EQ(lines(1, u"2004-03-01"_qs, u"2004-03-31"_qs).join(u'\n').toStdString(), month.join(u'\n').toStdString());

  // Every reading: the days around the month count; 1 April holds the rain
  // of the gap before it.
  QStringList all = month;
  all[0] = u"Highest Temperature Out\t40\t2004-02-29 12:00"_qs;
  all[1] = u"Lowest Temperature Out\t-20\t2004-04-01 09:00"_qs;
  all[2] = u"Highest daily minimum Temperature Out\t40\t2004-02-29"_qs;
  all[3] = u"Lowest daily maximum Temperature Out\t-20\t2004-04-01"_qs;
  all[11] = u"Most rain in a day\t47\t2004-04-01"_qs;
  all[12] = u"Most rain in an hour\t30\t2004-04-01 09:00"_qs;
  all[13] = u"Total rain\t56\t2004-03-01 to 2004-04-01"_qs;  // 1 April after the gap is in no spell
  EXPECT_EQ(lines(1, QString(), QString()).join(u'\n').toStdString(), all.join(u'\n').toStdString());
}

TEST_F(StationRecordsTest, SpellsAreRunsOfWholeDaysAndAGapEndsThem) {
  const QStringList records = lines(3, QString(), QString());
  ASSERT_EQ(records.size(), 16);
  EXPECT_EQ(records[13].toStdString(), "Total rain\t2.1\t2005-05-02 to 2005-05-11");
  EXPECT_EQ(records[14].toStdString(), "Longest dry spell\t2\t2005-05-02 to 2005-05-03");
  EXPECT_EQ(records[15].toStdString(), "Longest wet spell\t2\t2005-05-04 to 2005-05-05");
  // Cut by the period: the 10th opens it from the 9th's counter.
  const QStringList tail = lines(3, u"2005-05-10"_qs, QString());
  ASSERT_EQ(tail.size(), 16);
  EXPECT_EQ(tail[14].toStdString(), "Longest dry spell\t2\t2005-05-10 to 2005-05-11");
  EXPECT_EQ(tail[15].toStdString(), "Longest wet spell\t-\t-");
}

TEST_F(StationRecordsTest, ValuesArePrintedInChosenUnits) {
  ShownUnits units;
  units.temperature = TemperatureUnit::Fahrenheit;
  units.rain = RainUnit::Inch;
  auto records = readStationRecords(open(), 1, u"2004-03-01"_qs, u"2004-03-31"_qs);
  ASSERT_TRUE(records.ok()) << records.error().toStdString();
  QStringList shown;
  for (const StationRecord& r : records.value()) shown << r.line(units);
  EXPECT_EQ(shown[0].toStdString(), "Highest Temperature Out\t54.5\t2004-03-01 14:20");
  EXPECT_EQ(shown[4].toStdString(), "Highest Barometer\t1030.4\t2004-03-01 14:20");  // stored hPa
  EXPECT_EQ(shown[12].toStdString(), "Most rain in an hour\t0.32\t2004-03-02 09:00");
  EXPECT_EQ(shown[15].toStdString(), "Longest wet spell\t2\t2004-03-01 to 2004-03-02");  // days stay days
}

TEST_F(StationRecordsTest, ASourceWithoutReadingsHasNoRecords) {
  const QStringList records = lines(2, QString(), QString());
  ASSERT_EQ(records.size(), 16);
  for (const QString& line : records) EXPECT_TRUE(line.endsWith(u"\t-\t-"_qs)) << line.toStdString();
}

}  // namespace
}  // namespace nephelon::testing

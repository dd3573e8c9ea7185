/*
 * Checks the moment type that holds a date and time as a day number counted from 30 December 1899,
 * with the time of day as the fraction. Below zero the whole part counts back while the fraction
 * still runs forward. The tests take values both ways between civil fields and day number, then
 * through rounding, splitting, adding, comparing and QDateTime. Civil fields and comparisons work
 * in whole seconds, while the day number itself can keep smaller parts.
 */
#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <QDate>
#include <limits>

namespace nephelon {
namespace {

// Records a failure for an impossible date and returns a default value, so the calling test goes
// on instead of reading an empty optional.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  const auto t = DateTime::fromCivil(y, mo, d, h, mi, s);
  EXPECT_TRUE(t.has_value()) << y << "-" << mo << "-" << d << " " << h << ":" << mi << ":" << s;
  return t.value_or(DateTime());
}

struct CivilCase {
  double days;
  int year, month, day, hour, minute, second;
  int dayOfWeek;  // 1 = Sunday
};

// Day numbers the stored data have always used.
const CivilCase kKnownDays[] = {
    {0, 1899, 12, 30, 0, 0, 0, 7},      {1, 1899, 12, 31, 0, 0, 0, 1},       {2, 1900, 1, 1, 0, 0, 0, 2},
    {61, 1900, 3, 1, 0, 0, 0, 5},       {25569, 1970, 1, 1, 0, 0, 0, 5},     {36585, 2000, 2, 29, 0, 0, 0, 3},
    {38368, 2005, 1, 16, 0, 0, 0, 1},   {38368.5, 2005, 1, 16, 12, 0, 0, 1}, {38368.75, 2005, 1, 16, 18, 0, 0, 1},
    {-1, 1899, 12, 29, 0, 0, 0, 6},     {-1.25, 1899, 12, 29, 6, 0, 0, 6},   {-1.5, 1899, 12, 29, 12, 0, 0, 6},
    {-2.75, 1899, 12, 28, 18, 0, 0, 5}, {-0.5, 1899, 12, 30, 12, 0, 0, 7},   {2958465, 9999, 12, 31, 0, 0, 0, 6},
};

// -1.25 is day -1 plus a quarter day forward, so it means 06:00 on 29 December 1899, not 18:00 on
// the 28th as plain arithmetic would have it.
TEST(DateTime, KnownDayNumbersBothWays) {
  for (const auto& c : kKnownDays) {
    const auto civil = DateTime::fromDayNumber(c.days).civil();
    EXPECT_EQ(civil.year, c.year) << c.days;
    EXPECT_EQ(civil.month, c.month) << c.days;
    EXPECT_EQ(civil.day, c.day) << c.days;
    EXPECT_EQ(civil.hour, c.hour) << c.days;
    EXPECT_EQ(civil.minute, c.minute) << c.days;
    EXPECT_EQ(civil.second, c.second) << c.days;
    EXPECT_EQ(civil.dayOfWeek, c.dayOfWeek) << c.days;
    if (c.days != -0.5) {  // -0.5 and 0.5 name the same moment
      EXPECT_DOUBLE_EQ(at(c.year, c.month, c.day, c.hour, c.minute, c.second).dayNumber(), c.days);
    }
  }
}

// Qt's calendar as an independent check over the whole range, every 37 days.
TEST(DateTime, CalendarAgreesWithQDateOverTheWholeRange) {
  const qint64 julianDayZero = QDate(1899, 12, 30).toJulianDay();
  // The bounds are 1 January 100 and 31 December 9999. They lie 97727 steps of 37 days apart, so
  // the loop meets both ends exactly, and as 37 isn't a multiple of 7 the weekday changes at each
  // step.
  for (qint64 n = -657434; n <= 2958465; n += 37) {
    const QDate expected = QDate::fromJulianDay(julianDayZero + n);
    const auto civil = DateTime::fromDayNumber(static_cast<double>(n)).civil();
    ASSERT_EQ(QDate(civil.year, civil.month, civil.day), expected) << n;
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0, and adding one
    // makes it 1 and Saturday 7.
    ASSERT_EQ(civil.dayOfWeek, expected.dayOfWeek() % 7 + 1) << n;
    ASSERT_EQ(at(civil.year, civil.month, civil.day).dayNumber(), static_cast<double>(n));
  }
}

TEST(DateTime, CivilRoundsToTheNearestSecondAndCarries) {
  // 30.4 seconds round down and 30.6 up, while 86399.6 rounds to a full day and carries into the
  // date, even over a month or year end. In the last row day -1 with nearly a full day's fraction
  // carries forward to day 0.
  struct Case {
    double days;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {38368 + (12 * 3600 + 30.4) / 86400, 2005, 1, 16, 12, 0, 30},
      {38368 + (12 * 3600 + 30.6) / 86400, 2005, 1, 16, 12, 0, 31},
      {38368 + 86399.6 / 86400, 2005, 1, 17, 0, 0, 0},
      {at(2005, 12, 31).dayNumber() + 86399.7 / 86400, 2006, 1, 1, 0, 0, 0},
      {at(2004, 2, 28).dayNumber() + 86399.7 / 86400, 2004, 2, 29, 0, 0, 0},
      {at(2005, 2, 28).dayNumber() + 86399.7 / 86400, 2005, 3, 1, 0, 0, 0},
      {-1 - 86399.7 / 86400, 1899, 12, 30, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto civil = DateTime::fromDayNumber(c.days).civil();
    EXPECT_EQ(QDate(civil.year, civil.month, civil.day), QDate(c.year, c.month, c.day)) << c.days;
    EXPECT_EQ(civil.hour * 3600 + civil.minute * 60 + civil.second, c.hour * 3600 + c.minute * 60 + c.second) << c.days;
  }
}

TEST(DateTime, FromCivilRefusesImpossibleValues) {
  // Each row breaks a field's range or a month's length, and is refused rather than rolled over:
  // 30 February 2004 doesn't become 1 March. 1900 and 2100 are no leap years, while 2000,
  // divisible by 400, is. Years run from 100 to 9999.
  struct Case {
    int y, mo, d, h, mi, s;
  } refused[] = {
      {2004, 2, 30, 0, 0, 0}, {2005, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {2100, 2, 29, 0, 0, 0},
      {2004, 4, 31, 0, 0, 0}, {2004, 13, 1, 0, 0, 0}, {2004, 0, 1, 0, 0, 0},  {2004, 1, 0, 0, 0, 0},
      {2004, 1, 32, 0, 0, 0}, {2004, 1, 1, 24, 0, 0}, {2004, 1, 1, 0, 60, 0}, {2004, 1, 1, 0, 0, 60},
      {2004, 1, 1, -1, 0, 0}, {2004, 1, 1, 0, -1, 0}, {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0},
  };
  for (const auto& c : refused)
    EXPECT_FALSE(DateTime::fromCivil(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.y << "-" << c.mo << "-" << c.d;
  EXPECT_TRUE(DateTime::fromCivil(2000, 2, 29));
  EXPECT_TRUE(DateTime::fromCivil(2004, 2, 29));
  EXPECT_TRUE(DateTime::fromCivil(100, 1, 1));
  EXPECT_TRUE(DateTime::fromCivil(9999, 12, 31, 23, 59, 59));
}

TEST(DateTime, TimeOfDayIsTheFraction) {
  EXPECT_NEAR(at(2005, 1, 16, 10, 30, 15).dayNumber(), 38368 + (10 * 3600 + 30 * 60 + 15) / 86400.0, 1e-9);
  EXPECT_EQ(at(1899, 12, 29, 6).dayNumber(), -1.25);
  EXPECT_EQ(at(1899, 12, 28, 18).dayNumber(), -2.75);
  EXPECT_EQ(at(1899, 12, 30, 18).dayNumber(), 0.75);
}

TEST(DateTime, DateAndTimeOfDay) {
  // The value is rounded before it is split: 38368.99999999 is under a millisecond short of
  // midnight, so it gives day 38369 and time 0, never a time of day that reaches 1.
  struct Case {
    double days, date, time;
  } cases[] = {
      {38368.75, 38368, 0.75}, {38368, 38368, 0}, {-1.25, -1, 0.25},
      {-2.75, -2, 0.75},       {0.25, 0, 0.25},   {38368.99999999, 38369, 0},
  };
  for (const auto& c : cases) {
    const auto t = DateTime::fromDayNumber(c.days);
    EXPECT_EQ(t.date().dayNumber(), c.date) << c.days;
    EXPECT_NEAR(t.timeOfDay(), c.time, 1e-12) << c.days;
    EXPECT_GE(t.timeOfDay(), 0.0);
    EXPECT_LT(t.timeOfDay(), 1.0);
  }
}

TEST(DateTime, AddingIsExactToTheSecond) {
  EXPECT_EQ(DateTime::fromDayNumber(38368.5).addDays(1).dayNumber(), 38369.5);
  EXPECT_EQ(at(2005, 1, 16, 23).addMinutes(90), at(2005, 1, 17, 0, 30));
  EXPECT_EQ(at(2005, 1, 16).addSeconds(-1), at(2005, 1, 15, 23, 59, 59));
  EXPECT_EQ(at(2005, 3, 1).addDays(-1), at(2005, 2, 28));
  EXPECT_EQ(at(2005, 1, 16).addDays(-38368).dayNumber(), 0.0);
  EXPECT_EQ(at(2005, 1, 16).addMinutes(0.5), at(2005, 1, 16, 0, 0, 30));
  EXPECT_EQ(at(2005, 1, 16).addDays(0.25), at(2005, 1, 16, 6));
}

TEST(DateTime, AddingAcrossDayZeroFollowsTheNegativeConvention) {
  // Plain addition would give -0.75, which reads as 18:00 on 30 December. The step has to keep the
  // clock time of 06:00 and move to the day before, which is -1.25.
  EXPECT_EQ(DateTime::fromDayNumber(0.25).addDays(-1).dayNumber(), -1.25);
  EXPECT_EQ(DateTime::fromDayNumber(-1.25).addSeconds(86400).dayNumber(), 0.25);
  EXPECT_EQ(DateTime::fromDayNumber(-1.25).addMinutes(-6 * 60).dayNumber(), -1.0);
  EXPECT_EQ(DateTime::fromDayNumber(-1.25).addMinutes(-6 * 60 - 1).dayNumber(), -2 - 1439.0 / 1440);
  EXPECT_EQ(DateTime::fromDayNumber(-0.0).addSeconds(-1), at(1899, 12, 29, 23, 59, 59));
}

// A month of ten-minute cycles lands on exact boundaries, without drift.
TEST(DateTime, RepeatedStepsDoNotDrift) {
  DateTime t = at(2005, 1, 1);
  // Ten-minute steps make 144 a day and 4464 for January. The end must equal 1 February exactly,
  // so rounding errors may not build up.
  const int steps = 31 * 144;
  for (int i = 0; i < steps; ++i) {
    t = t.addMinutes(10);
    const auto civil = t.civil();
    ASSERT_EQ(civil.second, 0);
    ASSERT_EQ(civil.minute % 10, 0);
  }
  EXPECT_EQ(t.dayNumber(), at(2005, 2, 1).dayNumber());
}

TEST(DateTime, SecondsToAndComparisons) {
  EXPECT_EQ(DateTime::fromDayNumber(38368).secondsTo(DateTime::fromDayNumber(38369)), 86400);
  EXPECT_EQ(DateTime::fromDayNumber(38369).secondsTo(DateTime::fromDayNumber(38368)), -86400);
  // The raw numbers differ by 1.5, yet both moments are at 06:00 on neighbouring days, one day
  // apart.
  EXPECT_EQ(DateTime::fromDayNumber(-1.25).secondsTo(DateTime::fromDayNumber(0.25)), 86400);
  EXPECT_EQ(DateTime::fromDayNumber(-0.25).secondsTo(DateTime::fromDayNumber(0.25)), 0);
  EXPECT_EQ(at(2005, 1, 16, 10).secondsTo(at(2005, 1, 16, 10, 0, 7)), 7);

  const auto noon = DateTime::fromDayNumber(38368.5);
  // Comparison works on the nearest second: 0.4 seconds after noon equals noon, and 0.6 seconds
  // counts as 12:00:01. So almost and next differ although only 0.2 seconds lie between them.
  const auto almost = DateTime::fromDayNumber(38368.5 + 0.4 / 86400);
  const auto next = DateTime::fromDayNumber(38368.5 + 0.6 / 86400);
  EXPECT_TRUE(noon == almost);
  EXPECT_FALSE(noon < almost);
  EXPECT_TRUE(noon < next);
  EXPECT_TRUE(next > almost);
  EXPECT_TRUE(noon <= almost && noon >= almost);
  EXPECT_TRUE(DateTime::fromDayNumber(-2.75) < DateTime::fromDayNumber(-1.25));
  EXPECT_TRUE(DateTime::fromDayNumber(-1.25) < DateTime::fromDayNumber(-1.5));  // 06:00 before 12:00
}

TEST(DateTime, QDateTimeConversionsInLocalTime) {
  const QDateTime q(QDate(2005, 1, 16), QTime(10, 30, 15), Qt::LocalTime);
  EXPECT_EQ(DateTime::fromQDateTime(q), at(2005, 1, 16, 10, 30, 15));
  EXPECT_EQ(at(2005, 1, 16, 10, 30, 15).toQDateTime(), q);
  EXPECT_EQ(at(1899, 12, 29, 6).toQDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime));
  EXPECT_EQ(DateTime::fromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime)).dayNumber(), -1.25);

  // Milliseconds are kept, so now() does not jump ahead of the wall clock.
  const auto withMs = DateTime::fromQDateTime(QDateTime(QDate(2005, 1, 16), QTime(10, 30, 15, 250)));
  EXPECT_NEAR(withMs.dayNumber(), at(2005, 1, 16, 10, 30, 15).dayNumber() + 0.25 / 86400, 1e-9);
  // An invalid QDateTime becomes day zero.
  EXPECT_EQ(DateTime::fromQDateTime(QDateTime()).dayNumber(), 0.0);
}

// Values past either end are held at the first or last year, 100 or 9999, and NaN falls to 1899,
// the year of day zero. Converting such a double straight to an integer is undefined in C++, so
// the limit has to come first.
TEST(DateTime, ValuesOutsideTheCalendarStayInside) {
  EXPECT_EQ(DateTime::fromDayNumber(1e300).civil().year, 9999);
  EXPECT_EQ(DateTime::fromDayNumber(-1e300).civil().year, 100);
  EXPECT_EQ(DateTime::fromDayNumber(std::numeric_limits<double>::quiet_NaN()).civil().year, 1899);
  EXPECT_EQ(at(9999, 12, 31, 23, 59, 59).addDays(1e12).civil().year, 9999);
}

}  // namespace
}  // namespace nephelon

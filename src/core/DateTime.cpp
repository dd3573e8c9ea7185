#include "core/DateTime.h"

#include <algorithm>
#include <cmath>

namespace nephelon {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

// Proleptic Gregorian calendar as a count of days, day 0 = 30 December 1899
// (after H. Hinnant's days_from_civil, valid far beyond years 100..9999).
constexpr qint64 daysFromCivil(qint64 y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;  // 1970-01-01 is day 25569
}

static_assert(daysFromCivil(1899, 12, 30) == 0);

void civilFromDays(qint64 z, int& year, int& month, int& day) {
  z += 719468 - 25569;
  const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
  const qint64 doe = z - era * 146097;
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// The supported range, 1 January 100 to 31 December 9999, in seconds from
// day 0. Values outside it (or not a number) cannot name a civil second and
// are held at its ends so no conversion overflows.
constexpr qint64 kFirstSecond = daysFromCivil(100, 1, 1) * kSecondsPerDay;
constexpr qint64 kLastSecond = (daysFromCivil(9999, 12, 31) + 1) * kSecondsPerDay - 1;

// The day number as seconds on a straight time line from day 0, rounded to
// the nearest second. For negative day numbers the whole part counts days and
// the fraction's absolute value is the time of day, so -1.25 is one day back
// plus six hours: -86400 + 21600.
qint64 toSeconds(double days) {
  if (std::isnan(days)) return 0;
  days = std::clamp(days, -700000.0, 3000000.0);
  if (days >= 0) return std::clamp(static_cast<qint64>(std::llround(days * kSecondsPerDay)), kFirstSecond, kLastSecond);
  const double whole = std::trunc(days);
  const qint64 time = std::llround((whole - days) * kSecondsPerDay);
  return std::clamp(static_cast<qint64>(whole) * kSecondsPerDay + time, kFirstSecond, kLastSecond);
}

// Day index (floored) and seconds since midnight back to a day number.
double fromDayAndSeconds(qint64 day, double seconds) {
  const double fraction = seconds / kSecondsPerDay;
  return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

double fromSeconds(qint64 seconds) {
  seconds = std::clamp(seconds, kFirstSecond, kLastSecond);
  const qint64 day = floorDiv(seconds, kSecondsPerDay);
  return fromDayAndSeconds(day, static_cast<double>(seconds - day * kSecondsPerDay));
}

qint64 roundedSeconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  return std::llround(std::clamp(seconds, -1e15, 1e15));
}

}  // namespace

std::optional<DateTime> DateTime::fromCivil(int year, int month, int day, int hour, int minute, int second) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  const qint64 seconds = daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  return DateTime(fromSeconds(seconds));
}

DateTime DateTime::fromQDateTime(const QDateTime& local) {
  if (!local.isValid()) return DateTime();
  const QDateTime wall = local.toLocalTime();
  const QDate date = wall.date();
  const qint64 day = daysFromCivil(date.year(), date.month(), date.day());
  return DateTime(fromDayAndSeconds(day, wall.time().msecsSinceStartOfDay() / 1000.0));
}

DateTime DateTime::fromEpochMs(qint64 ms) { return fromQDateTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)); }

qint64 DateTime::toEpochMs() const { return toQDateTime().toMSecsSinceEpoch(); }

DateTime::Civil DateTime::civil() const {
  const qint64 seconds = toSeconds(days_);
  const qint64 day = floorDiv(seconds, kSecondsPerDay);
  const qint64 time = seconds - day * kSecondsPerDay;
  Civil c;
  civilFromDays(day, c.year, c.month, c.day);
  c.hour = static_cast<int>(time / 3600);
  c.minute = static_cast<int>(time / 60 % 60);
  c.second = static_cast<int>(time % 60);
  c.dayOfWeek = static_cast<int>((day % 7 + 7 + 6) % 7) + 1;  // day 0 was a Saturday
  return c;
}

QDateTime DateTime::toQDateTime() const {
  const Civil c = civil();
  return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second), Qt::LocalTime);
}

DateTime DateTime::date() const { return DateTime(static_cast<double>(floorDiv(toSeconds(days_), kSecondsPerDay))); }

double DateTime::timeOfDay() const {
  const qint64 seconds = toSeconds(days_);
  return static_cast<double>(seconds - floorDiv(seconds, kSecondsPerDay) * kSecondsPerDay) / kSecondsPerDay;
}

DateTime DateTime::addSeconds(double seconds) const {
  return DateTime(fromSeconds(toSeconds(days_) + roundedSeconds(seconds)));
}

DateTime DateTime::addMinutes(double minutes) const { return addSeconds(minutes * 60); }

DateTime DateTime::addDays(double days) const { return addSeconds(days * kSecondsPerDay); }

qint64 DateTime::secondsTo(DateTime other) const { return toSeconds(other.days_) - toSeconds(days_); }

}  // namespace nephelon

#pragma once
// A local date and time as a day number: day 0 is 30 December 1899 at
// midnight, the whole part counts days and the fraction is the time of day.
// This is the value every reading, row and setting is exchanged as; it is
// compared and formatted to the second.
//
// For day numbers below 0 the whole part still counts days and the absolute
// value of the fraction is the time of day (-1.25 is 29 December 1899 06:00),
// which is how the stored values of the format have always been read.
//
// civil(), date(), timeOfDay(), add* and secondsTo read the value rounded to
// the second. Values outside 1 January 100 to 31 December 9999 are read as
// the nearest end of that range and not-a-number as day 0, so no conversion
// overflows.

#include <QDateTime>
#include <optional>

namespace nephelon {

class DateTime {
 public:
  struct Civil {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int dayOfWeek = 7;  // 1 = Sunday ... 7 = Saturday
  };

  constexpr DateTime() = default;  // day 0
  static constexpr DateTime fromDayNumber(double days) { return DateTime(days); }
  // Refuses impossible dates and times (31.02.2004, 25:61); years 100..9999.
  static std::optional<DateTime> fromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  static DateTime fromQDateTime(const QDateTime& local);
  // The local time, in the process's time zone, of a moment given in
  // milliseconds since 1970-01-01 00:00 UTC.
  static DateTime fromEpochMs(qint64 ms);

  [[nodiscard]] constexpr double dayNumber() const { return days_; }
  // The parts, with the time rounded to the nearest second.
  [[nodiscard]] Civil civil() const;
  [[nodiscard]] QDateTime toQDateTime() const;
  // This local time as milliseconds since the epoch, to the second. A local
  // time that a daylight-saving change repeats names one of its two moments,
  // and one that it skips is read with the offset in force before the change.
  [[nodiscard]] qint64 toEpochMs() const;

  [[nodiscard]] DateTime date() const;     // midnight of the same day
  [[nodiscard]] double timeOfDay() const;  // 0 <= fraction < 1
  [[nodiscard]] DateTime addDays(double days) const;
  [[nodiscard]] DateTime addMinutes(double minutes) const;
  [[nodiscard]] DateTime addSeconds(double seconds) const;
  // Whole seconds from this to other (other - this), rounded.
  [[nodiscard]] qint64 secondsTo(DateTime other) const;

  // Equal when they name the same second.
  friend bool operator==(DateTime a, DateTime b) { return a.secondsTo(b) == 0; }
  friend bool operator<(DateTime a, DateTime b) { return a.secondsTo(b) > 0; }
  friend bool operator>(DateTime a, DateTime b) { return b < a; }
  friend bool operator<=(DateTime a, DateTime b) { return !(b < a); }
  friend bool operator>=(DateTime a, DateTime b) { return !(a < b); }

 private:
  explicit constexpr DateTime(double days) : days_(days) {}
  double days_ = 0.0;
};

}  // namespace nephelon

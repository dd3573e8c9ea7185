#pragma once
// The period the station's records are read over: every reading, one
// calendar year or one calendar month, as its first and last day. Plain
// data; safe from any thread.

#include <QString>

namespace nephelon {

struct RecordsPeriod {
  enum class Kind { All, Year, Month };

  Kind kind = Kind::All;
  int year = 0;   // for Year and Month
  int month = 1;  // 1 to 12, for Month

  [[nodiscard]] static RecordsPeriod all() { return {}; }
  [[nodiscard]] static RecordsPeriod ofYear(int year) { return {Kind::Year, year, 1}; }
  [[nodiscard]] static RecordsPeriod ofMonth(int year, int month) { return {Kind::Month, year, month}; }

  // 'yyyy-mm-dd' of the period's first and last day; empty for every
  // reading (an open end, as readStationRecords takes it).
  [[nodiscard]] QString firstDay() const;
  [[nodiscard]] QString lastDay() const;

  friend bool operator==(const RecordsPeriod&, const RecordsPeriod&) = default;
};

}  // namespace nephelon

#pragma once
// Writes a DateTime with a format pattern in the notation the stored files
// and statements are described in:
//
//   d dd       day without / with leading zero     ddd dddd  Sun / Sunday
//   m mm       month without / with leading zero   mmm mmmm  Jan / January
//   yy yyyy    two- / four-digit year
//   h hh H HH  hour without / with leading zero (24-hour unless am/pm follows)
//   n nn       minute;  m or mm right after an hour token also means minute
//   s ss       second
//   am/pm AM/PM a/p A/P   12-hour clock and the marker in the case written
//
// Letters are matched without regard to case except in the am/pm markers;
// every other character is copied. Names are English whatever the locale.

#include "core/DateTime.h"

#include <QString>
#include <QStringView>

namespace nephelon {

[[nodiscard]] QString formatDateTime(DateTime value, QStringView pattern);

// The general date-time form, used where no pattern is named (mail
// subjects): "yyyy-mm-dd HH:nn:ss", ISO 8601 order, unambiguous in every
// locale.
[[nodiscard]] QString generalDateTime(DateTime value);

// The same with a "T" between date and time, "yyyy-mm-ddTHH:nn:ss", as JSON
// (the web page's, MQTT's, the alarms') and HTML's datetime take it.
[[nodiscard]] QString isoDateTime(DateTime value);

// English names, month 1..12 and day of week 1 (Sunday)..7.
[[nodiscard]] QString monthName(int month);
[[nodiscard]] QString monthAbbreviation(int month);
[[nodiscard]] QString dayName(int dayOfWeek);
[[nodiscard]] QString dayAbbreviation(int dayOfWeek);

}  // namespace nephelon

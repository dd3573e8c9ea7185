#pragma once
// One lenient date and time parser for every text the readers, importers and
// peers hand over. It accepts, with blanks around the parts ignored:
//
//   dates   d/m/y  d.m.y  d-m-y   (day first; y of 2 digits: 00-29 -> 20yy,
//                                   30-99 -> 19yy; or 4 digits)
//           yyyy-m-d  yyyy/m/d     (a four-digit first part is the year)
//           d Mmm yyyy  d-Mmm-yyyy  d Mmm yy  Mmm d yyyy  Mmm d, yyyy
//           (English month names, abbreviated or full, any case)
//   times   h:mm  h:mm:ss  with an optional am/pm (or a/p), with or without a
//           blank before it; h am
//   both    a date then a time, or a time then a date
//
// Days, months, hours, minutes and seconds have one or two digits. Marks
// must match within a date (16/01.2005 is refused). Nothing is read by the
// locale: no localised month names, no other digits than 0-9.
//
// A date alone is midnight; a time alone is that time on day 0, so its day
// number is the fraction of the day. Impossible values (31.02.2004, 25:61,
// 13:00 pm) are refused; so is anything else.

#include "core/DateTime.h"

#include <QStringView>
#include <optional>

namespace nephelon {

[[nodiscard]] std::optional<DateTime> parseDateTime(QStringView text);

}  // namespace nephelon

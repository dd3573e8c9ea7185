#pragma once
// How values are written into the text of a statement. Every text from a
// user, a file or a peer reaches a statement only through doubleApostrophes
// (or the functions here built on it); numbers and dates are written the same
// way under every locale.
//
// The date forms are those of the statement dialect (month first between #
// signs); the translator (JetSql.h) turns them into the stored ISO form.

#include "core/DateTime.h"

#include <QString>
#include <QStringView>

namespace nephelon {

// Every ' doubled; a text without one is returned unchanged.
[[nodiscard]] QString doubleApostrophes(QStringView text);
// 'text' with apostrophes doubled; NULL for the empty text.
[[nodiscard]] QString sqlTextOrNull(QStringView text);
// 'text' with apostrophes doubled, also for the empty text ('').
[[nodiscard]] QString sqlText(QStringView text);

// General number form: 12.5, 0.3, 0 (up to 15 significant digits, "." point).
[[nodiscard]] QString sqlNumber(double value);
// A named fixed format, "#0.0" being sqlFixed(value, 1).
[[nodiscard]] QString sqlFixed(double value, int decimals);
// True or False.
[[nodiscard]] QString sqlYesNo(bool value);

// #mm/dd/yyyy HH:nn# (seconds dropped), the form of DateRead.
[[nodiscard]] QString sqlDateTimeLiteral(DateTime value);
// #mm/dd/yyyy#, midnight of the value's day.
[[nodiscard]] QString sqlDateLiteral(DateTime value);
// 'dd.mm.yyyy', the form of DateText.
[[nodiscard]] QString sqlDateText(DateTime value);
// 'hh:mm' on the 24-hour clock, the form of TimeText.
[[nodiscard]] QString sqlTimeText(DateTime value);

}  // namespace nephelon

#pragma once
// How texts become numbers and numbers become texts, the same everywhere:
// in files, settings, SQL statements, on screen and on the wire.
//
// Leading-number rule: blanks, tabs and line feeds are skipped wherever they
// occur; then an optional sign, digits with at most one "." (whatever the
// locale) and an optional exponent (E or D, either case, an optional sign,
// digits) are read; reading stops at the first character that does not fit.
// A text with no such prefix gives 0. A value beyond the range of a double
// is an overflow.
//
// Integers are rounded to the nearest, halves to the even neighbour; a value
// outside the integer's range is an overflow.

#include "core/Result.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace nephelon {

[[nodiscard]] Result<double> leadingNumber(QStringView text);

// The leading number of a value that is to be stored: nothing when the text
// stands for a number that is not finite, which the leading-number rule
// would store as 0 or refuse: "nan", "inf" or "infinity" (any case, after an
// optional sign, blanks skipped as the rule skips them), or a value beyond
// the range of a double ("1e400"). Any other text as leadingNumber reads it.
[[nodiscard]] std::optional<double> finiteLeadingNumber(QStringView text);

// A number that is the whole text, blanks, tabs and line feeds around it
// aside: an optional sign, digits with at most one "." and an optional
// exponent, as the leading-number rule reads them, and nothing after. Nothing
// for any other text ("", "abc", "12abc", "1 2", "nan", "inf") and for a value
// beyond the range of a double.
[[nodiscard]] std::optional<double> wholeNumber(QStringView text);

[[nodiscard]] Result<qint16> toInt16(double value);
[[nodiscard]] Result<qint32> toInt32(double value);

// leadingNumber followed by the integer conversion.
[[nodiscard]] Result<qint16> leadingInt16(QStringView text);
[[nodiscard]] Result<qint32> leadingInt32(QStringView text);

// General number form: plain decimal, up to 15 significant digits, no
// exponent, no thousands separator, no trailing zeros, no point for whole
// values, "." as the point. Negative zero is "0". Not-a-number and infinities
// have no form here; callers never pass them (leadingNumber refuses them).
[[nodiscard]] QString generalNumber(double value);

// A named fixed format such as "#0.0": at least one integer digit and exactly
// `decimals` decimals, rounded half away from zero on the value's 15-digit
// decimal form (so 0.15 gives "0.2"). A result that rounds to zero has no
// minus sign.
[[nodiscard]] QString formatFixed(double value, int decimals);

}  // namespace nephelon

/*
 * Builds the literals that callers paste into statement text. Text goes through doubleApostrophes
 * before it is put in quotes; dates are split by civil() and each field is padded with zeros to a
 * fixed width, so 5 March 2024, 07:05 becomes #03/05/2024 07:05#, or '05.03.2024' and '07:05' as
 * texts. Nothing here keeps state.
 */
#include "db/SqlText.h"

#include "core/Numbers.h"

namespace nephelon {

namespace {

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
QString fourDigits(int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

QString monthDayYear(const DateTime::Civil& c) {
  return twoDigits(c.month) + u'/' + twoDigits(c.day) + u'/' + fourDigits(c.year);
}

}  // namespace

// Gives no literal by itself, as the enclosing quotes are left to the caller: O'Neil becomes
// O''Neil.
QString doubleApostrophes(QStringView text) {
  QString out = text.toString();
  out.replace(u'\'', QStringLiteral("''"));
  return out;
}

QString sqlText(QStringView text) { return u'\'' + doubleApostrophes(text) + u'\''; }

QString sqlTextOrNull(QStringView text) { return text.isEmpty() ? QStringLiteral("NULL") : sqlText(text); }

QString sqlNumber(double value) { return generalNumber(value); }

QString sqlFixed(double value, int decimals) { return formatFixed(value, decimals); }

QString sqlYesNo(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString sqlDateTimeLiteral(DateTime value) {
  const auto c = value.civil();
  return u'#' + monthDayYear(c) + u' ' + twoDigits(c.hour) + u':' + twoDigits(c.minute) + u'#';
}

QString sqlDateLiteral(DateTime value) { return u'#' + monthDayYear(value.civil()) + u'#'; }

QString sqlDateText(DateTime value) {
  const auto c = value.civil();
  return u'\'' + twoDigits(c.day) + u'.' + twoDigits(c.month) + u'.' + fourDigits(c.year) + u'\'';
}

QString sqlTimeText(DateTime value) {
  const auto c = value.civil();
  return u'\'' + twoDigits(c.hour) + u':' + twoDigits(c.minute) + u'\'';
}

}  // namespace nephelon

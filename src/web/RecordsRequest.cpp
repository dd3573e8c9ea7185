/*
 * Turns the year and month parameters of a request into a RecordsPeriod or an InvalidInput error.
 * recordsPeriod and reportPeriod decide which parameter counts, then share yearPeriod and
 * monthPeriod for the parsing, so both kinds of request accept the same forms.
 */
#include "web/RecordsRequest.h"

#include <QRegularExpression>

namespace nephelon {

namespace {

Result<RecordsPeriod> yearPeriod(const QString& text) {
  // One per call: the server calls from several threads.
  const auto m = QRegularExpression(QStringLiteral("^\\d{4}$")).match(text);
  // The pattern lets "0000" through, so the value is tested as well.
  if (!m.hasMatch() || text.toInt() < 1)
    return Error(ErrorKind::InvalidInput, QStringLiteral("the parameter 'year' is not a year (YYYY): ") + text);
  return RecordsPeriod::ofYear(text.toInt());
}

Result<RecordsPeriod> monthPeriod(const QString& text) {
  const auto m = QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})$")).match(text);
  // Text that does not match becomes 0, so the one range test below refuses it together with
  // values such as "2024-13" or "2024-00".
  const int y = m.hasMatch() ? m.captured(1).toInt() : 0;
  const int mm = m.hasMatch() ? m.captured(2).toInt() : 0;
  if (y < 1 || mm < 1 || mm > 12)
    return Error(ErrorKind::InvalidInput, QStringLiteral("the parameter 'month' is not a month (YYYY-MM): ") + text);
  return RecordsPeriod::ofMonth(y, mm);
}

}  // namespace

Result<RecordsPeriod> recordsPeriod(const WebRequest& request, const RecordsPeriod& fallback) {
  const auto year = request.parameter(QStringLiteral("year"));
  const auto month = request.parameter(QStringLiteral("month"));
  // Comes before any parsing, so two parameters are refused even when one of them is malformed.
  if (year && month)
    return Error(ErrorKind::InvalidInput, QStringLiteral("the parameters 'year' and 'month' exclude each other"));
  if (year) return yearPeriod(*year);
  if (month) return monthPeriod(*month);
  return fallback;
}

Result<RecordsPeriod> reportPeriod(const WebRequest& request, RecordsPeriod::Kind kind) {
  // Any kind other than Month is read as a year.
  const bool ofMonth = kind == RecordsPeriod::Kind::Month;
  const QString name = ofMonth ? QStringLiteral("month") : QStringLiteral("year");
  const auto text = request.parameter(name);
  if (!text) return Error(ErrorKind::InvalidInput, QStringLiteral("the parameter '%1' is missing").arg(name));
  return ofMonth ? monthPeriod(*text) : yearPeriod(*text);
}

}  // namespace nephelon

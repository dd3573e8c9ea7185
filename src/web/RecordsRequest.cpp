#include "web/RecordsRequest.h"

#include <QRegularExpression>

namespace nephelon {

Result<RecordsPeriod> recordsPeriod(const WebRequest& request, const RecordsPeriod& fallback) {
  const auto year = request.parameter(QStringLiteral("year"));
  const auto month = request.parameter(QStringLiteral("month"));
  if (year && month)
    return Error(ErrorKind::InvalidInput, QStringLiteral("the parameters 'year' and 'month' exclude each other"));
  // One per call: the server calls from several threads.
  if (year) {
    const auto m = QRegularExpression(QStringLiteral("^\\d{4}$")).match(*year);
    if (!m.hasMatch() || year->toInt() < 1)
      return Error(ErrorKind::InvalidInput, QStringLiteral("the parameter 'year' is not a year (YYYY): ") + *year);
    return RecordsPeriod::ofYear(year->toInt());
  }
  if (month) {
    const auto m = QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})$")).match(*month);
    const int y = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int mm = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (y < 1 || mm < 1 || mm > 12)
      return Error(ErrorKind::InvalidInput,
                   QStringLiteral("the parameter 'month' is not a month (YYYY-MM): ") + *month);
    return RecordsPeriod::ofMonth(y, mm);
  }
  return fallback;
}

}  // namespace nephelon

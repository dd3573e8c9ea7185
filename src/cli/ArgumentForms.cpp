/*
 * Turns command-line texts into days, months, years, sources and units, giving an empty result for
 * a text that does not fit. Day and month are matched against a pattern before they are converted.
 */
#include "cli/ArgumentForms.h"

#include "core/DateParser.h"
#include "prefs/Settings.h"
#include "sources/SourceCollection.h"

#include <QRegularExpression>

namespace nephelon {

std::optional<DateTime> dayArgument(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{4}$"));
  const QString trimmed = text.trimmed();
  // The pattern comes first so that no other form parseDateTime may read gets through: "5/3/2024"
  // passes, "5/3/24" does not.
  if (!form.match(trimmed).hasMatch()) return std::nullopt;
  const auto day = parseDateTime(trimmed);
  if (!day) return std::nullopt;
  return day->date();
}

std::optional<DateTime> monthArgument(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^(\\d{1,2})/(\\d{4})$"));
  const auto m = form.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  return DateTime::fromCivil(m.captured(2).toInt(), m.captured(1).toInt(), 1);
}

std::optional<int> yearArgument(const QString& text) {
  bool ok = false;
  const int year = text.toInt(&ok);
  // The length keeps out "24", and the lower bound "0000"; "0999" is the year 999.
  if (!ok || text.size() != 4 || year < 1) return std::nullopt;
  return year;
}

const Source* sourceArgument(const SourceCollection& sources, const QString& text) {
  // Letter case aside, as source add compares names.
  return sources.findNamedOrNumbered(text);
}

std::optional<ShownUnits> unitsArgument(bool given, const QString& text, const Settings& settings) {
  // An absent option ignores text and leaves the settings unread.
  if (!given) return ShownUnits();
  if (text == QLatin1String("settings")) return settings.units().shown;
  return std::nullopt;
}

}  // namespace nephelon

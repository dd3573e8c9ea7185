/*
 * Turns a rule's text into an AlarmRule and gives the numbers it is compared by. parseAlarmRule
 * splits the text with one pattern, then checks the type, the threshold and the clearing value in
 * that order, returning at the first that fails. valueOf goes through shownValue, so a reading and
 * a lone stored value are rounded alike.
 */
#include "prefs/AlarmRule.h"

#include "core/DataTypes.h"
#include "core/Numbers.h"

#include <QRegularExpression>
#include <cmath>

namespace nephelon {

namespace {

Error badRule(const QString& why) { return Error(ErrorKind::InvalidInput, why); }

std::optional<double> number(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

QString AlarmRule::text() const {
  return QStringLiteral("%1 %2 %3")
      .arg(nephelon::dataType(dataType).value().displayName, above ? QStringLiteral("above") : QStringLiteral("below"),
           generalNumber(threshold));
}

bool AlarmRule::appliesTo(const QString& sourceName) const {
  return source.isEmpty() || source.compare(sourceName, Qt::CaseInsensitive) == 0;
}

double AlarmRule::valueOf(const Reading& r, const ShownUnits& units) const {
  return shownValue(readingValue(r, dataType), units);
}

double AlarmRule::shownValue(double stored, const ShownUnits& units) const {
  return units.rounded(nephelon::dataType(dataType).value().quantity, stored);
}

Result<AlarmRule> parseAlarmRule(const QString& text) {
  // "Temperature Out above 30 clear at 28 for Roof" gives "Temperature Out", "above", "30", "28"
  // and "Roof". The first group is lazy, so it ends at the earliest above or below that lets the
  // rest fit.
  static const QRegularExpression form(
      QStringLiteral(R"(^\s*(.+?)\s+(above|below)\s+(\S+)(?:\s+clear\s+at\s+(\S+))?(?:\s+for\s+(\S.*?))?\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch())
    return badRule(QStringLiteral("a rule reads TYPE above|below VALUE [clear at VALUE] [for SOURCE]"));
  AlarmRule rule;
  rule.written = text.trimmed();
  const std::optional<int> type = findDataType(m.captured(1));
  if (!type) return badRule(QStringLiteral("no data type is called \"%1\"").arg(m.captured(1)));
  if (*type == kWindDirectionType) return badRule(QStringLiteral("Wind Direction has no number to compare"));
  rule.dataType = *type;
  rule.above = m.captured(2).compare(QLatin1String("above"), Qt::CaseInsensitive) == 0;
  const std::optional<double> threshold = number(m.captured(3));
  if (!threshold) return badRule(QStringLiteral("\"%1\" is not a number").arg(m.captured(3)));
  rule.threshold = *threshold;
  rule.clearAt = *threshold;
  // "above 30 clear at 28" is kept, as is 30 itself; "clear at 31" is refused.
  if (m.hasCaptured(4)) {
    const std::optional<double> clearAt = number(m.captured(4));
    if (!clearAt) return badRule(QStringLiteral("\"%1\" is not a number").arg(m.captured(4)));
    // On the other side, the alarm would be cleared the moment it is raised.
    if (rule.above ? *clearAt > rule.threshold : *clearAt < rule.threshold) {
      return badRule(rule.above ? QStringLiteral("an \"above\" rule clears at or below its threshold")
                                : QStringLiteral("a \"below\" rule clears at or above its threshold"));
    }
    rule.clearAt = *clearAt;
  }
  // Empty when there is no "for", which appliesTo takes as every source.
  rule.source = m.captured(5);
  return rule;
}

}  // namespace nephelon

/*
 * Turns an alarm event into a JSON object and back. Reading is strict: one field missing or of the
 * wrong kind gives no event rather than a half-filled one, so a key or state word changed in one
 * function must change in the other too.
 */
#include "alarm/AlarmEvent.h"

#include <QJsonValue>

namespace nephelon {

QJsonObject alarmJson(const AlarmEvent& event) {
  return {{QStringLiteral("rule"), event.rule},
          {QStringLiteral("source"), event.source},
          {QStringLiteral("text"), event.text},
          {QStringLiteral("state"), event.on ? QStringLiteral("on") : QStringLiteral("off")},
          {QStringLiteral("value"), event.value ? QJsonValue(*event.value) : QJsonValue(QJsonValue::Null)},
          {QStringLiteral("time"), event.time}};
}

std::optional<AlarmEvent> alarmFromJson(const QJsonObject& object) {
  const QJsonValue rule = object.value(QStringLiteral("rule"));
  const QJsonValue source = object.value(QStringLiteral("source"));
  const QJsonValue text = object.value(QStringLiteral("text"));
  const QJsonValue state = object.value(QStringLiteral("state"));
  const QJsonValue value = object.value(QStringLiteral("value"));
  const QJsonValue time = object.value(QStringLiteral("time"));
  const bool stateKnown = state == QJsonValue(QStringLiteral("on")) || state == QJsonValue(QStringLiteral("off"));
  // A missing key reads as undefined, which is not null either, so "value" must be present even
  // when there is none. The rule must be a whole number: for 1.5 toInt gives 0, which differs from
  // 1.5, and the object is refused.
  if (!rule.isDouble() || rule.toDouble() != rule.toInt() || !source.isString() || !text.isString() || !stateKnown ||
      !(value.isDouble() || value.isNull()) || !time.isString()) {
    return std::nullopt;
  }
  AlarmEvent event;
  event.rule = rule.toInt();
  event.source = source.toString();
  event.text = text.toString();
  event.on = state.toString() == QLatin1String("on");
  if (value.isDouble()) event.value = value.toDouble();
  event.time = time.toString();
  return event;
}

}  // namespace nephelon

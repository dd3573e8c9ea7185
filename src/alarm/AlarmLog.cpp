/*
 * Words an alarm event as one line and appends it to the log file. alarmChanged goes through write
 * and reports its failure, while write only returns it; the line and time functions also make up
 * the body of the alarm mail.
 */
#include "alarm/AlarmLog.h"

#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "prefs/Settings.h"

#include <QDateTime>
#include <QFile>

namespace nephelon {

QString alarmLine(const AlarmEvent& event) {
  QString line =
      QStringLiteral("%1: %2: %3")
          .arg(event.on ? QStringLiteral("Alarm") : QStringLiteral("Alarm cleared"), event.source, event.text);
  if (event.value) line += QStringLiteral(": ") + generalNumber(*event.value);
  return line;
}

QString alarmLogTime(const AlarmEvent& event, const Env& env) {
  const QDateTime time = QDateTime::fromString(event.time, Qt::ISODate);
  // A time that does not parse, such as an empty one, is replaced by the current time so that the
  // line still has a date.
  const DateTime when = time.isValid() ? DateTime::fromQDateTime(time) : env.clock().now();
  return formatDateTime(when, u"dd-mmm-yyyy HH:nn:ss");
}

void AlarmLog::alarmChanged(const AlarmEvent& event) {
  const Status written = write(event);
  // failing_ holds the outcome of the previous write: of failure, failure, success, failure, the
  // first and the fourth are reported.
  if (!written && !failing_) env_.reportError(QStringLiteral("Alarm Log Error: "), written.error());
  failing_ = !written;
}

Status AlarmLog::write(const AlarmEvent& event) const {
  const QString path = settings_.alarmLogPath();
  QFile log(path);
  const QByteArray line = (alarmLogTime(event, env_) + u' ' + alarmLine(event) + QStringLiteral("\r\n")).toUtf8();
  if (log.open(QIODevice::WriteOnly | QIODevice::Append) && log.write(line) == line.size()) return success();
  return Error(ErrorKind::Io, QStringLiteral("the alarm log %1 could not be written: %2").arg(path, log.errorString()));
}

}  // namespace nephelon

#include "alarm/AlarmLog.h"

#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "prefs/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nephelon {

QString alarmLogPath(const Settings& settings) {
  if (!settings.alarms().log.isEmpty()) return settings.alarms().log;
  return QFileInfo(settings.misc().errorLog).absoluteDir().filePath(QStringLiteral("AlarmLog.txt"));
}

QString alarmLine(const AlarmEvent& event) {
  QString line =
      QStringLiteral("%1: %2: %3")
          .arg(event.on ? QStringLiteral("Alarm") : QStringLiteral("Alarm cleared"), event.source, event.text);
  if (event.value) line += QStringLiteral(": ") + generalNumber(*event.value);
  return line;
}

QString alarmLogTime(const AlarmEvent& event, const Env& env) {
  const QDateTime time = QDateTime::fromString(event.time, Qt::ISODate);
  const DateTime when = time.isValid() ? DateTime::fromQDateTime(time) : env.clock().now();
  return formatDateTime(when, u"dd-mmm-yyyy HH:nn:ss");
}

void AlarmLog::alarmChanged(const AlarmEvent& event) {
  const QString path = alarmLogPath(settings_);
  QFile log(path);
  const QByteArray line = (alarmLogTime(event, env_) + u' ' + alarmLine(event) + QStringLiteral("\r\n")).toUtf8();
  const bool written = log.open(QIODevice::WriteOnly | QIODevice::Append) && log.write(line) == line.size();
  if (!written && !failing_) {
    env_.reportError(QStringLiteral("Alarm Log Error: "),
                     QStringLiteral("the alarm log %1 could not be written: %2").arg(path, log.errorString()));
  }
  failing_ = !written;
}

}  // namespace nephelon

/*
 * Derives answers from the stored settings: the minutes behind a list index, the band behind a
 * group number, the alarm log path in force, and whether the certificate file opens.
 */
#include "prefs/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nephelon {

qint16 DataSettings::intervalMinutes() const {
  if (intervalIndex < 0 || intervalIndex >= static_cast<int>(kCycleMinutes.size())) return 0;
  return static_cast<qint16>(kCycleMinutes[static_cast<std::size_t>(intervalIndex)]);
}

const TraceBand& TraceSettings::ofGroup(int bandwidthGroup) const {
  // Static, because a reference to it is returned and must outlive the call.
  static const TraceBand none;
  switch (bandwidthGroup) {
    case 0:
      return barometer;
    case 1:
      return temperature;
    case 2:
      return humidity;
    case 3:
      return windSpeed;
    case 4:
      return rainfall;
    default:
      return none;
  }
}

QString Settings::alarmLogPath() const { return alarms_.log.isEmpty() ? defaultAlarmLogPath() : alarms_.log; }

QString Settings::defaultAlarmLogPath() const {
  // An errorLog of /var/n/ErrorLog.txt gives /var/n/AlarmLog.txt.
  return QFileInfo(misc_.errorLog).absoluteDir().filePath(QStringLiteral("AlarmLog.txt"));
}

bool MqttSettings::caFileReadable() const {
  const QString path = caFile.trimmed();
  return !path.isEmpty() && QFile(path).open(QIODevice::ReadOnly);
}

}  // namespace nephelon

/*
 * Formats samples as lines of a TAB-separated table, with the header line made apart from the rows
 * so that it can be written once.
 */
#include "SampleTableWriter.h"

#include "SampleFields.h"

#include <QDateTime>
#include <QStringList>

namespace nephelon::sim {

QByteArray SampleTableWriter::header() {
  return "DateRead\tPressure\tInTemperature\tInHumidity\tOutTemperature\tOutHumidity\tDewpoint\tWindchill\t"
         "WindSpeed\tWindDir\tRainTotal\tRain1Hr\tRain24Hr\tBarTrend\tStability\tStorm\n";
}

QByteArray SampleTableWriter::row(const StationSample& s) {
  const SampleFields f = SampleFields::of(s);
  // The order has to follow header() column by column; note that the one-hour rain stands before
  // the 24-hour rain here, unlike in SampleFields.
  const QStringList fields = {
      QDateTime::fromSecsSinceEpoch(s.epochSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
      f.pressure,
      f.temperatureIn,
      f.humidityIn,
      f.temperatureOut,
      f.humidityOut,
      f.dewpoint,
      f.windChill,
      f.knots,
      s.windDirection(),
      f.rainTotal,
      f.rain1h,
      f.rain24h,
      QString::number(s.tendency),
      QString::number(s.picture),
      QString::number(s.stormAlarm),
  };
  return fields.join(u'\t').toLatin1() + '\n';
}

}  // namespace nephelon::sim

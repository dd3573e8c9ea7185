/*
 * Lays out one weather sample as the lines of an INI-like text and returns the bytes without
 * writing them. The numbers come already rounded from SampleFields, and valueAt and closedValueAt
 * put those the reader takes at their columns. Picture, tendency and storm codes are written both
 * as a bare number and as a name.
 */
#include "SectionedFileWriter.h"

#include "SampleFields.h"

#include "core/DateFormat.h"
#include "core/DateTime.h"
#include "core/Numbers.h"

#include <QDateTime>
#include <QStringList>

namespace nephelon::sim {

namespace {

// "key = " padded (or cut) so that the value starts at 1-based column
// `first`.
QString valueAt(int first, const char* key, const QString& value) {
  // The padded prefix is first - 1 characters long. For column 10, "date = " has 7 characters and
  // gets 2 spaces; for column 8, "knots = " has 8 and loses its last space, which the final
  // argument true allows. Without the cut the value would start one column late.
  return (QString::fromLatin1(key) + QStringLiteral(" = ")).leftJustified(first - 1, u' ', true) + value;
}

// Values other than codes are closed by a quote, as the station software
// writes them; the reader's leading-number rule stops there. Codes stand
// bare, because their text is compared whole.
QString closedValueAt(int first, const char* key, const QString& value) { return valueAt(first, key, value + u'"'); }

QString quoted(const QString& text) { return u'"' + text + u'"'; }

// The two code sets differ: 2 is "sunny" for the picture but "falling" for the tendency. A code
// not named here gets the middle word, "cloudy", "steady" or "none".
const char* pictureName(int code) { return code == 0 ? "rainy" : code == 2 ? "sunny" : "cloudy"; }
const char* tendencyName(int code) { return code == 1 ? "rising" : code == 2 ? "falling" : "steady"; }
const char* tendencyArrow(int code) { return code == 1 ? "up" : code == 2 ? "down" : "none"; }

}  // namespace

QByteArray SectionedFileWriter::render(const StationSample& s) {
  const DateTime local = DateTime::fromQDateTime(QDateTime::fromSecsSinceEpoch(s.epochSeconds));
  // Fields are rounded once, and the speeds below start from that text: with "7.3" knots the file
  // shows 3.8 m/s, 13.5 km/h and 8.4 mph.
  const SampleFields f = SampleFields::of(s);
  // The other speed units follow the knots as written, so they agree.
  const double knots = f.knots.toDouble();

  // The position of a line after its header is part of the format, so adding, dropping or moving a
  // line within a section shifts the values behind it away from where the reader looks. The knots,
  // for example, have to stay the fourth line after [wind_speed].
  const QStringList lines = {
      QStringLiteral("[header]"),
      QStringLiteral("version = \"1.0\""),
      QStringLiteral("[time]"),
      valueAt(10, "date", quoted(formatDateTime(local, u"dd.mm.yyyy"))),
      valueAt(10, "clock", quoted(formatDateTime(local, u"hh:nn"))),
      QStringLiteral("unix = ") + QString::number(s.epochSeconds),
      closedValueAt(39, "last_actualisation_readable", formatDateTime(local, u"mmm dd hh:nn:ss yyyy")),
      QStringLiteral("[weather_picture]"),
      QStringLiteral("name = ") + quoted(QString::fromLatin1(pictureName(s.picture))),
      valueAt(10, "number", QString::number(s.picture)),
      QStringLiteral("[weather_tendency]"),
      QStringLiteral("name = ") + quoted(QString::fromLatin1(tendencyName(s.tendency))),
      QStringLiteral("arrow = ") + quoted(QString::fromLatin1(tendencyArrow(s.tendency))),
      valueAt(10, "number", QString::number(s.tendency)),
      QStringLiteral("[indoor_temperature]"),
      closedValueAt(10, "deg_C", f.temperatureIn),
      QStringLiteral("[outdoor_temperature]"),
      closedValueAt(10, "deg_C", f.temperatureOut),
      QStringLiteral("[indoor_humidity]"),
      closedValueAt(12, "percent", f.humidityIn),
      QStringLiteral("[outdoor_humidity]"),
      closedValueAt(12, "percent", f.humidityOut),
      QStringLiteral("[dewpoint]"),
      closedValueAt(10, "deg_C", f.dewpoint),
      QStringLiteral("[windchill]"),
      closedValueAt(10, "deg_C", f.windChill),
      QStringLiteral("[wind_speed]"),
      QStringLiteral("m/s = ") + formatFixed(knots * 1852.0 / 3600.0, 1),
      QStringLiteral("km/h = ") + formatFixed(knots * 1.852, 1),
      QStringLiteral("mph = ") + formatFixed(knots * 1.852 / 1.609344, 1),
      closedValueAt(8, "knots", f.knots),
      QStringLiteral("[wind_direction]"),
      QStringLiteral("deg = ") + generalNumber(s.windDegrees()),
      closedValueAt(9, "name", s.windDirection()),
      QStringLiteral("[rain_total]"),
      closedValueAt(7, "mm", f.rainTotal),
      QStringLiteral("[rain_24h]"),
      closedValueAt(7, "mm", f.rain24h),
      QStringLiteral("[rain_1h]"),
      closedValueAt(7, "mm", f.rain1h),
      QStringLiteral("[pressure_relative]"),
      closedValueAt(8, "hpa", f.pressure),
      QStringLiteral("[storm_alarm]"),
      QStringLiteral("name = ") + quoted(QString::fromLatin1(s.stormAlarm == 1 ? "storm" : "none")),
      valueAt(10, "number", QString::number(s.stormAlarm)),
  };
  QByteArray out;
  // Latin-1 gives one byte per character, so a column counted in characters is also the byte
  // position in the line.
  for (const QString& line : lines) out += line.toLatin1() + "\r\n";
  return out;
}

}  // namespace nephelon::sim

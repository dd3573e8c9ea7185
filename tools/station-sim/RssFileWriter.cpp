/*
 * Renders one weather sample as the text of an RSS feed, without touching a file. The title's
 * clock and zone and the pubDate with its offset come from one moment, and the measured numbers
 * pass through fieldText to stay within their widths. The place name goes into the markup as
 * given, so it has to pass isUsablePlace before render is called; SimulatorOptions::parse checks
 * it for --place.
 */
#include "RssFileWriter.h"

#include "FieldText.h"

#include "core/DateFormat.h"
#include "core/DateTime.h"

#include <QDateTime>
#include <QStringList>
#include <cstdlib>

namespace nephelon::sim {

namespace {

// Readers find the time by the "T</title>" that ends the title, so the zone
// must be three letters ending in T; zones named otherwise get a stand-in.
QString zoneName(const QDateTime& local) {
  const QString name = local.timeZoneAbbreviation();
  // "BST" is kept as it is. "UTC" fails the test for the final T and, at offset 0, becomes "GMT";
  // "CEST" is too long and becomes "LST".
  if (name.size() == 3 && name.endsWith(u'T') && name.front().isLetter() && name[1].isLetter()) return name;
  return local.offsetFromUtc() == 0 ? QStringLiteral("GMT") : QStringLiteral("LST");
}

// "+hhmm" east of Greenwich, "-hhmm" west.
QString utcOffset(const QDateTime& local) {
  const int offset = local.offsetFromUtc();
  // The sign is left out here and taken from offset below, so a zone less than an hour west keeps
  // its minus: -1800 seconds gives 30 minutes and "-0030".
  const int minutes = std::abs(offset) / 60;
  return (offset < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
         QString::number(minutes / 60).rightJustified(2, u'0') + QString::number(minutes % 60).rightJustified(2, u'0');
}

}  // namespace

bool RssFileWriter::isUsablePlace(const QString& place) {
  if (place.trimmed().isEmpty()) return false;
  for (const QChar c : place) {
    if (c.category() == QChar::Other_Control || c == u'<' || c == u'>' || c == u'&') return false;
  }
  return true;
}

QByteArray RssFileWriter::render(const StationSample& s, const QString& place) {
  const QDateTime wall = QDateTime::fromSecsSinceEpoch(s.epochSeconds);
  const DateTime local = DateTime::fromQDateTime(wall);
  const QString title = QStringLiteral("<title>Current weather for ") + place + QStringLiteral(" at ") +
                        formatDateTime(local, u"hh:nnam/pm") + u' ' + zoneName(wall) + QStringLiteral("</title>");
  // Starts from the knots rounded to their field, as the sectioned file does, so both files agree:
  // 7.26 knots becomes 7.3, then 13.5196, then "13.5", where the unrounded speed would give
  // "13.4".
  const QString kmh = fieldText(fieldText(s.windSpeedKnots, 1, 4).toDouble() * 1.852, 1, 4);

  // The title comes both before and after the description, as feeds carry it.
  const QStringList lines = {
      QStringLiteral("<?xml version=\"1.0\"?>"),
      QStringLiteral("<rss version=\"2.0\"><channel>"),
      QStringLiteral("<item>"),
      title,
      QStringLiteral("<pubDate>") + formatDateTime(local, u"ddd, dd mmm yyyy hh:nn:ss") + u' ' + utcOffset(wall) +
          QStringLiteral("</pubDate>"),
      QStringLiteral("<description>"),
      QStringLiteral("Temperature:     ") + fieldText(s.temperatureOut, 1, 4) + QStringLiteral(" &deg;C<br/>"),
      QStringLiteral("Dew point:     ") + fieldText(s.dewpoint, 1, 4) + QStringLiteral(" &deg;C<br/>"),
      QStringLiteral("Pressure:     ") + fieldText(s.pressure, 1, 6) + QStringLiteral(" hPa<br/>"),
      QStringLiteral("Rain:    ") + fieldText(s.rain24h, 1, 4) + QStringLiteral(" mm<br/>"),
      QStringLiteral("Wind:    ") + s.windDirection() + QStringLiteral(" at ") + kmh + QStringLiteral(" km/h<br/>"),
      QStringLiteral("Relative humidity:    ") + fieldText(s.humidityOut, 0, 3) + QStringLiteral(" %<br/>"),
      QStringLiteral("</description>"),
      title,
      QStringLiteral("</item></channel></rss>"),
  };
  QByteArray out;
  // UTF-8 keeps place names whose letters lie outside Latin-1.
  for (const QString& line : lines) out += line.toUtf8() + "\r\n";
  return out;
}

}  // namespace nephelon::sim

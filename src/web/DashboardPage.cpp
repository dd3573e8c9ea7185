/*
 * Builds the whole dashboard as one string, from the doctype to the closing tag, and encodes it at
 * the end. Alarms and current readings are written out from the data in the struct, while graphs,
 * summaries and diary get only containers with ids and inputs with starting values. sourceArticle
 * joins the pictures, states and values of one source from the smaller helpers. The alarm banner,
 * stale marks and status lines are written with the hidden attribute when they have nothing to
 * show, so a script finds them in place.
 */
#include "web/DashboardPage.h"

#include "app/PictureKeys.h"
#include "core/DataTypes.h"
#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "web/HtmlText.h"

namespace nephelon {

namespace {

// A date input takes its value only in this form; given another, the browser leaves the field
// empty.
QString isoDate(DateTime day) { return formatDateTime(day, u"yyyy-mm-dd"); }

// One of the twelve values in the chosen unit, always with its unit's label
// (the page has no captions that carry it).
QString valueText(const ShownUnits& units, int typeIndex, const Reading& w) {
  // In data-type order (core/DataTypes.h); the last type is the direction.
  const double values[] = {w.barometer, w.temperatureOut, w.humidityOut, w.temperatureIn, w.humidityIn, w.windSpeed,
                           w.dewpoint,  w.windChill,      w.rain1hr,     w.rain24hr,      w.rainTotal};
  // The array holds eleven numbers and the direction is text, so the last index must leave here,
  // before it would read past the end of the array.
  if (typeIndex == kDataTypeCount - 1) return w.windDirection;
  const double stored = values[typeIndex];
  const Quantity quantity = dataType(typeIndex).value().quantity;
  // Quantity::Other is taken to mean a percentage, which fits the two humidities. A new data type
  // with that quantity would get the percent sign too.
  if (quantity == Quantity::Other) return generalNumber(stored) + QStringLiteral(" %");
  // The window writes a stored wind speed to one decimal.
  const QString number = quantity == Quantity::WindSpeed && units.isStored(quantity)
                             ? formatFixed(stored, 1)
                             : generalNumber(units.rounded(quantity, stored));
  return number + u' ' + units.label(quantity);
}

// An <img> the script can switch; without a key it is hidden and has no file.
QString picture(const char* slot, const QString& key, const QString& text) {
  // The slot name stays on the hidden image, so it can still be found and given a file later. The
  // text is not used in this case, so callers may pass it even when there is no picture.
  if (key.isEmpty())
    return QStringLiteral("<img class=\"picture\" data-picture=\"%1\" alt=\"\" hidden>").arg(QLatin1String(slot));
  // Only the text is escaped. The key goes into the path as it is, so it must be the plain name of
  // an image file.
  return QStringLiteral("<img class=\"picture\" data-picture=\"%1\" src=\"/assets/images/%2.svg\" alt=\"%3\">")
      .arg(QLatin1String(slot), key, htmlEscaped(text));
}

QString sourceArticle(const LiveReading& live, const ShownUnits& units) {
  const Reading& w = live.reading;
  // The number is filled in first and the name last. Each further arg() searches the whole string
  // again, so a name containing "%1" would be changed by any arg() that came after it.
  QString out = QStringLiteral("<article class=\"source\" data-source=\"%1\">\n<h3 class=\"source-name\">%2</h3>\n")
                    .arg(live.sourceID)
                    .arg(htmlEscaped(live.name));
  // The time tag is left open here; both branches below must finish it, with a datetime attribute
  // or, for a source without a reading, with just a dash.
  out += QStringLiteral("<p class=\"reading-time\">Read at <time data-key=\"time\"");
  if (live.read) {
    out += QStringLiteral(" datetime=\"%1\">%2</time>")
               .arg(isoDateTime(w.readDate), formatDateTime(w.readDate, u"HH:nn dd-mmm-yyyy"));
  } else {
    out += QStringLiteral(">-</time>");
  }
  // Staleness and failure are told apart: this mark follows live.stale alone, while the error line
  // below follows live.read, so a source can show either or both.
  out += live.stale ? QStringLiteral(" <span class=\"stale\" data-stale>stale</span></p>\n")
                    : QStringLiteral(" <span class=\"stale\" data-stale hidden>stale</span></p>\n");
  out += live.read ? QStringLiteral("<p class=\"error\" data-error hidden></p>\n")
                   : QStringLiteral("<p class=\"error\" data-error>%1</p>\n").arg(htmlEscaped(live.error));

  // Each use of the reading for display depends on live.read. Without one, the pictures are
  // hidden, the states are empty and the values are dashes.
  const bool storm = live.read && hasStormWarning(w);
  out += QStringLiteral("<div class=\"pictures\">");
  out += picture("tendency", live.read ? tendencyPictureKey(w) : QString(), w.trend.text);
  out += picture("weather", live.read ? stabilityPictureKey(w) : QString(), w.stability.text);
  out += picture("storm", storm ? QString::fromLatin1(kStormPictureKey) : QString(), w.stormWarning.text);
  out += QStringLiteral("</div>\n<p class=\"states\">");
  // The span is written even when its text is empty, so its data-key is there in every article.
  const auto state = [&](const char* key, const QString& text) {
    return QStringLiteral("<span data-key=\"%1\">%2</span>")
        .arg(QLatin1String(key), live.read ? htmlEscaped(text) : QString());
  };
  out += state("trend", w.trend.text) + u' ' + state("stability", w.stability.text) + u' ' +
         state("storm", w.stormWarning.text);
  out += QStringLiteral("</p>\n<dl class=\"values\">\n");
  // The display name is both the visible caption and the data-key, so renaming a data type also
  // changes the key by which a script finds its value. Name and value go into one arg() call,
  // which does not search the inserted texts for markers.
  for (int i = 0; i < kDataTypeCount; ++i) {
    const QString name = dataType(i).value().displayName;
    out += QStringLiteral("<div><dt>%1</dt><dd data-key=\"%1\">%2</dd></div>\n")
               .arg(htmlEscaped(name), live.read ? htmlEscaped(valueText(units, i, w)) : QStringLiteral("-"));
  }
  out += QStringLiteral("</dl>\n</article>\n");
  return out;
}

// "Garden: Temperature Out above 30: 31.2", as page.js words one that comes later.
QString alarmItem(const AlarmEvent& alarm) {
  QString text = alarm.source + QStringLiteral(": ") + alarm.text;
  if (alarm.value) text += QStringLiteral(": ") + generalNumber(*alarm.value);
  // data-text carries the alarm's text without the source and value, while the visible item has
  // all three. The rule number goes in first, and the three texts together in a single call, so a
  // "%" in a source name cannot be taken for a marker.
  return QStringLiteral("<li data-rule=\"%1\" data-source=\"%2\" data-text=\"%3\">%4</li>\n")
      .arg(alarm.rule)
      .arg(htmlEscaped(alarm.source), htmlEscaped(alarm.text), htmlEscaped(text));
}

// The value is inserted unescaped, so callers pass formatted dates, never free text. The type must
// suit the value's form: "date" for a full day, "month" for a year and month.
QString dateInput(const char* id, const char* label, const QString& value, const char* type = "date") {
  return QStringLiteral("<label>%1 <input type=\"%2\" id=\"%3\" value=\"%4\"></label>")
      .arg(QLatin1String(label), QLatin1String(type), QLatin1String(id), value);
}

}  // namespace

QByteArray DashboardPage::html() const {
  // Every starting date below comes from this one day, so the inputs agree with each other and
  // with the "made at" time even if midnight passes meanwhile.
  const DateTime today = now.date();
  // Deferred scripts run after parsing and in the order written, so the chart library must stay
  // ahead of page.js, and both find the whole body built.
  QString out = QStringLiteral(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n<title>Nephelon</title>\n"
      "<link rel=\"icon\" href=\"/assets/images/sun.svg\" type=\"image/svg+xml\">\n"
      "<link rel=\"stylesheet\" href=\"/assets/dygraph.min.css\">\n"
      "<link rel=\"stylesheet\" href=\"/assets/style.css\">\n"
      "<script src=\"/assets/dygraph.min.js\" defer></script>\n"
      "<script src=\"/assets/page.js\" defer></script>\n</head>\n<body>\n");
  out += QStringLiteral(
             "<header><h1>Nephelon</h1><p class=\"made\">Page made at <time datetime=\"%1\">%2</time></p>"
             "<nav><a href=\"/records\">Records</a></nav></header>\n<main>\n")
             .arg(isoDateTime(now), formatDateTime(now, u"HH:nn dd-mmm-yyyy"));

  // An empty alarm list still gets its section and list, only hidden, so an alarm that comes later
  // has a place to go.
  out += alarms.empty() ? QStringLiteral("<section id=\"alarms\" class=\"alarms\" role=\"alert\" hidden>\n")
                        : QStringLiteral("<section id=\"alarms\" class=\"alarms\" role=\"alert\">\n");
  out += QStringLiteral("<h2>Alarm</h2>\n<ul id=\"alarm-list\">\n");
  for (const AlarmEvent& alarm : alarms) out += alarmItem(alarm);
  out += QStringLiteral("</ul>\n</section>\n");

  out += QStringLiteral("<section id=\"current\" class=\"current\">\n<h2>Current weather</h2>\n");
  if (sources.empty()) out += QStringLiteral("<p>No source is enabled.</p>\n");
  for (const LiveReading& live : sources) out += sourceArticle(live, units);
  out += QStringLiteral("</section>\n");

  out += QStringLiteral("<section id=\"graphs\" class=\"graphs\">\n<h2>History graph</h2>\n<div class=\"range\">");
  out += QStringLiteral("<button type=\"button\" id=\"range-back\" title=\"One day back\">«</button>");
  out += dateInput("range-from", "From", isoDate(today.addDays(-1)));
  out += dateInput("range-to", "To", isoDate(today));
  out += QStringLiteral("<button type=\"button\" id=\"range-forward\" title=\"One day on\">»</button></div>\n");
  out += QStringLiteral(
      "<noscript><p>The graphs, summaries and diary need JavaScript; the current weather above is as it was "
      "when the page was made.</p></noscript>\n<p class=\"status\" id=\"graphs-status\" hidden></p>\n"
      "<div class=\"charts\" id=\"charts\">\n");
  if (favourites.empty()) out += QStringLiteral("<p class=\"empty\">No favourites yet.</p>\n");
  for (const Favourite& f : favourites) {
    // The chart and legend stay empty here; the favourite's id on the figure tells which graph
    // belongs in it.
    out += QStringLiteral(
               "<figure class=\"favourite\" data-favourite=\"%1\"><figcaption>%2</figcaption>"
               "<div class=\"chart\"></div><div class=\"legend\"></div></figure>\n")
               .arg(f.id)
               .arg(htmlEscaped(f.name));
  }
  out += QStringLiteral("</div>\n</section>\n");

  out += QStringLiteral(
      "<section id=\"summaries\" class=\"summaries\">\n<h2>Summaries</h2>\n"
      "<p class=\"summary-source\"><label>Source <select id=\"summary-source\">");
  // Sources that have no reading are offered as well, since the list is not filtered by live.read.
  for (const LiveReading& live : sources) {
    out += QStringLiteral("<option value=\"%1\">%2</option>").arg(live.sourceID).arg(htmlEscaped(live.name));
  }
  out += QStringLiteral("</select></label></p>\n<div class=\"summary-grid\">\n");
  out += QStringLiteral("<article id=\"wind\" class=\"summary\"><h3>Wind</h3><p class=\"inputs\">") +
         dateInput("wind-date", "Day", isoDate(today)) +
         QStringLiteral(
             "</p><p class=\"status\" id=\"wind-status\" hidden></p><div class=\"rose\" id=\"wind-rose\"></div>"
             "<p class=\"wind-text\" id=\"wind-text\"></p></article>\n");
  out += QStringLiteral(
      "<article id=\"maxmin\" class=\"summary\"><h3>Max and min</h3><p class=\"inputs\">"
      "<label>Type <select id=\"maxmin-type\">");
  for (int i = 0; i < kDataTypeCount; ++i) {
    // The option's value is the display name, not the index: the same text that serves as data-key
    // in the readings above.
    out += QStringLiteral("<option value=\"%1\">%1</option>").arg(htmlEscaped(dataType(i).value().displayName));
  }
  // Both ends count, so going back 29 days gives a range of 30: on 30 June it starts at 1 June.
  out += QStringLiteral("</select></label> ") + dateInput("maxmin-from", "From", isoDate(today.addDays(-29))) + u' ' +
         dateInput("maxmin-to", "To", isoDate(today)) +
         QStringLiteral(
             "</p><p class=\"status\" id=\"maxmin-status\" hidden></p><div class=\"chart\" id=\"maxmin-chart\"></div>"
             "<div class=\"legend\"></div></article>\n");
  out += QStringLiteral("<article id=\"rain\" class=\"summary\"><h3>Rainfall</h3><p class=\"inputs\">") +
         dateInput("rain-month", "Month", formatDateTime(today, u"yyyy-mm"), "month") +
         QStringLiteral(
             "</p><p class=\"status\" id=\"rain-status\" hidden></p><p class=\"chart-title\" id=\"rain-title\"></p>"
             "<div class=\"chart\" id=\"rain-chart\"></div><div class=\"legend\"></div></article>\n");
  out += QStringLiteral("</div>\n</section>\n");

  out += QStringLiteral(
      "<section id=\"diary\" class=\"diary\">\n<h2>Day diary</h2>\n<p class=\"status\" id=\"diary-status\" hidden></p>"
      "\n<ul id=\"diary-list\"></ul>\n</section>\n</main>\n</body>\n</html>\n");
  // The encoding must match the charset declared in the head, as the page holds characters outside
  // ASCII, such as the arrows on the range buttons.
  return out.toUtf8();
}

}  // namespace nephelon

/*
 * Builds the records page as one string from top to bottom, out of the struct's fields alone:
 * html() opens no database and reads no clock. The caller fills the fields first, and error
 * decides what follows the form: its text, or the table with reportHtml() after it. The form comes
 * before that choice, so a visitor can pick again after a failure. Texts that come from outside
 * pass through htmlEscaped at the point where they are inserted.
 */
#include "web/RecordsPage.h"

#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "web/HtmlText.h"

#include <QLocale>

namespace nephelon {

namespace {

// The period as the heading names it.
QString periodName(const RecordsPeriod& p) {
  switch (p.kind) {
    case RecordsPeriod::Kind::All:
      return QStringLiteral("all readings");
    case RecordsPeriod::Kind::Year:
      return QString::number(p.year);
    // The C locale gives English month names whatever the machine's language: month 2 of 2024
    // reads "February 2024".
    case RecordsPeriod::Kind::Month:
      return QLocale::c().monthName(p.month) + u' ' + QString::number(p.year);
  }
  return {};
}

// Value and text are both escaped, since a source's name is free text. The two-argument-or-more
// form of arg() replaces its markers in one pass, so a "%3" inside a name stays as it is.
QString option(const QString& value, const QString& text, bool selected) {
  return QStringLiteral("<option value=\"%1\"%2>%3</option>")
      .arg(htmlEscaped(value), selected ? QStringLiteral(" selected") : QString(), htmlEscaped(text));
}

}  // namespace

QString RecordsPage::valueText(const StationRecord& record, const ShownUnits& units) {
  // A record without readings has no shown value, and its dash then carries no unit.
  const auto shown = record.shownValue(units);
  if (!shown) return QStringLiteral("-");
  const QString label = units.label(record.quantity);
  return generalNumber(*shown) + (label.isEmpty() ? QString() : u' ' + label);
}

QString RecordsPage::reportHtml() const {
  // Also covers a page without a source, as the address below dereferences source.
  if (period.kind == RecordsPeriod::Kind::All || !source)
    return QStringLiteral("<p class=\"report-note\">Choose a year or a month for its climate report.</p>\n");
  const bool ofMonth = period.kind == RecordsPeriod::Kind::Month;
  // Padded because the API's parsing wants four digits for the year and two for the month. March
  // 2024 gives "2024-03", and the address ends in "month?source=1&month=2024-03" for source 1; the
  // year 987 alone gives "0987".
  QString named = QString::number(period.year).rightJustified(4, u'0');
  if (ofMonth) named += u'-' + QString::number(period.month).rightJustified(2, u'0');
  const QString address = QStringLiteral("/api/report/%1?source=%2&%3=%4")
                              .arg(ofMonth ? QStringLiteral("month") : QStringLiteral("year"))
                              .arg(*source)
                              .arg(ofMonth ? QStringLiteral("month") : QStringLiteral("year"), named);
  // The address is escaped as a whole, since the "&" between its parameters has to be an entity
  // inside an attribute. The report is escaped inside pre as well, because pre keeps line breaks
  // but still parses tags.
  return QStringLiteral(
             "<h3>Climate report</h3>\n<pre class=\"report\">%1</pre>\n"
             "<p><a href=\"%2\">The climate report as plain text</a></p>\n")
      .arg(htmlEscaped(report), htmlEscaped(address));
}

QByteArray RecordsPage::html() const {
  QString sourceName;
  for (const SourceChoice& s : sources) {
    // The name stays empty when no source is shown or the list lacks it, and the heading then
    // leaves out " of ...".
    if (source && s.id == *source) sourceName = s.name;
  }
  QString out = QStringLiteral(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n<title>Records - Nephelon</title>\n"
      "<link rel=\"icon\" href=\"/assets/images/sun.svg\" type=\"image/svg+xml\">\n"
      "<link rel=\"stylesheet\" href=\"/assets/style.css\">\n</head>\n<body>\n");
  // arg() works on this literal before it is appended, so a percent sign already in out is never
  // taken for a marker.
  out += QStringLiteral(
             "<header><h1>Nephelon</h1><p class=\"made\">Page made at <time datetime=\"%1\">%2</time></p>"
             "<nav><a href=\"/\">Current weather and graphs</a></nav></header>\n<main>\n")
             .arg(isoDateTime(now), formatDateTime(now, u"HH:nn dd-mmm-yyyy"));
  out += QStringLiteral("<section id=\"records\" class=\"records\">\n<h2>Records");
  if (!sourceName.isEmpty()) out += QStringLiteral(" of ") + htmlEscaped(sourceName);
  out += QStringLiteral(", ") + periodName(period) + QStringLiteral("</h2>\n");

  // The year and the month keep what was chosen, so changing only the
  // period's kind shows the same year again.
  const QString year = QString::number(period.year > 0 ? period.year : now.civil().year);
  // Tests the year, not the month, so that both inputs come from the same place: the period when
  // it has a year, otherwise today.
  const int monthNumber = period.year > 0 ? period.month : now.civil().month;
  // A month input takes its value as YYYY-MM, for example "2024-03".
  const QString month = year.rightJustified(4, u'0') + u'-' + QString::number(monthNumber).rightJustified(2, u'0');
  out += QStringLiteral(
      "<form class=\"inputs\" method=\"get\" action=\"/records\">\n<label>Source <select name=\"source\">");
  for (const SourceChoice& s : sources) out += option(QString::number(s.id), s.name, source && s.id == *source);
  out += QStringLiteral("</select></label>\n<label>Period <select name=\"period\">");
  out += option(QStringLiteral("all"), QStringLiteral("All readings"), period.kind == RecordsPeriod::Kind::All);
  out += option(QStringLiteral("year"), QStringLiteral("Year"), period.kind == RecordsPeriod::Kind::Year);
  out += option(QStringLiteral("month"), QStringLiteral("Month"), period.kind == RecordsPeriod::Kind::Month);
  out += QStringLiteral(
             "</select></label>\n<label>Year <input type=\"number\" name=\"year\" min=\"1\" max=\"9999\" "
             "value=\"%1\"></label>\n<label>Month <input type=\"month\" name=\"month\" value=\"%2\"></label>\n"
             "<button type=\"submit\">Show</button>\n</form>\n")
             .arg(year, month);

  if (!error.isEmpty()) {
    // Escaped because the reason can quote the request's own text, such as a source name that was
    // not found.
    out += QStringLiteral("<p class=\"error\">%1</p>\n").arg(htmlEscaped(error));
  } else {
    out += QStringLiteral(
        "<table class=\"records-table\">\n<thead><tr><th scope=\"col\">Record</th><th scope=\"col\" "
        "class=\"value\">Value</th>"
        "<th scope=\"col\">When</th></tr></thead>\n<tbody>\n");
    // No records and no error give a table with an empty body, not a message.
    for (const StationRecord& r : records) {
      out += QStringLiteral("<tr><th scope=\"row\">%1</th><td class=\"value\">%2</td><td>%3</td></tr>\n")
                 .arg(htmlEscaped(r.name), htmlEscaped(valueText(r, units)), htmlEscaped(r.when));
    }
    out += QStringLiteral("</tbody>\n</table>\n");
    out += reportHtml();
  }
  out += QStringLiteral("</section>\n</main>\n</body>\n</html>\n");
  return out.toUtf8();
}

}  // namespace nephelon

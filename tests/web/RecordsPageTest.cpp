/*
 * Renders one records page and checks what its HTML must and must not contain. fixture() fills the
 * page by hand, without a database or a server, with names, texts and a report that look like
 * markup. The test goes through a table of patterns, each with whether it may be found, so
 * escaping is checked from both sides: the escaped text is there and the raw text is not. Plain
 * text passes through an escaper first, since HTML is full of characters that mean something in a
 * regular expression.
 */
#include "web/RecordsPage.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace nephelon {
namespace {

using testing::at;

// A source, a record and the report named like markup, values in chosen
// units with their labels, and a record without readings.
RecordsPage fixture() {
  RecordsPage page;
  // The second name holds all five characters that need escaping: < > & " and '.
  page.sources = {{0, QStringLiteral("Garden")}, {4, QStringLiteral("<b>Roof</b> & \"Bob's\"")}};
  // The source with the awkward name is chosen, so it appears in the heading as well as in the
  // list.
  page.source = 4;
  page.period = RecordsPeriod::ofMonth(2004, 3);
  page.units = {TemperatureUnit::Fahrenheit, PressureUnit::InchOfMercury, WindUnit::KilometresPerHour, RainUnit::Inch};
  // The values are in stored units and converted for display: 14 °C is 57.2 °F and 1013.2 hPa is
  // 29.92 inHg. Quantity::Other is shown unconverted, and a missing value as "-".
  page.records = {
      {QStringLiteral("Highest Temperature Out"), 14.0, QStringLiteral("2004-03-05 14:20"), Quantity::Temperature},
      {QStringLiteral("Lowest Barometer"), 1013.2, QStringLiteral("2004-03-21 16:00"), Quantity::Pressure},
      {QStringLiteral("Highest Humidity Out"), 99.0, QStringLiteral("2004-03-14 06:00"), Quantity::Other},
      {QStringLiteral("Most rain in a day"), std::nullopt, QStringLiteral("-"), Quantity::Rain},
      {QStringLiteral("<i>odd</i>"), 1.0, QStringLiteral("a<b"), Quantity::Other},
  };
  page.report = QStringLiteral("Climate report: <b>Roof</b> & \"Bob's\"\nMarch 2004\n");
  // A year after the period, so a form that took its year from the clock would show 2005 and fail.
  page.now = at(2005, 1, 16, 12, 40);
  return page;
}

TEST(RecordsPageTest, ShowsTheRecordsSafelyUnderItsForm) {
  const QString html = QString::fromUtf8(fixture().html());
  struct Check {
    const char* what;
    QString pattern;
    // false turns the check round: the pattern must occur nowhere in the page.
    bool found;
  };
  const auto literal = [](const char* text) { return QRegularExpression::escape(QString::fromUtf8(text)); };
  // The last three forbid anything a strict content policy would block: scripts, inline styles and
  // event attributes.
  const Check checks[] = {
      {"the heading, escaped",
       literal("<h2>Records of &lt;b&gt;Roof&lt;/b&gt; &amp; &quot;Bob&#39;s&quot;, March 2004</h2>"), true},
      {"a plain GET form to this page", literal("<form class=\"inputs\" method=\"get\" action=\"/records\">"), true},
      {"the source chosen", literal("<option value=\"4\" selected>&lt;b&gt;Roof"), true},
      {"the other source", literal("<option value=\"0\">Garden</option>"), true},
      {"the period chosen", literal("<option value=\"month\" selected>Month</option>"), true},
      {"the period's year", literal("<input type=\"number\" name=\"year\" min=\"1\" max=\"9999\" value=\"2004\">"),
       true},
      {"the period's month", literal("<input type=\"month\" name=\"month\" value=\"2004-03\">"), true},
      {"a submit button", literal("<button type=\"submit\">Show</button>"), true},
      {"the link back", literal("<a href=\"/\">"), true},
      {"a temperature in the chosen unit",
       literal(
           "<th scope=\"row\">Highest Temperature Out</th><td class=\"value\">57.2 °F</td><td>2004-03-05 14:20</td>"),
       true},
      {"a pressure in the chosen unit", literal("<td class=\"value\">29.92 inHg</td>"), true},
      {"a humidity as it is", literal("<td class=\"value\">99</td>"), true},
      {"no readings", literal("Most rain in a day</th><td class=\"value\">-</td><td>-</td>"), true},
      {"the record's texts escaped",
       literal("<th scope=\"row\">&lt;i&gt;odd&lt;/i&gt;</th><td class=\"value\">1</td><td>a&lt;b</td>"), true},
      {"the report under the records, escaped",
       literal("</table>\n<h3>Climate report</h3>\n<pre class=\"report\">Climate report: &lt;b&gt;Roof&lt;/b&gt; &amp; "
               "&quot;Bob&#39;s&quot;\nMarch 2004\n</pre>"),
       true},
      {"the report's plain text", literal("<a href=\"/api/report/month?source=4&amp;month=2004-03\">"), true},
      {"the raw source name", literal("<b>Roof"), false},
      {"the raw record name", literal("<i>odd"), false},
      {"no error", literal("class=\"error\""), false},
      {"a script", literal("<script"), false},
      {"a style attribute or element", QStringLiteral("style=|<style"), false},
      {"an event attribute", QStringLiteral("<[^>]*\\son[a-z]+\\s*="), false},
  };
  for (const Check& c : checks) {
    // EXPECT, so one run lists every check that fails.
    EXPECT_EQ(QRegularExpression(c.pattern).match(html).hasMatch(), c.found)
        << c.what << ": " << c.pattern.toStdString();
  }
  EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
}

}  // namespace
}  // namespace nephelon

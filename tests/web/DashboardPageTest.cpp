/*
 * Builds a dashboard page from fixed readings and checks the HTML text it produces. Every test
 * starts from the same fixture, changes a few fields where needed, renders the page and searches
 * either the whole page or one section cut out of it. The checks cover unit conversion, the choice
 * of pictures, marks that are hidden or shown, and the escaping of names and texts that contain
 * markup.
 */
#include "web/DashboardPage.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace nephelon {
namespace {

using testing::at;

// Two sources: a stale one with a hostile name and texts, and one whose
// file could not be read.
DashboardPage fixture() {
  // Source 0 has a full reading in stored units, with markup in the fields that are free text.
  // Angle brackets, an ampersand and both kinds of quote are all present, so each needed escape is
  // exercised.
  LiveReading stale;
  stale.sourceID = 0;
  stale.name = QStringLiteral("<img src=x onerror=alert(1)> & \"Bob's\"");
  stale.read = true;
  stale.stale = true;
  Reading& w = stale.reading;
  w.readDate = at(2005, 1, 16, 12, 34);
  w.barometer = 1013.2;
  w.temperatureOut = -3.2;
  w.humidityOut = 87;
  w.windSpeed = 10;
  w.windDirection = QStringLiteral("<b>NE</b>");
  w.rain1hr = 2.54;
  w.stability = {1, QStringLiteral("Fluctuating")};
  w.trend = {2, QStringLiteral("Falling")};
  w.stormWarning = {1, QStringLiteral("Storm Warning")};

  LiveReading unreadable;
  unreadable.sourceID = 7;
  unreadable.name = QStringLiteral("Roof");
  // Only the error is set; the reading is left at its defaults, so this source's article should
  // show the message and no pictures.
  unreadable.error = QStringLiteral("Cannot open \"/data/a&b<1>.txt\"");

  DashboardPage page;
  page.sources = {stale, unreadable};
  // None of these is the stored unit, so each of the four values has to be converted before it is
  // shown.
  page.units = {TemperatureUnit::Fahrenheit, PressureUnit::InchOfMercury, WindUnit::KilometresPerHour, RainUnit::Inch};
  page.favourites = {{3, QStringLiteral("Temps & <Winds>")}};
  // The graph's default range follows from this day: from 15 to 16 January 2005.
  page.now = at(2005, 1, 16, 12, 40);
  return page;
}

// The markup of the source's article alone.
QString article(const QString& html, qint32 sourceID) {
  // The pattern includes the quote after the number, so a search for source 7 cannot match source
  // 70.
  const QString start = QStringLiteral("<article class=\"source\" data-source=\"%1\"").arg(sourceID);
  const auto from = html.indexOf(start);
  if (from < 0) return {};
  return html.mid(from, html.indexOf(QStringLiteral("</article>"), from) - from);
}

TEST(DashboardPageTest, ShowsEachSourceSafelyAndWithoutInlineCode) {
  const QString html = QString::fromUtf8(fixture().html());
  const QString stale = article(html, 0);
  const QString unreadable = article(html, 7);
  // The checks that something is absent would pass on an empty string, so both articles must be
  // found first.
  ASSERT_FALSE(stale.isEmpty());
  ASSERT_FALSE(unreadable.isEmpty());

  // One table serves both directions: found tells whether the pattern must occur or must not.
  struct Check {
    const char* what;
    QString text;
    QString pattern;
    bool found;
  };
  // Texts are matched as written, the last checks as patterns.
  const auto literal = [](const char* text) { return QRegularExpression::escape(QString::fromUtf8(text)); };
  // The converted values follow from the fixture: -3.2 °C x 9 / 5 + 32 = 26.24, shown as 26.2; 10
  // knots x 1.852 = 18.52, shown as 18.5; 2.54 mm / 25.4 = 0.1 inch. Trend 2 gives the down
  // picture and stability 1 the cloud. The event attribute pattern looks only inside a tag,
  // between < and >, so the escaped onerror in the visible name does not match; the same name
  // inside an attribute would.
  const Check checks[] = {
      {"temperature in the chosen unit", stale, literal("data-key=\"Temperature Out\">26.2 °F<"), true},
      {"pressure in the chosen unit", stale, literal("data-key=\"Barometer\">29.92 inHg<"), true},
      {"wind speed in the chosen unit", stale, literal("data-key=\"Windspeed\">18.5 km/h<"), true},
      {"rain in the chosen unit", stale, literal("data-key=\"Rain 1hr\">0.1 in<"), true},
      {"humidity with its sign", stale, literal("data-key=\"Humidity Out\">87 %<"), true},
      {"the file's direction escaped", stale, literal("data-key=\"Wind Direction\">&lt;b&gt;NE&lt;/b&gt;<"), true},
      {"the reading's time", stale, literal(">12:34 16-Jan-2005</time>"), true},
      {"the tendency picture", stale, literal("src=\"/assets/images/down.svg\" alt=\"Falling\""), true},
      {"the weather picture", stale, literal("src=\"/assets/images/cloud.svg\" alt=\"Fluctuating\""), true},
      {"the storm picture", stale, literal("src=\"/assets/images/storm.svg\" alt=\"Storm Warning\""), true},
      {"the stale mark shown", stale, literal("<span class=\"stale\" data-stale>stale</span>"), true},
      {"the name escaped", html, literal("&lt;img src=x onerror=alert(1)&gt; &amp; &quot;Bob&#39;s&quot;"), true},
      {"the raw name", html, literal("<img src=x"), false},
      {"the raw direction", html, literal("<b>NE"), false},
      {"the error line escaped", unreadable,
       literal("<p class=\"error\" data-error>Cannot open &quot;/data/a&amp;b&lt;1&gt;.txt&quot;</p>"), true},
      {"no stale mark without staleness", unreadable, literal("<span class=\"stale\" data-stale hidden>"), true},
      {"no pictures without a reading", unreadable, literal("/assets/images/"), false},
      {"the favourite's place, escaped", html,
       literal("data-favourite=\"3\"><figcaption>Temps &amp; &lt;Winds&gt;</figcaption>"), true},
      {"the graph's range from yesterday", html, literal("id=\"range-from\" value=\"2005-01-15\""), true},
      {"the graph's range to today", html, literal("id=\"range-to\" value=\"2005-01-16\""), true},
      {"the deferred script", html, literal("<script src=\"/assets/page.js\" defer></script>"), true},
      {"the style sheet", html, literal("<link rel=\"stylesheet\" href=\"/assets/style.css\">"), true},
      {"the link to the records", html, literal("<a href=\"/records\">Records</a>"), true},
      {"a script without src", html, QStringLiteral("<script(?![^>]*\\ssrc=)"), false},
      {"a style attribute or element", html, QStringLiteral("style=|<style"), false},
      {"an event attribute", html, QStringLiteral("<[^>]*\\son[a-z]+\\s*="), false},
      {"a javascript: address", html, literal("javascript:"), false},
  };
  for (const Check& c : checks) {
    const bool found = QRegularExpression(c.pattern).match(c.text).hasMatch();
    EXPECT_EQ(found, c.found) << c.what << ": " << c.pattern.toStdString();
  }
  EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
}

TEST(DashboardPageTest, StoredUnitsCarryTheirLabelsAndAFreshReadingHasNoMarks) {
  DashboardPage page = fixture();
  // Default units are the stored ones, so the numbers appear unconverted: 1013.2 hPa and 2.54 mm.
  // The wind speed of 10 still gets one decimal, as 10.0 kn.
  page.units = ShownUnits{};
  page.sources.front().stale = false;
  // An empty warning leaves the storm picture's element in place but hidden, with no alternative
  // text and no image address.
  page.sources.front().reading.stormWarning = {};
  // Code 0 gives the up picture for the trend and, on the next line, the sun for stability, where
  // the fixture's 2 and 1 gave down and cloud.
  page.sources.front().reading.trend = {0, QStringLiteral("Rising")};
  page.sources.front().reading.stability = {0, QStringLiteral("Stable")};
  const QString stale = article(QString::fromUtf8(page.html()), 0);
  for (const char* pattern : {"data-key=\"Temperature Out\">-3.2 °C<", "data-key=\"Barometer\">1013.2 hPa<",
                              "data-key=\"Windspeed\">10.0 kn<", "data-key=\"Rain 1hr\">2.54 mm<",
                              "src=\"/assets/images/up.svg\"", "src=\"/assets/images/sun.svg\"",
                              "<span class=\"stale\" data-stale hidden>", "data-picture=\"storm\" alt=\"\" hidden>"}) {
    EXPECT_TRUE(stale.contains(QString::fromUtf8(pattern))) << pattern;
  }
  EXPECT_FALSE(stale.contains(QStringLiteral("storm.svg")));
}

// The banner's markup alone.
QString banner(const QString& html) {
  // Cuts from the opening tag up to the closing one, and gives an empty string when the page has
  // no banner, so the checks on its beginning then fail.
  const auto from = html.indexOf(QStringLiteral("<section id=\"alarms\""));
  if (from < 0) return {};
  return html.mid(from, html.indexOf(QStringLiteral("</section>"), from) - from);
}

TEST(DashboardPageTest, TheBannerShowsEachAlarmOnAndIsHiddenWithoutOne) {
  DashboardPage page = fixture();
  // The fixture has no alarms. The section is still in the page, only marked hidden.
  EXPECT_TRUE(banner(QString::fromUtf8(page.html()))
                  .startsWith(QStringLiteral("<section id=\"alarms\" class=\"alarms\" role=\"alert\" hidden>")));

  // The first alarm has a value and a name with markup; the second has no value, which takes the
  // other path through the item's text.
  page.alarms = {{1, page.sources.front().name, QStringLiteral("Temperature Out below 0"), true, -3.25,
                  QStringLiteral("2005-01-16T12:34:00")},
                 {0, QStringLiteral("Roof"), QStringLiteral("station silent"), true, std::nullopt,
                  QStringLiteral("2005-01-16T12:00:00")}};
  const QString shown = banner(QString::fromUtf8(page.html()));
  // The tag now ends straight after the role, so the hidden attribute must be gone.
  EXPECT_TRUE(shown.startsWith(QStringLiteral("<section id=\"alarms\" class=\"alarms\" role=\"alert\">")))
      << shown.toStdString();
  const QString name = QStringLiteral("&lt;img src=x onerror=alert(1)&gt; &amp; &quot;Bob&#39;s&quot;");
  // The name appears twice in an item, in an attribute and in the text, and must be escaped in
  // both. The value follows after a colon, as in -3.25; without one the item ends at the rule's
  // text.
  for (const QString& item :
       {QStringLiteral("<li data-rule=\"1\" data-source=\"%1\" data-text=\"Temperature Out below 0\">%1: Temperature "
                       "Out below 0: -3.25</li>")
            .arg(name),
        QStringLiteral(
            "<li data-rule=\"0\" data-source=\"Roof\" data-text=\"station silent\">Roof: station silent</li>")}) {
    EXPECT_TRUE(shown.contains(item)) << item.toStdString() << "\n" << shown.toStdString();
  }
  // Looks for the raw tag anywhere in the banner, beyond the two items matched above.
  EXPECT_FALSE(shown.contains(QStringLiteral("<img")));
}

}  // namespace
}  // namespace nephelon

/*
 * Feeds small hand-built METAR pages to the importer and checks the stored rows, the messages and
 * the error reports. Cells holds one table row with good defaults, row() renders it, and import()
 * writes the page to a file and imports it; column() and rows() then read History back. Tests
 * change single cells to bring out one rule at a time. The dates depend on the clock set in SetUp,
 * and the expected line numbers on the layout of kTop, kHeading and row().
 */
#include "db/DbFixture.h"
#include "import/MetarPageImport.h"
#include "import/MetarPageScanner.h"
#include "import/StripMarkup.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;

// Angle brackets and slashes go one by one, wherever they stand. The letters of a tag stay, so a
// bold tag leaves its b and 1/2 becomes 12.
TEST(StripMarkup, RemovesOnlyTagCharacters) {
  EXPECT_EQ(stripMarkup(u"N</"), QStringLiteral("N"));
  EXPECT_EQ(stripMarkup(u"<b>1/2 x</b>"), QStringLiteral("b12 xb"));
  EXPECT_EQ(stripMarkup(u""), QString());
}

// One row of the observations table as the site writes it: the time cell
// (day abbreviation at characters 26-28, time at 30-34), then eleven cells.
struct Cells {
  const char* day = "Mon";
  const char* time = "00:30";
  const char* zone = "EDT";
  // Direction, speed, temperature and dewpoint are whole cells, because tests change their class
  // or empty them; rain and pressure are just the text that row() wraps.
  const char* direction = "<td class=\"text_wind\">NNE</td>";
  const char* speed = "<td class=\"text_wind\">15</td>";
  const char* temperature = "<td class=\"text_tempdb\">21.5</td>";
  const char* dewpoint = "<td class=\"text_tempdp\">12.3</td>";
  const char* rain = "0.4";
  const char* pressure = "1013.2";
};

QByteArray row(const Cells& c) {
  // The fixed opening is 25 characters long, which puts the day at 26 and the time at 30. Another
  // attribute or a longer day name would shift the time.
  QByteArray out = QByteArray("<td align=\"left\" width=1>") + c.day + " " + c.time + " " + c.zone + "</td>\r\n";
  out += QByteArray(c.direction) + "\r\n";
  out += QByteArray(c.speed) + "\r\n";
  out += "<td class=\"text_gust\">20</td>\r\n";
  out += QByteArray(c.temperature) + "\r\n";
  out += QByteArray(c.dewpoint) + "\r\n";
  // From here on six cells share one opening tag, so only their order tells them apart: rain is
  // the fourth, pressure the sixth.
  out += "<td align=\"right\">19.8</td>\r\n";  // wind chill
  out += "<td align=\"right\">65</td>\r\n";    // humidity
  out += "<td align=\"right\">1.2</td>\r\n";
  out += QByteArray("<td align=\"right\">") + c.rain + "</td>\r\n";
  out += "<td align=\"right\">&nbsp;</td>\r\n";
  out += QByteArray("<td align=\"right\">") + c.pressure + "</td>\r\n";
  out += "</tr><tr>\r\n";
  return out;
}

const QByteArray kHeading = "<span style=\"font-size: 3px;\">Monday March 1, 2004</span>\r\n";
const QByteArray kTop = "<html><body>\r\n<table>\r\n";

class MetarPageImport : public testing::DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // Headings are matched against the days up to this one, so with the real date the page would
    // be too old to be read.
    t.clock.set(at(2004, 3, 3, 10, 0));  // the page was saved two days later
  }
  bool import(const QByteArray& page) {
    return importMetarPage(t.env, dbPath, t.writeFile(QStringLiteral("metar.htm"), page), 4);
  }
  QString lastMessage() const { return t.ui.messages.empty() ? QString() : t.ui.messages.back().text; }
  QString column(const char* name, const QString& date, const QString& time) const {
    auto rs = open().query(QStringLiteral("SELECT %1 FROM History WHERE DateText = '%2' AND TimeText = '%3'")
                               .arg(QLatin1String(name), date, time));
    // A query that fails reads as a missing row too.
    if (!rs || rs.value().atEnd()) return QStringLiteral("<no row>");
    if (rs.value().isNull(0).value()) return QStringLiteral("<NULL>");
    return rs.value().text(0).value();
  }
  qint64 rows() const {
    return open().query(QStringLiteral("SELECT Count(*) AS n FROM History")).value().integer("n").value();
  }
};

// The page runs backwards in time: Monday 00:30, Sunday 23:30, Sunday 23:00. The change from Mon
// to Sun moves the date from 1 March to 29 February, 2004 being a leap year.
TEST_F(MetarPageImport, StoresTheRowsNewestFirstAcrossMidnight) {
  Cells late;
  late.day = "Sun";
  late.time = "23:30";
  late.rain = "0";
  late.speed = "<td class=\"text_wind\">100</td>";  // two characters: 10
  late.dewpoint = "<td class=\"nothing\">99</td>";  // no marker: the value before stays
  // A copy of late, so it also has no rain, the three-digit speed and the dewpoint cell without a
  // marker.
  Cells later = late;
  later.time = "23:00";
  later.direction = "<td class=\"text_wind\"></td>";  // empty between its tags
  const QByteArray page = kTop + kHeading + row(Cells{}) + row(late) + row(later) + "</table>\r\n";
  ASSERT_TRUE(import(page));
  EXPECT_EQ(lastMessage(), QStringLiteral("3 records imported"));
  EXPECT_EQ(t.ui.messages.back().title, QStringLiteral("Data Import"));
  EXPECT_TRUE(t.errors.reports.empty());

  EXPECT_EQ(column("DateRead", "01.03.2004", "00:30"), QStringLiteral("2004-03-01 00:30:00"));
  EXPECT_EQ(column("DateRead", "29.02.2004", "23:30"), QStringLiteral("2004-02-29 23:30:00"));
  EXPECT_EQ(column("DateRead", "29.02.2004", "23:00"), QStringLiteral("2004-02-29 23:00:00"));

  // The page's km/h are stored as knots: 15 * 0.539956803 = 8.099352045, and the 10 left of 100
  // gives 5.39956803.
  EXPECT_EQ(column("WindSpeed", "01.03.2004", "00:30"), QStringLiteral("8.099352045"));
  EXPECT_EQ(column("WindSpeed", "29.02.2004", "23:30"), QStringLiteral("5.39956803"));
  EXPECT_EQ(column("WindDir", "01.03.2004", "00:30"), QStringLiteral("NNE"));
  // With no text in the cell, the three characters taken are the start of the closing tag, and
  // stripping its markup leaves the t.
  EXPECT_EQ(column("WindDir", "29.02.2004", "23:00"), QStringLiteral("t"));  // from "</t"
  EXPECT_EQ(column("OutTemperature", "01.03.2004", "00:30"), QStringLiteral("21.5"));
  EXPECT_EQ(column("Dewpoint", "29.02.2004", "23:30"), QStringLiteral("12.3"));
  EXPECT_EQ(column("Windchill", "01.03.2004", "00:30"), QStringLiteral("19.8"));
  EXPECT_EQ(column("OutHumidity", "01.03.2004", "00:30"), QStringLiteral("65"));
  EXPECT_EQ(column("Pressure", "01.03.2004", "00:30"), QStringLiteral("1013.2"));
  EXPECT_EQ(column("SourceID", "01.03.2004", "00:30"), QStringLiteral("4"));
  EXPECT_EQ(column("RainTotal", "01.03.2004", "00:30"), QStringLiteral("0"));
  // 0.4 then 0, 0: the rain since 9 am is carried.
  for (const char* time : {"00:30", "23:30", "23:00"}) {
    const QString date = QString::fromLatin1(time[0] == '0' ? "01.03.2004" : "29.02.2004");
    EXPECT_EQ(column("Rain24Hr", date, QString::fromLatin1(time)), QStringLiteral("0.4")) << time;
  }

  // Importing the same page again succeeds but adds nothing, as its three readings are already
  // stored.
  ASSERT_TRUE(import(page));
  EXPECT_EQ(lastMessage(), QStringLiteral("0 records imported"));
  EXPECT_EQ(rows(), 3);
}

TEST_F(MetarPageImport, RainAfterNoRainIsKept) {
  Cells dry;
  dry.rain = "0";
  Cells wet = dry;
  wet.time = "00:00";
  wet.rain = "0.2";
  ASSERT_TRUE(import(kTop + kHeading + row(dry) + row(wet)));
  EXPECT_EQ(column("Rain24Hr", "01.03.2004", "00:30"), QStringLiteral("0"));
  EXPECT_EQ(column("Rain24Hr", "01.03.2004", "00:00"), QStringLiteral("0.2"));
}

TEST_F(MetarPageImport, ARowWithANumberThatIsNotFiniteIsSkipped) {
  Cells nan;
  nan.temperature = "<td class=\"text_tempdb\">nan</td>";
  Cells inf;
  inf.dewpoint = "<td class=\"text_tempdp\">-inf</td>";
  Cells huge;
  // Beyond the largest double, about 1.8e308, so it has no finite value either.
  huge.pressure = "1e400";
  for (Cells* bad : {&nan, &inf, &huge}) {
    // Without this the good 00:30 row would already be stored from the second round on, and the
    // count would be 0 instead of 1.
    exec(QStringLiteral("DELETE FROM History"));
    t.errors.reports.clear();
    bad->time = "01:00";
    ASSERT_TRUE(import(kTop + kHeading + row(*bad) + row(Cells{}))) << t.errors.reports.front().toStdString();
    EXPECT_EQ(lastMessage(), QStringLiteral("1 records imported"));
    EXPECT_EQ(column("OutTemperature", "01.03.2004", "01:00"), QStringLiteral("<no row>"));
    EXPECT_EQ(column("OutTemperature", "01.03.2004", "00:30"), QStringLiteral("21.5"));
  }
}

// A skipped row is no error: the import still succeeds, and its message counts just the stored
// rows.
TEST_F(MetarPageImport, RowsWithoutADateOrTimeAreSkipped) {
  Cells noZone;
  noZone.zone = "UTC";  // no time zone marker: no time of its own
  Cells early;
  early.time = "01:00";
  // Before the heading, and a row after it whose time cell has no zone.
  ASSERT_TRUE(import(kTop + row(early) + kHeading + row(noZone) + row(Cells{})));
  EXPECT_EQ(lastMessage(), QStringLiteral("1 records imported"));
  EXPECT_EQ(column("DateRead", "01.03.2004", "00:30"), QStringLiteral("2004-03-01 00:30:00"));
}

TEST_F(MetarPageImport, AHeadingThatMatchesNoDateEndsTheImport) {
  Cells before;
  // 1 March 2003 was a Saturday and lies a year before the clock, so no day in the search fits.
  const QByteArray wrong = "<span style=\"font-size: 3px;\">Monday March 1, 2003</span>\r\n";
  EXPECT_FALSE(import(kTop + kHeading + row(before) + wrong + row(Cells{})));
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Date unable to be read"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Nephelon"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Critical);
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(rows(), 1);  // the row before the heading stays
  // The busy state is ended on this early way out as well.
  EXPECT_EQ(t.ui.busyDepth, 0);
}

// From 1 March to 9 June 2004 is 30 + 30 + 31 + 9 = 100 days, the last distance that still
// matches; 10 June makes 101. On 29 February the heading lies one day ahead, and the search does
// not look forward.
TEST_F(MetarPageImport, TheHeadingIsFoundUpToAHundredDaysBack) {
  struct Case {
    DateTime today;
    bool found;
  };
  const Case cases[] = {
      {at(2004, 3, 1, 8), true}, {at(2004, 6, 9, 8), true}, {at(2004, 6, 10, 8), false}, {at(2004, 2, 29, 8), false}};
  for (const auto& c : cases) {
    MetarPageScanner scanner(c.today, 1);
    const auto outcome = scanner.addLine(QString::fromLatin1(kHeading.trimmed()));
    EXPECT_EQ(outcome == MetarPageScanner::Outcome::DateUnreadable, !c.found);
  }
}

TEST_F(MetarPageImport, BrokenPagesAreReported) {
  Cells badTime;
  badTime.time = "ab:cd";
  Cells noPressure;
  noPressure.pressure = "1013.2";
  // Without its align attribute the cell is not read as a pressure. This is the first row, so
  // there is no earlier value to keep, unlike the dewpoint in the midnight test.
  QByteArray missingPressure = row(noPressure).replace("<td align=\"right\">1013.2</td>", "<td>1013.2</td>");
  const QByteArray full = row(Cells{});
  struct Case {
    const char* name;
    QByteArray page;
    const char* report;
  };
  const Case cases[] = {
      {"ends inside a row", kTop + kHeading + full + full.left(full.indexOf("text_tempdp")),
       "Update Database Error: \r\nInput past end of file (line 22); 1 records imported and stored before it"},
      {"a time that is no time", kTop + kHeading + row(badTime),
       "Update Database Error: \r\nType mismatch (line 4); 0 records imported and stored before it"},
      {"a value never read", kTop + kHeading + missingPressure,
       "Update Database Error: \r\nSyntax error in INSERT INTO statement: no Pressure value has been read (line 15); 0 "
       "records imported and stored before it"},
  };
  for (const auto& c : cases) {
    exec(QStringLiteral("DELETE FROM History"));
    t.errors.reports.clear();
    t.ui.messages.clear();
    EXPECT_FALSE(import(c.page)) << c.name;
    ASSERT_EQ(t.errors.reports.size(), 1u) << c.name;
    EXPECT_EQ(t.errors.reports[0].toStdString(), std::string(c.report) + " (" + dbPath.toStdString() + ")") << c.name;
    EXPECT_TRUE(t.ui.messages.empty()) << c.name;
  }
  // The first row of the page that ends inside a row was kept.
  exec(QStringLiteral("DELETE FROM History"));
  EXPECT_FALSE(import(cases[0].page));
  EXPECT_EQ(rows(), 1);
}

// An empty file or database path gives false quietly, with neither a message nor a report.
TEST_F(MetarPageImport, EmptyPathsDoNothing) {
  EXPECT_FALSE(importMetarPage(t.env, dbPath, QString(), 4));
  EXPECT_FALSE(importMetarPage(t.env, QString(), t.path(QStringLiteral("x")), 4));
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(t.errors.reports.empty());
}

}  // namespace
}  // namespace nephelon

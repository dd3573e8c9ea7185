// The web page's JSON API answered directly (WebApi::answer) over a real
// SQLite database made here: two enabled sources (one named like markup,
// whose file is missing) and a disabled one, History rows with a gap, a
// favourite and diary days; the summaries checked against the built
// program's `nephelon summary`.

#include "alarm/AlarmState.h"
#include "core/Numbers.h"
#include "db/DbFixture.h"
#include "db/HistoryDays.h"
#include "graph/ClimateReport.h"
#include "db/SqlText.h"
#include "prefs/Settings.h"
#include "support/RunProgram.h"
#include "support/StationFile.h"
#include "web/StationSite.h"
#include "web/WebApi.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <ostream>

// Failures print the JSON, not its bytes.
inline void PrintTo(const QJsonValue& v, std::ostream* os) {
  *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}
// Stands outside any namespace, as QString does, so that gtest finds it by looking up the
// argument's type.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace nephelon {
namespace {

using testing::at;

// Put into a page unescaped, this would be an element that runs script. The API must pass it on
// unchanged as JSON text, and the records page must escape it.
const QString kMarkupName = QStringLiteral("<img src=x onerror=alert(1)>");

struct Answer {
  int status = 0;
  QJsonDocument json;
  // Kept beside the parsed form, for tests about the exact bytes and for failure messages.
  QByteArray body;
};

// Tests change settings and alarmStatePath freely between calls, as get() makes a new WebApi each
// time.
class WebApiTest : public testing::DbFixture {
 protected:
  void SetUp() override {
    // First, because addSource() below writes to the fixture's database.
    DbFixture::SetUp();
    // Sources 0 and 2 share this readable file, so Shed can be refused for being disabled and for
    // nothing else.
    currentFile = t.writeFile(QStringLiteral("currdat.lst"), testing::wholeSectionedFile(QByteArray()));
    addSource(0, QStringLiteral("Garden"), currentFile, true);
    addSource(1, kMarkupName, t.path(QStringLiteral("missing.lst")), true);
    addSource(2, QStringLiteral("Shed"), currentFile, false);
    settings.data().database = dbPath;
    // In minutes; the test of the current values sets its file back by two hours to pass it.
    settings.data().staleMinutes = 30;
  }

  void addSource(int id, const QString& name, const QString& file, bool enabled) const {
    // %1 appears twice, so DataID equals SourceID. The texts go in with one arg() call, which
    // fills all its places in a single pass: a name containing "%3" would stay as it is.
    exec(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, SourceDatabase,"
                        " DataID, LogMultiple, Enabled) VALUES (%1, %2, 0, %3, %4, %1, 1, %5)")
             .arg(id)
             .arg(sqlText(name), sqlText(file), sqlText(dbPath), enabled ? QStringLiteral("1") : QStringLiteral("0")));
  }

  // A History row of source 0; a null QVariant is NULL.
  void row(DateTime when, const QVariant& temperature, const QVariant& speed = {}, const QVariant& direction = {},
           const QVariant& rain = {}) const {
    const auto value = [](const QVariant& v) {
      // Must come first: a null variant turned into a number would be stored as 0, which is a
      // reading and not a gap.
      if (v.isNull()) return QStringLiteral("NULL");
      return v.typeId() == QMetaType::QString ? sqlText(v.toString()) : sqlNumber(v.toDouble());
    };
    // The three time columns are written from the same moment, so they cannot disagree.
    exec(QStringLiteral("INSERT INTO History (OutTemperature, WindSpeed, WindDir, RainTotal, TimeText, DateText,"
                        " DateRead, SourceID) VALUES (%1, %2, %3, %4, %5, %6, %7, 0)")
             .arg(value(temperature), value(speed), value(direction), value(rain), sqlTimeText(when), sqlDateText(when),
                  sqlText(storedDateTime(when))));
  }

  Answer get(const QString& path, const QList<std::pair<QString, QString>>& query = {},
             const QByteArray& method = "GET") {
    // Built anew for each call, so what a test has just changed in the settings applies.
    WebApi api(t.clock, settings, alarmStatePath);
    const WebResponse r = api.answer(WebRequest{method, path, query});
    // Fails for anything but JSON, which is why the tests of the plain-text reports and of the
    // HTML page call answer() themselves.
    EXPECT_EQ(r.contentType, QByteArrayLiteral("application/json"));
    QJsonParseError error{};
    Answer a{r.status, QJsonDocument::fromJson(r.body, &error), r.body};
    // Errors must be valid JSON as well, since this holds for every status.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.body.toStdString();
    return a;
  }

  // The day of the series tests: a reading every ten minutes from midnight,
  // the third and the fifth missing.
  void seriesDay() const {
    // Six readings from 00:00 to 00:50; an empty QVariant becomes a NULL temperature in its row.
    const QVariant values[] = {3.5, 4, QVariant(), 5.25, QVariant(), 7.1};
    for (int i = 0; i < 6; ++i) row(at(2005, 1, 16, 0, i * 10), values[i]);
  }

  // The records tests' readings: two days of 2004 and one of 2005.
  void recordDays() const {
    // RainTotal is a running counter, so a day's rain is a difference: 1 March 2004 has 10.3 - 10
    // = 0.3.
    row(at(2004, 2, 29, 9), 0, 0, "N", 10);
    row(at(2004, 3, 1, 3), -1.5, 3, QVariant(), 10.1);
    row(at(2004, 3, 1, 9), 12, 0, QVariant(), 10.3);
    // The warmest reading lies in another year, so the records of 2004 and those of all readings
    // differ.
    row(at(2005, 1, 16, 10), 20, 12.4, "SW", 11);
  }

  // Kept because a test changes the file's modification time.
  QString currentFile;
  Settings settings;
  QString alarmStatePath;  // none: no alarms are watched
};

QJsonArray point(const QString& time, const QJsonValue& value) { return QJsonArray{time, value}; }

TEST_F(WebApiTest, SourcesAreTheEnabledOnesWithTheirNamesAsText) {
  const Answer a = get(QStringLiteral("/api/sources"));
  ASSERT_EQ(a.status, 200);
  // The disabled Shed is missing, and the markup comes back character for character: JSON needs no
  // HTML escaping.
  EXPECT_EQ(a.json.array(), (QJsonArray{QJsonObject{{"id", 0}, {"name", "Garden"}, {"type", 0}},
                                        QJsonObject{{"id", 1}, {"name", kMarkupName}, {"type", 0}}}));
}

TEST_F(WebApiTest, CurrentIsTheFileReadNowInStoredOrShownUnits) {
  // The name is found whatever its case; the answer below has it as stored.
  const Answer a = get(QStringLiteral("/api/current"), {{"source", "garden"}});
  ASSERT_EQ(a.status, 200) << a.body.toStdString();
  const QJsonObject o = a.json.object();
  EXPECT_EQ(o["source"], 0);
  EXPECT_EQ(o["name"], "Garden");
  EXPECT_EQ(o["time"], "2005-01-16T12:34:56");  // the file's unix time, to the second
  EXPECT_EQ(o["stale"], false);
  EXPECT_EQ(o["stability"], "Fluctuating");
  const QJsonObject values = o["values"].toObject();
  // Counted, so a value that appears or disappears fails even if no line here names it.
  EXPECT_EQ(values.size(), 12);
  EXPECT_EQ(values["Barometer"], 1010);
  EXPECT_EQ(values["Temperature Out"], 10);
  EXPECT_EQ(values["Humidity Out"], 80);
  EXPECT_EQ(values["Windspeed"], 4);
  EXPECT_EQ(values["Rain Total"], 100);
  // A direction is text, where the other values are numbers.
  EXPECT_EQ(values["Wind Direction"], "S");
  EXPECT_EQ(o["units"]["Temperature Out"], "C");
  EXPECT_EQ(o["units"]["Barometer"], "hPa");
  EXPECT_EQ(o["units"]["Humidity Out"], "%");
  EXPECT_EQ(o["units"]["Windspeed"], "knots");
  EXPECT_EQ(o["units"]["Rain 1hr"], "mm");

  // These settings have an effect only in a request with units=settings; without it the answer
  // stays in stored units, as above.
  settings.units().shown.temperature = TemperatureUnit::Fahrenheit;
  settings.units().shown.wind = WindUnit::KilometresPerHour;
  const QJsonObject shown = get(QStringLiteral("/api/current"), {{"source", "0"}, {"units", "settings"}}).json.object();
  // 10 °C is 50 °F, and 4 knots are 4 x 1.852 = 7.408 km/h. The barometer stays as it was, because
  // its shown unit was not changed.
  EXPECT_EQ(shown["values"]["Temperature Out"], 50);
  EXPECT_EQ(shown["values"]["Windspeed"], 7.4);  // 7.408 as the window rounds it
  EXPECT_EQ(shown["values"]["Barometer"], 1010);
  EXPECT_EQ(shown["units"]["Temperature Out"], QStringLiteral("°F"));
  EXPECT_EQ(shown["units"]["Windspeed"], "km/h");

  // Unchanged for longer than StaleMinutes before the clock's now.
  QFile file(currentFile);
  // The time can be set only through an open file.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Two hours before the test clock's now, against the 30 minutes allowed. The time inside the
  // file is unchanged, so staleness is judged by the modification time.
  ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(t.clock.epochMs() - 2 * 3600 * 1000),
                               QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(get(QStringLiteral("/api/current"), {{"source", "Garden"}}).json["stale"], true);
}

TEST_F(WebApiTest, AnUnreadableFileGivesNoValuesAndItsError) {
  const Answer a = get(QStringLiteral("/api/current"), {{"source", "1"}});
  // Still 200: the source exists and the request is good; the trouble with its file is told in the
  // body.
  ASSERT_EQ(a.status, 200);
  const QJsonObject o = a.json.object();
  EXPECT_EQ(o["name"], kMarkupName);
  // isNull() is false for a key that is not there, so "values" must be present and null.
  EXPECT_TRUE(o["values"].isNull());
  EXPECT_EQ(o["stale"], false);
  // The reader's own words, without the title a report would carry.
  EXPECT_FALSE(o["error"].toString().isEmpty());
  EXPECT_FALSE(o["error"].toString().contains(QStringLiteral("Current Data Read Error"))) << a.body.toStdString();
  // The failure stays in the answer: nothing is reported to the user's side of the program.
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(WebApiTest, SeriesGivesEveryReadingWithGapsAsNull) {
  seriesDay();
  // Missing readings keep their place with a null, so that a drawn line breaks there instead of
  // joining its neighbours.
  const QJsonArray day{point("2005-01-16T00:00:00", 3.5),          point("2005-01-16T00:10:00", 4),
                       point("2005-01-16T00:20:00", QJsonValue()), point("2005-01-16T00:30:00", 5.25),
                       point("2005-01-16T00:40:00", QJsonValue()), point("2005-01-16T00:50:00", 7.1)};
  // A type may be given by name, in any case, or by number; the answer carries its proper name
  // each time.
  for (const QString& type :
       {QStringLiteral("Temperature Out"), QStringLiteral("temperature out"), QStringLiteral("1")}) {
    const Answer a = get(QStringLiteral("/api/series"), {{"source", "Garden"}, {"type", type}, {"from", "2005-01-16"}});
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    // Asked for by name, the source is answered by its number.
    EXPECT_EQ(a.json["source"], 0);
    EXPECT_EQ(a.json["type"], "Temperature Out");
    EXPECT_EQ(a.json["unit"], "C");
    EXPECT_EQ(a.json["points"].toArray(), day) << type.toStdString();
  }
  // The shortest text that reads back: 7.1, not 7.0999999999999996.
  EXPECT_TRUE(get(QStringLiteral("/api/series"), {{"source", "0"}, {"type", "1"}, {"from", "2005-01-16"}})
                  .body.contains("[\"2005-01-16T00:50:00\",7.1]"));

  // A day later with an offset of a day: the same readings, drawn a day back.
  row(at(2005, 1, 17, 6), 9);
  // An offset of 1 reads from 17 January and moves the times back 24 hours: the reading of the
  // 17th at 06:00 appears on the 16th at 06:00.
  const Answer offset =
      get(QStringLiteral("/api/series"), {{"source", "0"}, {"type", "1"}, {"from", "2005-01-16"}, {"offset", "1"}});
  // Changed after the offset answer was taken, so that one still has 9 in °C; the next has 48.2 °F
  // for the same reading.
  settings.units().shown.temperature = TemperatureUnit::Fahrenheit;
  EXPECT_EQ(offset.json["points"].toArray(), QJsonArray{point("2005-01-16T06:00:00", 9)});
  const Answer shown = get(QStringLiteral("/api/series"),
                           {{"source", "0"}, {"type", "1"}, {"from", "2005-01-17"}, {"units", "settings"}});
  EXPECT_EQ(shown.json["unit"], QStringLiteral("°F"));
  EXPECT_EQ(shown.json["points"].toArray(), QJsonArray{point("2005-01-17T06:00:00", 48.2)});
}

TEST_F(WebApiTest, DecimationKeepsEachBucketsExtremesAndBoundsTheCount) {
  // 1000 readings, a peak at 333 and a trough at 777.
  {
    // In a block of its own, so the connection is closed before the API opens the same file. One
    // transaction spares the database a commit for each of the 1000 rows.
    Database db = open();
    Transaction tx = db.transaction();
    for (int i = 0; i < 1000; ++i) {
      const DateTime when = at(2005, 2, 1).addMinutes(10.0 * i);
      // All the others lie between 0 and 24.5, so the two extremes are unmistakable: 99.5 at i =
      // 333 and -42.25 at i = 777.
      const double v = i == 333 ? 99.5 : i == 777 ? -42.25 : (i % 50) / 2.0;
      ASSERT_TRUE(
          db.execute(QStringLiteral("INSERT INTO History (OutTemperature, TimeText, DateText, DateRead, "
                                    "SourceID) VALUES (%1, %2, %3, %4, 0)")
                         .arg(sqlNumber(v), sqlTimeText(when), sqlDateText(when), sqlText(storedDateTime(when))))
              .ok());
    }
    ASSERT_TRUE(tx.commit().ok());
  }
  struct Case {
    const char* points;
    // The most points the answer may have; asking for 5000 still gives no more than the 1000 there
    // are.
    qsizetype most;
  };
  for (const Case c : {Case{"2", 2}, Case{"11", 11}, Case{"100", 100}, Case{"5000", 1000}}) {
    const Answer a =
        get(QStringLiteral("/api/series"),
            {{"source", "0"}, {"type", "1"}, {"from", "2005-02-01"}, {"to", "2005-02-08"}, {"points", c.points}});
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    const QJsonArray points = a.json["points"].toArray();
    EXPECT_LE(points.size(), c.most) << c.points;
    // The count must come close to the limit as well. It may be one short, because a bucket gives
    // a pair: 11 points make 5 buckets and so 10 points.
    EXPECT_GE(points.size(), std::min<qsizetype>(c.most - 1, 1000)) << c.points;
    bool peak = false;
    bool trough = false;
    QString previous;
    for (const QJsonValue& p : points) {
      const QString time = p[0].toString();
      // Times as ISO text sort in time order, so this shows that the points rise and that none
      // repeats. The first is compared with an empty string, which sorts before any of them.
      EXPECT_LT(previous, time) << c.points;
      previous = time;
      // Reading 333 comes 3330 minutes after midnight on 1 February: 2 days, 7 hours and 30
      // minutes, which is 3 February at 07:30. A point must keep its own time and not take its
      // bucket's.
      peak = peak || (p[1] == 99.5 && time == QStringLiteral("2005-02-03T07:30:00"));
      trough = trough || p[1] == -42.25;
    }
    EXPECT_TRUE(peak && trough) << c.points;
  }
  // Two points are the lowest and the highest, in time order.
  const Answer two =
      get(QStringLiteral("/api/series"),
          {{"source", "0"}, {"type", "1"}, {"from", "2005-02-01"}, {"to", "2005-02-08"}, {"points", "2"}});
  // With a single bucket the peak comes first because it happened first, not because it is higher.
  EXPECT_EQ(two.json["points"].toArray(),
            (QJsonArray{point("2005-02-03T07:30:00", 99.5), point("2005-02-06T09:30:00", -42.25)}));
}

TEST_F(WebApiTest, AGapAsWideAsABucketStaysNull) {
  seriesDay();
  // With the six readings of seriesDay() these make eleven rows from 00:00 to 01:40, three of them
  // a run of gaps from 01:00 to 01:20.
  row(at(2005, 1, 16, 1, 0), QVariant());
  row(at(2005, 1, 16, 1, 10), QVariant());
  row(at(2005, 1, 16, 1, 20), QVariant());
  row(at(2005, 1, 16, 1, 30), 8);
  row(at(2005, 1, 16, 1, 40), 9);
  struct Case {
    const char* points;
    QJsonArray expected;
  };
  // There are half as many buckets as points asked for. A bucket gives its lowest and highest
  // value in time order, one point if it holds a single value, and one null at its first row if it
  // holds none. With 10 points the second bucket is a gap and 5.25, so 5.25 stands alone, and the
  // fourth gives null at 01:00.
  const Case cases[] = {
      // Five buckets of 2, 2, 2, 2 and 3 rows: the fourth holds gaps alone.
      {"10",
       {point("2005-01-16T00:00:00", 3.5), point("2005-01-16T00:10:00", 4), point("2005-01-16T00:30:00", 5.25),
        point("2005-01-16T00:50:00", 7.1), point("2005-01-16T01:00:00", QJsonValue()), point("2005-01-16T01:30:00", 8),
        point("2005-01-16T01:40:00", 9)}},
      // Three buckets of 3, 4 and 4 rows: each gap lies beside a value.
      {"6",
       {point("2005-01-16T00:00:00", 3.5), point("2005-01-16T00:10:00", 4), point("2005-01-16T00:30:00", 5.25),
        point("2005-01-16T00:50:00", 7.1), point("2005-01-16T01:30:00", 8), point("2005-01-16T01:40:00", 9)}},
  };
  for (const Case& c : cases) {
    const Answer a = get(QStringLiteral("/api/series"),
                         {{"source", "0"}, {"type", "1"}, {"from", "2005-01-16"}, {"points", c.points}});
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    EXPECT_EQ(a.json["points"].toArray(), c.expected) << c.points << ": " << a.body.toStdString();
  }
}

TEST_F(WebApiTest, BadParametersAre400NamingThem) {
  seriesDay();
  struct Case {
    const char* path;
    QList<std::pair<QString, QString>> query;
    // The beginning of the message is enough, so a case can leave out the details that follow.
    const char* error;
  };
  // The limit on a range depends on the request: 400 days when every reading is sent, 36525 when
  // "points" bounds the answer. From 1 January 2005 to 5 February 2006 the dates lie 400 days
  // apart and are refused, so both end days count.
  const QList<Case> cases{
      {"/api/series",
       {{"source", "0"}, {"type", "1"}, {"from", "2005-13-40"}},
       "the parameter 'from' is not a date (YYYY-MM-DD): 2005-13-40"},
      {"/api/series", {{"source", "0"}, {"type", "Sunshine"}, {"from", "2005-01-16"}}, "the parameter 'type'"},
      {"/api/series", {{"source", "0"}, {"from", "2005-01-16"}}, "the parameter 'type' is missing"},
      {"/api/series", {{"source", "0"}, {"type", "1"}}, "the parameter 'from' is missing"},
      {"/api/series",
       {{"source", "0"}, {"type", "1"}, {"from", "2005-01-16"}, {"to", "2005-01-15"}},
       "the parameter 'to'"},
      {"/api/series",
       {{"source", "0"}, {"type", "1"}, {"from", "2005-01-01"}, {"to", "2006-02-05"}},
       "the parameter 'to' makes a range longer than 400 days"},
      {"/api/series",
       {{"source", "0"}, {"type", "1"}, {"from", "1905-01-01"}, {"to", "2006-02-05"}, {"points", "9"}},
       "the parameter 'to' makes a range longer than 36525 days"},
      {"/api/series",
       {{"source", "0"}, {"type", "1"}, {"from", "2005-01-16"}, {"points", "1"}},
       "the parameter 'points'"},
      {"/api/series",
       {{"source", "0"}, {"type", "1"}, {"from", "2005-01-16"}, {"offset", "x"}},
       "the parameter 'offset'"},
      {"/api/current", {}, "the parameter 'source' is missing"},
      {"/api/current", {{"source", "0"}, {"units", "metric"}}, "the parameter 'units'"},
      {"/api/summary/wind", {{"source", "0"}, {"date", "16/01/2005"}}, "the parameter 'date'"},
      {"/api/summary/rain", {{"source", "0"}, {"month", "2004-3"}}, "the parameter 'month'"},
      {"/api/summary/maxmin",
       {{"source", "0"}, {"type", "1"}, {"from", "2005-01-16"}, {"to", "2005-01-16"}},
       "the parameter 'to' must be at least one day after 'from'"},
      {"/api/diary", {{"from", "2005-01-16"}, {"to", "2205-01-16"}}, "the parameter 'to'"},
      {"/api/records", {{"source", "0"}, {"year", "04"}}, "the parameter 'year' is not a year (YYYY): 04"},
      {"/api/records", {{"source", "0"}, {"month", "2004-13"}}, "the parameter 'month' is not a month (YYYY-MM)"},
      {"/api/records", {{"source", "0"}, {"month", "03/2004"}}, "the parameter 'month' is not a month (YYYY-MM)"},
      {"/api/records",
       {{"source", "0"}, {"year", "2004"}, {"month", "2004-03"}},
       "the parameters 'year' and 'month' exclude each other"},
      {"/api/records", {}, "the parameter 'source' is missing"},
      {"/api/report/month", {{"source", "0"}}, "the parameter 'month' is missing"},
      {"/api/report/month", {{"source", "0"}, {"year", "2004"}}, "the parameter 'month' is missing"},
      {"/api/report/month", {{"source", "0"}, {"month", "2004-13"}}, "the parameter 'month' is not a month (YYYY-MM)"},
      {"/api/report/month", {{"month", "2004-03"}}, "the parameter 'source' is missing"},
      {"/api/report/year", {{"source", "0"}}, "the parameter 'year' is missing"},
      {"/api/report/year", {{"source", "0"}, {"year", "04"}}, "the parameter 'year' is not a year (YYYY): 04"},
  };
  for (const Case& c : cases) {
    const Answer a = get(QString::fromLatin1(c.path), c.query);
    // EXPECT, so one bad case does not hide those after it.
    EXPECT_EQ(a.status, 400) << c.path << " " << c.error;
    // The message must begin with the parameter at fault, so that a caller can tell which one to
    // correct.
    EXPECT_TRUE(a.json["error"].toString().startsWith(QString::fromLatin1(c.error)))
        << c.path << ": " << a.body.toStdString();
  }
}

TEST_F(WebApiTest, UnknownSourcesAndPathsAre404OtherMethods405) {
  struct Case {
    const char* path;
    QList<std::pair<QString, QString>> query;
    int status;
  };
  // A disabled source is answered like one that does not exist. The parameters beside an unknown
  // source are good, so the 404 comes from the source alone.
  const QList<Case> cases{
      {"/api/current", {{"source", "Nowhere"}}, 404},
      {"/api/current", {{"source", "Shed"}}, 404},  // disabled
      {"/api/series", {{"source", "7"}, {"type", "1"}, {"from", "2005-01-16"}}, 404},
      {"/api/summary/wind", {{"source", "Nowhere"}}, 404},
      {"/api/records", {{"source", "Nowhere"}, {"year", "2004"}}, 404},
      {"/api/report/month", {{"source", "Nowhere"}, {"month", "2004-03"}}, 404},
      {"/api/report/year", {{"source", "Shed"}, {"year", "2004"}}, 404},  // disabled
      {"/api/summary", {}, 404},
      {"/api/nothing", {}, 404},
      {"/index.html", {}, 404},
  };
  for (const Case& c : cases) {
    const Answer a = get(QString::fromLatin1(c.path), c.query);
    EXPECT_EQ(a.status, c.status) << c.path;
    // Any text will do here; the wording is not fixed.
    EXPECT_FALSE(a.json["error"].toString().isEmpty()) << c.path;
  }
  EXPECT_EQ(get(QStringLiteral("/api/sources"), {}, "POST").status, 405);
  // HEAD is answered like GET; leaving out the body is the server's task.
  EXPECT_EQ(get(QStringLiteral("/api/sources"), {}, "HEAD").status, 200);
}

TEST_F(WebApiTest, AlarmsAreTheStateFilesOnesOrNone) {
  // No state file is configured, which gives an empty list and not an error.
  EXPECT_EQ(get(QStringLiteral("/api/alarms")).body, "[]");
  alarmStatePath = t.path(QStringLiteral("alarms.json"));
  // Now a file is named but does not exist: the same answer.
  EXPECT_EQ(get(QStringLiteral("/api/alarms")).body, "[]");  // nothing raised yet

  // The second alarm has no value, to check that it comes as null.
  const std::vector<AlarmEvent> raised{
      {1, kMarkupName, QStringLiteral("Temperature Out below 0"), true, -2.5, QStringLiteral("2005-01-16T06:10:00")},
      {0, QStringLiteral("Garden"), QStringLiteral("station silent"), true, std::nullopt,
       QStringLiteral("2005-01-16T07:00:00")}};
  ASSERT_TRUE(writeRaisedAlarms(alarmStatePath, raised));
  const Answer a = get(QStringLiteral("/api/alarms"));
  EXPECT_EQ(a.status, 200);
  ASSERT_TRUE(a.json.isArray()) << a.body.toStdString();
  ASSERT_EQ(a.json.array().size(), 2);
  for (std::size_t i = 0; i < raised.size(); ++i) {
    // Each element must be what alarmJson() makes of the alarm, in the order of the file.
    EXPECT_EQ(a.json.array().at(static_cast<qsizetype>(i)).toObject(), alarmJson(raised[i])) << i;
  }
  // As value() gives "undefined" for a missing key and isNull() is false for that, the key must be
  // there.
  EXPECT_TRUE(a.json.array().at(1).toObject().value(u"value").isNull());

  // Valid JSON, but the entry is not an alarm. This must be an error naming the file, as an empty
  // list would say that all is well.
  t.writeFile(QStringLiteral("alarms.json"), "{\"raised\": [1]}");
  const Answer bad = get(QStringLiteral("/api/alarms"));
  EXPECT_EQ(bad.status, 500);
  EXPECT_TRUE(bad.json["error"].toString().contains(alarmStatePath)) << bad.body.toStdString();
}

TEST_F(WebApiTest, SummariesAgreeWithTheCommand) {
  // The last rain total of February is the point from which March's rain is counted.
  row(at(2004, 2, 29, 9), 0, 0, "N", 10);
  row(at(2004, 3, 1, 3), -1.5, 0, QVariant(), 10.1);
  row(at(2004, 3, 1, 9), 12, 0, QVariant(), 10.3);
  row(at(2004, 3, 2, 9), 7, 0, QVariant(), 10.3);
  row(at(2004, 3, 3, 9, 30), QVariant(), 0, QVariant(), 12.7);
  row(at(2004, 3, 5, 10), 1, 12.4, "SW");
  row(at(2004, 3, 5, 11), 1, 5, "W");
  row(at(2004, 3, 5, 14), 1, 12.4, "SW");
  // The command is a process of its own and cannot see the test's settings, so it is given the
  // same database through a file.
  const QString config = t.writeFile(QStringLiteral("Nephelon.conf"), "[Data]\nDatabase=" + dbPath.toUtf8() + "\n");
  const auto command = [&](QStringList args) {
    args << QStringLiteral("--config") << config;
    // The home directory lies in the test's own folder, so the tester's configuration plays no
    // part.
    const testing::ProgramRun r =
        testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
    // Checked here for all three summaries; without it a failed run would show only as a
    // difference in the text.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
  };
  // Writes numbers with generalNumber() and a missing one as nothing, to match the command's text.
  const auto n = [](const QJsonValue& v) { return v.isNull() ? QString() : generalNumber(v.toDouble()); };

  const Answer wind = get(QStringLiteral("/api/summary/wind"), {{"source", "Garden"}, {"date", "2004-03-05"}});
  ASSERT_EQ(wind.status, 200) << wind.body.toStdString();
  QString printed;
  // The order of the command's lines. A JSON object does not keep one, so it is spelled out here.
  for (const char* name :
       {"N", "NNW", "NW", "WNW", "W", "WSW", "SW", "SSW", "S", "SSE", "SE", "ESE", "E", "ENE", "NE", "NNE"})
    printed += QString::fromLatin1(name) + u'\t' + n(wind.json["totals"][QLatin1String(name)]) + u'\n';
  printed += QStringLiteral("Max: %1\nMax Time: %2\nDir: %3\n")
                 .arg(n(wind.json["max"]), wind.json["max_time"].toString(), wind.json["direction"].toString());
  // By hand: two readings of 12.4 from the south-west on that day.
  EXPECT_EQ(wind.json["totals"]["SW"], 24.8);
  // The command takes dates as day/month/year and the API as ISO text; both mean 5 March.
  EXPECT_EQ(printed, command({"summary", "wind", "--source", "Garden", "--date", "05/03/2004"}));

  const Answer maxMin =
      get(QStringLiteral("/api/summary/maxmin"),
          {{"source", "Garden"}, {"type", "Temperature Out"}, {"from", "2004-03-01"}, {"to", "2004-03-03"}});
  ASSERT_EQ(maxMin.status, 200) << maxMin.body.toStdString();
  EXPECT_EQ(maxMin.json["unit"], "C");
  // By hand, from the two readings of 1 March; it catches a mistake that the command and the API
  // would share.
  EXPECT_EQ(maxMin.json["days"][0], (QJsonArray{"2004-03-01", -1.5, 12}));
  printed.clear();
  for (const QJsonValue& d : maxMin.json["days"].toArray()) {
    const QStringList ymd = d[0].toString().split(u'-');
    // Turns "2004-03-01" into the command's "01.03.2004".
    printed += ymd[2] + u'.' + ymd[1] + u'.' + ymd[0] + u'\t' + n(d[1]) + u'\t' + n(d[2]) + u'\n';
  }
  const QString maxMinOut =
      command({"summary", "maxmin", "--source", "Garden", "--type", "1", "--from", "01/03/2004", "--to", "03/03/2004"});
  // The command goes on with lines about the graph's axes, which the API does not send, so its
  // text is cut there.
  EXPECT_EQ(printed, maxMinOut.left(maxMinOut.indexOf(QStringLiteral("left axis"))));

  const Answer rain = get(QStringLiteral("/api/summary/rain"), {{"source", "Garden"}, {"month", "2004-03"}});
  ASSERT_EQ(rain.status, 200) << rain.body.toStdString();
  // 12.7, the last total in March, less the 10 of 29 February.
  EXPECT_EQ(rain.json["total"], 2.7);
  printed = rain.json["title"].toString() + u'\n';
  // Day numbers have two digits in the command's text: 3 becomes "03".
  for (const QJsonValue& d : rain.json["days"].toArray())
    printed += QStringLiteral("%1").arg(d[0].toInt(), 2, 10, QLatin1Char('0')) + u'\t' + n(d[1]) + u'\n';
  EXPECT_EQ(printed, command({"summary", "rain", "--source", "Garden", "--month", "03/2004"}));
}

TEST_F(WebApiTest, FavouritesAndDiaryDays) {
  exec(QStringLiteral(
      "INSERT INTO Favorites (FavID, FavName, DayOnly, DateRange, Export) VALUES (3, 'Temperatures', 0, 1, 0)"));
  // Stored colours have red in the lowest byte: 192 is 0x0000C0 and becomes #c00000, 16711680 is
  // 0xFF0000 and becomes #0000ff. Source 9 does not exist, so its trace is still listed, but with
  // a null name.
  exec(
      QStringLiteral("INSERT INTO Traces (TraceID, FavID, SourceID, TraceColor, DataType, Offset) VALUES"
                     " (1, 3, 0, 192, 1, 0), (2, 3, 9, 16711680, 0, -1)"));
  // The flags are stored as -1 for yes and 0 for no. The day of 20 January lies outside the range
  // asked for below.
  exec(
      QStringLiteral("INSERT INTO DayDiary (DiaryDate, Details, Rain, Storm, Hail, Frost) VALUES"
                     " ('2005-01-16 00:00:00', 'Frost <b>first</b>', 0, 0, 0, -1),"
                     " ('2005-01-18 00:00:00', 'Wet', -1, -1, 0, 0),"
                     " ('2005-01-20 00:00:00', 'Later', 0, 0, -1, 0)"));
  const Answer favourites = get(QStringLiteral("/api/favourites"));
  ASSERT_EQ(favourites.status, 200) << favourites.body.toStdString();
  EXPECT_EQ(favourites.json.array(),
            (QJsonArray{QJsonObject{{"id", 3},
                                    {"name", "Temperatures"},
                                    {"traces", QJsonArray{QJsonObject{{"source", 0},
                                                                      {"source_name", "Garden"},
                                                                      {"type", "Temperature Out"},
                                                                      {"colour", "#c00000"},
                                                                      {"offset", 0}},
                                                          QJsonObject{{"source", 9},
                                                                      {"source_name", QJsonValue()},
                                                                      {"type", "Barometer"},
                                                                      {"colour", "#0000ff"},
                                                                      {"offset", -1}}}}}}));

  const Answer diary = get(QStringLiteral("/api/diary"), {{"from", "2005-01-16"}, {"to", "2005-01-19"}});
  ASSERT_EQ(diary.status, 200) << diary.body.toStdString();
  // The days come in date order. The remark's markup is passed on as text, like the source names.
  EXPECT_EQ(diary.json.array(), (QJsonArray{QJsonObject{{"date", "2005-01-16"},
                                                        {"remark", "Frost <b>first</b>"},
                                                        {"rain", false},
                                                        {"storm", false},
                                                        {"hail", false},
                                                        {"frost", true}},
                                            QJsonObject{{"date", "2005-01-18"},
                                                        {"remark", "Wet"},
                                                        {"rain", true},
                                                        {"storm", true},
                                                        {"hail", false},
                                                        {"frost", false}}}));
}

// The records of every reading, a year and a month: the command's lines,
// and a few of them worked out by hand.
TEST_F(WebApiTest, RecordsAreTheCommandsForThePeriodAsked) {
  recordDays();
  const QString config = t.writeFile(QStringLiteral("Nephelon.conf"), "[Data]\nDatabase=" + dbPath.toUtf8() + "\n");
  struct Case {
    QList<std::pair<QString, QString>> query;
    // The same period in the command's notation: month 2004-02 is "02/2004".
    QStringList command;  // the period's arguments of `nephelon records`
    QString highest;      // Highest Temperature Out, value and when
    QString lowest;       // Lowest Temperature Out
  };
  // All readings, a year, a month with a single reading, which is then both highest and lowest,
  // and a month with none, where the records are still listed but empty.
  const Case cases[] = {
      {{{"source", "Garden"}}, {}, "20 2005-01-16 10:00", "-1.5 2004-03-01 03:00"},
      {{{"source", "0"}, {"year", "2004"}}, {"--year", "2004"}, "12 2004-03-01 09:00", "-1.5 2004-03-01 03:00"},
      {{{"source", "garden"}, {"month", "2004-02"}},
       {"--month", "02/2004"},
       "0 2004-02-29 09:00",
       "0 2004-02-29 09:00"},
      {{{"source", "Garden"}, {"month", "2004-04"}}, {"--month", "04/2004"}, "null null", "null null"},
  };
  // Writes null as a word, so that a missing value and its missing time can be compared as "null
  // null".
  const auto text = [](const QJsonValue& v) {
    return v.isNull() ? QStringLiteral("null") : v.isString() ? v.toString() : generalNumber(v.toDouble());
  };
  for (const Case& c : cases) {
    const Answer a = get(QStringLiteral("/api/records"), c.query);
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    const QJsonArray records = a.json.array();
    // Needed before the two fixed places below are read.
    ASSERT_GE(records.size(), 2) << a.body.toStdString();
    EXPECT_EQ(records[0]["name"], "Highest Temperature Out");
    EXPECT_EQ(text(records[0]["value"]) + u' ' + text(records[0]["when"]), c.highest)
        << c.command.join(u' ').toStdString();
    EXPECT_EQ(records[1]["name"], "Lowest Temperature Out");
    EXPECT_EQ(text(records[1]["value"]) + u' ' + text(records[1]["when"]), c.lowest)
        << c.command.join(u' ').toStdString();
    QString printed;
    for (const QJsonValue& r : records) {
      // keys() is sorted by name, so this compares which keys there are, not their order in the
      // body.
      EXPECT_EQ(r.toObject().keys(), (QStringList{"name", "value", "when"}));
      // The command prints "-" for a record without readings.
      const QString value = r["value"].isNull() ? QStringLiteral("-") : text(r["value"]);
      const QString when = r["when"].isNull() ? QStringLiteral("-") : r["when"].toString();
      printed += r["name"].toString() + u'\t' + value + u'\t' + when + u'\n';
    }
    // The source is spelled "Garden" for the command whatever the query calls it: "0", "garden"
    // and "Garden" must all give the same records.
    const testing::ProgramRun run =
        testing::runProgram(QStringLiteral(NEPHELON_BIN),
                            QStringList{"records", "--source", "Garden"} + c.command + QStringList{"--config", config},
                            t.path(QStringLiteral("home")));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The whole output is compared, which also covers the records not checked by hand.
    EXPECT_EQ(printed, run.out) << c.command.join(u' ').toStdString();
  }
}

// The climate reports are the text monthReport and yearReport give, on the
// bases of [Reports], as plain text.
TEST_F(WebApiTest, ReportsAreTheClimateReportsAsPlainText) {
  recordDays();
  // Different from the default, so a report that ignored the settings would show other heating
  // degrees.
  settings.reports().heatBase = 15;
  // The expected reports are made with these bases, which must match the settings: 15 for heating,
  // the default for cooling.
  const DegreeDayBases bases{15, DegreeDayBases::kDefault};
  struct Case {
    const char* path;
    QList<std::pair<QString, QString>> query;
    int month;         // 0: the year's report
    // The mean is (-1.5 + 12) / 2 = 5.25, printed as 5.3, and 15 - 5.25 = 9.75 is printed as 9.8.
    // The rain is 10.3 - 10 = 0.3.
    const char* line;  // 1 March by hand: a mean of 5.25, 15 - 5.25 heating degrees
  };
  const Case cases[] = {
      {"/api/report/month",
       {{"source", "garden"}, {"month", "2004-03"}},
       3,
       "\n  1    5.3   12.0 09:00   -1.5 03:00    9.8    0.0    0.3 "},
      {"/api/report/year",
       {{"source", "0"}, {"year", "2004"}},
       0,
       "\n  Mar    5.3    12.0    -1.5   12.0     1   -1.5     1     9.8 "},
  };
  // Called directly, because get() accepts JSON alone.
  WebApi api(t.clock, settings);
  for (const Case& c : cases) {
    const WebResponse r = api.answer(WebRequest{"GET", QString::fromLatin1(c.path), c.query});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.contentType, QByteArrayLiteral("text/plain; charset=utf-8"));
    // The API has brought the daily summary up to date: read it directly.
    auto db = Database::open(dbPath);
    ASSERT_TRUE(db.ok());
    // The name is given as stored, so a report asked for as "garden" or "0" must still be titled
    // "Garden".
    const Result<QString> expected = c.month != 0
                                         ? monthReport(db.value(), 0, QStringLiteral("Garden"), 2004, c.month, bases)
                                         : yearReport(db.value(), 0, QStringLiteral("Garden"), 2004, bases);
    ASSERT_TRUE(expected.ok()) << expected.error().toStdString();
    EXPECT_EQ(QString::fromUtf8(r.body), expected.value());
    // The comparison above would pass if both sides were wrong in the same way; this line was
    // worked out by hand.
    EXPECT_TRUE(expected.value().contains(QString::fromLatin1(c.line))) << expected.value().toStdString();
  }
}

// The records page reads as the API does; its form's period says whether
// the year or the month it also sends counts. The clock's year (2026) has
// no readings.
TEST_F(WebApiTest, TheRecordsPageShowsThePeriodItsFormChose) {
  recordDays();
  struct Case {
    QList<std::pair<QString, QString>> query;
    int status;
    // Pieces of HTML, so a name or message must stand here in its escaped form.
    QStringList shown;  // texts of the page, as written
  };
  // Without parameters the page shows the first source and the clock's year. With a period, the
  // field it does not name is ignored even if it disagrees; without one, a year and a month
  // together are an error, as in the API. Errors keep their status but come as a page for the
  // reader.
  const Case cases[] = {
      {{},
       200,
       {"<h2>Records of Garden, 2026</h2>", ">Highest Temperature Out</th><td class=\"value\">-</td><td>-</td>"}},
      {{{"source", "garden"}, {"period", "month"}, {"year", "2005"}, {"month", "2004-03"}},
       200,
       {"<h2>Records of Garden, March 2004</h2>", ">Lowest Temperature Out</th><td class=\"value\">-1.5",
        "<td>2004-03-01 03:00</td>", "<option value=\"month\" selected>Month</option>",
        "name=\"month\" value=\"2004-03\"", "<pre class=\"report\">Climate report: Garden\nMarch 2004\n",
        "<a href=\"/api/report/month?source=0&amp;month=2004-03\">"}},
      {{{"source", "0"}, {"period", "year"}, {"year", "2004"}, {"month", "2005-01"}},
       200,
       {"<h2>Records of Garden, 2004</h2>", ">Highest Temperature Out</th><td class=\"value\">12",
        "<td>2004-03-01 09:00</td>", "<pre class=\"report\">Climate report: Garden\n2004\n",
        "<a href=\"/api/report/year?source=0&amp;year=2004\">"}},
      {{{"source", "Garden"}, {"period", "all"}, {"year", "2004"}},
       200,
       {"<h2>Records of Garden, all readings</h2>", "<td>2005-01-16 10:00</td>",
        "<p class=\"report-note\">Choose a year or a month for its climate report.</p>"}},
      {{{"source", "1"}}, 200, {"<h2>Records of &lt;img src=x onerror=alert(1)&gt;, 2026</h2>"}},
      {{{"source", "Nowhere"}}, 404, {"<p class=\"error\">no source named or numbered &quot;Nowhere&quot;</p>"}},
      {{{"source", "Garden"}, {"year", "2004"}, {"month", "2004-03"}},
       400,
       {"<p class=\"error\">the parameters &#39;year&#39; and &#39;month&#39; exclude each other</p>"}},
      {{{"source", "Garden"}, {"period", "week"}}, 400, {"<p class=\"error\">the parameter &#39;period&#39;"}},
  };
  // Goes through the whole site, so the path "/records" must lead to the page as well.
  StationSite site(t.clock, settings);
  for (const Case& c : cases) {
    const WebResponse r = site.answer(WebRequest{"GET", QStringLiteral("/records"), c.query});
    const QString html = QString::fromUtf8(r.body);
    EXPECT_EQ(r.status, c.status) << html.toStdString();
    EXPECT_EQ(r.contentType, QByteArrayLiteral("text/html; charset=utf-8"));
    for (const QString& text : c.shown)
      EXPECT_TRUE(html.contains(text)) << text.toStdString() << "\n" << html.toStdString();
    // Holds for every page here, whichever source was asked for: the raw name must not slip in
    // through the form's list of sources either.
    EXPECT_FALSE(html.contains(kMarkupName));
  }
}

// The server's threads share one WebApi: each call answers as it would alone.
TEST_F(WebApiTest, CallsFromSeveralThreadsAnswerAsAlone) {
  seriesDay();
  // Requests that read the database, a good file and a missing file, so that different work
  // overlaps.
  const QList<std::pair<QString, QList<std::pair<QString, QString>>>> requests{
      {"/api/series", {{"source", "0"}, {"type", "1"}, {"from", "2005-01-16"}}},
      {"/api/current", {{"source", "Garden"}}},
      {"/api/current", {{"source", "1"}}},
      {"/api/sources", {}},
      {"/api/records", {{"source", "Garden"}}},
  };
  // One object for all the calls, unlike in get(): the sharing is what is tested.
  WebApi api(t.clock, settings);
  std::vector<QByteArray> alone;
  // The measure for the rest, taken before any other thread runs.
  for (const auto& [path, query] : requests) alone.push_back(api.answer(WebRequest{"GET", path, query}).body);
  // One list for each of eight threads, all made beforehand: no thread touches another's, and the
  // outer vector does not move while they run.
  std::vector<std::vector<QByteArray>> together(8);
  std::vector<std::thread> threads;
  for (auto& bodies : together) {
    // Captures by reference, so requests, api and the lists must live until the joins below;
    // bodies refers to this thread's own list.
    threads.emplace_back([&] {
      // Five rounds of five requests make 25 answers for each thread, 200 in all.
      for (int round = 0; round < 5; ++round) {
        for (const auto& [path, query] : requests) bodies.push_back(api.answer(WebRequest{"GET", path, query}).body);
      }
    });
  }
  // Every thread must be done before its list is read.
  for (std::thread& thread : threads) thread.join();
  for (const auto& bodies : together) {
    // Checked first, so that the comparison below covers all 25 answers of each thread.
    ASSERT_EQ(bodies.size(), 5 * alone.size());
    // Each round repeats the requests in order, so answer 7 is compared with request 7 % 5 = 2,
    // asked for the second time.
    for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i], alone[i % alone.size()]);
  }
}

}  // namespace
}  // namespace nephelon

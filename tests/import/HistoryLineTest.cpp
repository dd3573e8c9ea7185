/*
 * Checks the path of one history line: it is split into fields, read into a HistoryRow by one of
 * two layouts, and written out as SQL text. The number of fields picks the layout, twelve or
 * thirteen, and a line of another length is no record. Lines reach the reader either as decoded
 * text, which gives an optional row, or as raw bytes, which fill a row the caller keeps; both must
 * agree. The tests share one valid twelve-field line and spoil copies of it, one field at a time.
 */
#include "db/JetSql.h"
#include "core/DateParser.h"
#include "core/Numbers.h"
#include "core/TextFileReader.h"
#include "import/HistoryLine.h"
#include "import/HistoryRow.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace nephelon {
namespace {

using testing::at;

// The expected list is the whole result. Its entry 0 is an empty filler, so real fields count from
// 1 and an empty line still gives one entry.
struct SplitCase {
  const char* line;
  bool tab;
  QStringList fields;  // entry 0 included
};

TEST(SplitFields, FollowsTheSeparatorRules) {
  const SplitCase cases[] = {
      {"a\tb", true, {"", "a", "b"}},
      {"\ta\tb", true, {"", "a", "b"}},      // one leading TAB: no empty first field
      {"\t\ta", true, {"", "", "a"}},        // two leading TABs: field 1 empty
      {"a\t\tb", true, {"", "a", "", "b"}},  // two TABs in a row leave an empty field
      {"a\tb\t\t", true, {"", "a", "b"}},    // trailing TABs add no field
      {"a b\tc", true, {"", "a b", "c"}},    // blanks belong to the fields
      {"  a   b  ", false, {"", "a", "b"}},  // runs of blanks, leading and trailing
      {"a\tb c", false, {"", "a\tb", "c"}},  // TABs are characters without TAB mode
      {"", true, {""}},
      {"   ", false, {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitFields(QString::fromUtf8(c.line), c.tab), c.fields) << c.line;
  }
}

// Joining and splitting are not exact opposites: an empty first or last field is lost, since one
// leading TAB and trailing TABs add no field.
QString tabbed(const QStringList& fields) { return fields.join(u'\t'); }

// Tests change copies by index from 0: 0 is the pressure, 3 the outside temperature, 8 the
// direction, 10 the time and 11 the date. No field holds a blank, so the line can also be joined
// with blanks.
const QStringList kStationLine = {"1013.2", "21.5", "45",  "12.5",  "80",    "9.1",
                                  "11.8",   "5.4",  "NNE", "123.4", "14:30", "12.03.2004"};

TEST(ReadHistoryLine, TwelveFieldsMapToTheColumns) {
  // The year passed in, 2026, differs from the 2004 in the line, so a row that took the wrong one
  // would show.
  const auto r = readHistoryLine(tabbed(kStationLine), true, 2026, 7);
  ASSERT_TRUE(r.has_value());
  const HistoryRow& row = r->row;
  EXPECT_EQ(row.when, at(2004, 3, 12, 14, 30));
  EXPECT_DOUBLE_EQ(row.pressure, 1013.2);
  EXPECT_DOUBLE_EQ(row.inTemperature, 21.5);
  EXPECT_DOUBLE_EQ(row.inHumidity, 45);
  EXPECT_DOUBLE_EQ(row.outTemperature, 12.5);
  EXPECT_DOUBLE_EQ(row.outHumidity, 80);
  EXPECT_DOUBLE_EQ(row.dewpoint, 9.1);
  EXPECT_DOUBLE_EQ(row.windchill, 11.8);
  EXPECT_DOUBLE_EQ(row.windSpeed, 5.4);
  EXPECT_EQ(row.windDir, QStringLiteral("NNE"));
  EXPECT_DOUBLE_EQ(row.rainTotal, 123.4);
  EXPECT_DOUBLE_EQ(row.rain24Hr, 0);
  EXPECT_EQ(row.sourceId, 7);
  // Blank-separated, the same line gives the same row.
  const auto blanks = readHistoryLine(kStationLine.join(QStringLiteral("  ")), false, 2026, 7);
  ASSERT_TRUE(blanks.has_value());
  // Comparing the insert texts compares every column they write at once.
  EXPECT_EQ(historyInsertStatement(blanks->row), historyInsertStatement(row));
}

// In this layout the date is only day and month, so the caller's year completes it: 24/12 with
// 2027 gives 24 December 2027. An "x" marks a field that none of the expected values comes from.
TEST(ReadHistoryLine, ThirteenFieldsTakeTheCurrentYear) {
  const QStringList copied = {"x", "24/12", "23:10", "SW", "12", "x", "18.5", "10.2", "60", "x", "x", "0.6", "1009.8"};
  const auto r = readHistoryLine(tabbed(copied), true, 2027, 3);
  ASSERT_TRUE(r.has_value());
  const HistoryRow& row = r->row;
  EXPECT_EQ(row.when, at(2027, 12, 24, 23, 10));
  EXPECT_EQ(row.windDir, QStringLiteral("SW"));
  EXPECT_DOUBLE_EQ(row.windSpeed, 12);
  EXPECT_DOUBLE_EQ(row.outTemperature, 18.5);
  EXPECT_DOUBLE_EQ(row.dewpoint, 10.2);
  EXPECT_DOUBLE_EQ(row.outHumidity, 60);
  EXPECT_DOUBLE_EQ(row.rain24Hr, 0.6);
  EXPECT_DOUBLE_EQ(row.pressure, 1009.8);
  // These four columns have no field in this layout and stay at the 0 a new row starts with.
  EXPECT_DOUBLE_EQ(row.inTemperature + row.inHumidity + row.windchill + row.rainTotal, 0);
  // From 2030 on a two-digit year would mean 1930; the four-digit one cannot.
  const auto later = readHistoryLine(tabbed(copied), true, 2031, 3);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->row.when, at(2031, 12, 24, 23, 10));
}

TEST(ReadHistoryLine, PlaceholdersDependOnTheLayout) {
  struct Case {
    int fields;
    const char* direction;
    // An empty optional means no direction and becomes NULL in the insert. The placeholder of one
    // layout is ordinary text in the other, so "-" is stored from twelve fields but dropped from
    // thirteen.
    std::optional<QString> stored;
  };
  const Case cases[] = {
      {12, "---", std::nullopt},          {12, "-", QStringLiteral("-")},           {13, "-", std::nullopt},
      {13, "---", QStringLiteral("---")}, {12, "O'Neil", QStringLiteral("O'Neil")},
  };
  for (const auto& c : cases) {
    QStringList f = c.fields == 12 ? kStationLine
                                   : QStringList{"x", "1/2", "10:00", "N", "1", "x", "2", "3", "4", "x", "x", "5", "6"};
    f[c.fields == 12 ? 8 : 3] = QString::fromUtf8(c.direction);
    const auto r = readHistoryLine(tabbed(f), true, 2026, 1);
    // A placeholder empties the direction only; the line still counts as a record.
    ASSERT_TRUE(r.has_value()) << c.direction;
    EXPECT_EQ(r->row.windDir, c.stored) << c.fields << " " << c.direction;
  }
}

TEST(ReadHistoryLine, LinesThatAreNoRecordAreSkipped) {
  // The field count cannot turn this line away, as it has twelve; its last two fields hold no time
  // or date.
  QStringList header = {"Pressure", "InTemp", "InHum", "OutTemp", "OutHum", "Dew",
                        "Chill",    "Wind",   "Dir",   "Rain",    "Time",   "Date"};
  QStringList impossibleDate = kStationLine;
  impossibleDate[11] = QStringLiteral("31.02.2004");
  QStringList impossibleTime = kStationLine;
  impossibleTime[10] = QStringLiteral("25:61");
  QStringList noDate = kStationLine;
  // Joined, the line now ends in a TAB, which adds no field, so the splitting rules see eleven
  // fields.
  noDate[11] = QString();
  const QString lines[] = {
      tabbed(header),
      tabbed(kStationLine.mid(0, 11)),                      // 11 fields
      tabbed(kStationLine + QStringList{"extra", "more"}),  // 14 fields
      tabbed(impossibleDate),
      tabbed(impossibleTime),
      tabbed(noDate),  // a time alone
      QString(),
      QString::fromLatin1("\x01\x02\xff garbage\t\t\x7f"),
  };
  for (const QString& line : lines) {
    EXPECT_FALSE(readHistoryLine(line, true, 2026, 1).has_value()) << line.toStdString();
  }
}

// Blanks inside a number are skipped, so "2 5.5" is 25.5. Reading stops at the first character
// that cannot continue the number, so "12abc" is 12, and text without a leading number is 0, not a
// failure. TAB mode keeps the blank inside its field.
TEST(ReadHistoryLine, NumbersFollowTheLeadingNumberRule) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {{"2 5.5", 25.5}, {"n/a", 0}, {"-", 0}, {"12abc", 12}, {"1.5E2", 150}};
  for (const auto& c : cases) {
    QStringList f = kStationLine;
    f[0] = QString::fromUtf8(c.text);
    const auto r = readHistoryLine(tabbed(f), true, 2026, 1);
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(r->row.pressure, c.value) << c.text;
  }
  // A number that is not finite: no reading has it, so the line is none.
  for (const char* text : {"1e400", "nan", "-INF", "+infinity"}) {
    QStringList f = kStationLine;
    // This is the outside temperature, so the refusal is not special to the pressure. 1e400 is
    // beyond the largest double, about 1.8e308.
    f[3] = QString::fromUtf8(text);
    EXPECT_FALSE(readHistoryLine(tabbed(f), true, 2026, 1).has_value()) << text;
  }
}

TEST(ReadHistoryLine, AHugeLineIsRefusedWithoutCopies) {
  QString line = tabbed(kStationLine);
  line += QString(5'000'000, u'x');  // the last field grows; still 12 fields
  const auto big = readHistoryLine(line, true, 2026, 1);
  EXPECT_FALSE(big.has_value());  // "12.03.2004xxxx..." is no date
  QString many;
  // The last TAB adds no field, so the line has 200,000 fields, which fits neither layout.
  for (int i = 0; i < 200'000; ++i) many += QStringLiteral("1\t");
  EXPECT_FALSE(readHistoryLine(many, true, 2026, 1).has_value());
}

TEST(ReadHistoryLine, FileBytesReadAsTheGeneralRulesReadTheDecodedLine) {
  struct Case {
    const char* pressure;
    const char* direction;
    const char* time;
    const char* date;
  };
  const Case cases[] = {
      {"1013.2", "NNE", "14:30", "12.03.2004"},
      {"-0", "Nord\xc3\xa9", "00:00", "01.01.2014"},  // UTF-8
      {"+1.5", "Nord\xe9", "23:59", "31.12.1999"},    // Latin-1, byte for byte
      {".5", "---", "9:05", "1.3.2004"},              // the general date and time forms
      {"5.", "W", "14:30", "12/03/2004"},
      {"1.5E2", "SSW", " 14:30", "12.03.2004 "},
      {"2 5.5", "N", "14:30", "31.02.2004"},  // an impossible date: no record
      {"12abc", "N", "25:61", "12.03.2004"},  // an impossible time: no record
      {"0001234567890.12345678901", "N", "14:30", "12.03.2004"},
      {"1e400", "N", "14:30", "12.03.2004"},  // not finite: no record
      {"-", "N", "14:30", "00.00.0000"},
  };
  // A column the reader forgot to set would keep the previous line's value. The "---" of the
  // fourth case, for example, must clear the direction left by the third.
  HistoryRow row;  // one row for every line, as the importer keeps it
  for (const bool tab : {true, false}) {
    for (const auto& c : cases) {
      // Without TAB mode a blank ends a field: "2 5.5" would become two, and the line would have
      // thirteen fields and be read by the other layout.
      if (!tab && (std::strchr(c.pressure, ' ') || std::strchr(c.time, ' ') || std::strchr(c.date, ' '))) continue;
      QList<QByteArray> f = {c.pressure, "21.5", "45",        "12.5",  "80",   "9.1",
                             "11.8",     "5.4",  c.direction, "123.4", c.time, c.date};
      const QByteArray line = f.join(tab ? "\t" : " ");
      const QString decoded = decodeLine(line);
      // What the general rules make of the fields, each on its own.
      QString when = decodeLine(c.date);
      // Dots become slashes before parsing, so 12.03.2004 and 12/03/2004 mean the same day.
      when.replace(u'.', u'/');
      const auto t = parseDateTime(when + u' ' + decodeLine(c.time));
      const auto pressure = finiteLeadingNumber(decodeLine(c.pressure));
      // Parsing is not enough for a record: the pressure must be finite and the day number must
      // not be 0.
      const bool record = t && pressure && t->date().dayNumber() != 0.0;
      const auto general = readHistoryLine(decoded, tab, 2026, 4);
      ASSERT_EQ(readHistoryLine(line, tab, 2026, 4, row), record) << line.constData();
      // This has to stop the test on a mismatch, because general is dereferenced below.
      ASSERT_EQ(general.has_value(), record) << line.constData();
      if (!record) continue;
      EXPECT_EQ(row.when, *t) << line.constData();
      EXPECT_EQ(row.pressure, *pressure) << line.constData();
      // -0 and 0 compare equal, so the sign needs its own check.
      EXPECT_EQ(std::signbit(row.pressure), std::signbit(*pressure)) << line.constData();
      const QString direction = decodeLine(c.direction);
      EXPECT_EQ(row.windDir, direction == u"---" ? std::nullopt : std::optional<QString>(direction));
      EXPECT_EQ(historyInsertStatement(row), historyInsertStatement(general->row)) << line.constData();
    }
  }
}

TEST(HistoryRowStatements, AreTheSharedTexts) {
  HistoryRow row;
  row.pressure = 1013.25;
  row.outTemperature = -2.5;
  row.windSpeed = 8.099352045;
  row.windDir = QStringLiteral("it's");
  row.rainTotal = 12;
  row.rain24Hr = 0.4;
  // The 42 seconds appear in neither statement, so two readings of one source within a minute
  // count as duplicates. DateText puts the day first, the # literal the month: 05.03.2005 and
  // 03/05/2005 are both 5 March.
  row.when = at(2005, 3, 5, 14, 7, 42);
  row.sourceId = 12;
  EXPECT_EQ(historyDuplicateQuery(12, row.when),
            QStringLiteral("SELECT 1 FROM HISTORY WHERE SourceID = 12 AND DateText = '05.03.2005' AND "
                           "TimeText = '14:07'"));
  EXPECT_EQ(historyInsertStatement(row),
            QStringLiteral("INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, "
                           "OutHumidity, Dewpoint, Windchill, WindSpeed, WindDir, Rain24Hr, RainTotal, "
                           "TimeText, DateText, DateRead, Rain1Hr, BarTrend, Stability, Storm, SourceID) "
                           "VALUES (1013.25, 0, 0, -2.5, 0, 0, 0, 8.099352045, 'it''s', 0.4, 12, '14:07', "
                           "'05.03.2005', #03/05/2005 14:07#, 0, 0, 0, 0, 12)"));
  row.windDir.reset();
  EXPECT_TRUE(historyInsertStatement(row).contains(QStringLiteral(", NULL, 0.4, 12, ")));
  // A null QString inside the optional is still a value, so it is written as '' and not as NULL.
  row.windDir = QString();
  EXPECT_TRUE(historyInsertStatement(row).contains(QStringLiteral(", '', 0.4, 12, ")));
  EXPECT_TRUE(translateJetSql(historyInsertStatement(row)).ok());
}

}  // namespace
}  // namespace nephelon

// The Records tab's reads over a real database: what was logged since the
// last read counts, a failure leaves nothing shown (no records, no report),
// and a row's value names its unit where that is not the stored one.

#include "graph/RecordsSummary.h"

#include "graph/SummaryFixture.h"

#include <gtest/gtest.h>

namespace nephelon {

// Failures print the row's texts.
inline void PrintTo(const RecordRow& r, std::ostream* os) {
  *os << '{' << r.name.toStdString() << ", " << r.value.toStdString() << ", " << r.when.toStdString() << '}';
}

namespace {

using testing::at;
using testing::temperatureRow;

class RecordsSummaryTest : public testing::SummaryFixture {
 protected:
  Settings settings;
};

TEST_F(RecordsSummaryTest, AReadCountsWhatWasLoggedSinceTheLastOne) {
  insert({temperatureRow(at(2026, 12, 17, 9), 14)});
  RecordsSummary records(t.env, settings);
  EXPECT_EQ(records.period(), (RecordsPeriod{RecordsPeriod::Kind::Year, 2026, 12}));  // the clock's
  ASSERT_TRUE(records.readRecords(sources, kSourceKey));
  ASSERT_FALSE(records.rows().empty());
  EXPECT_EQ(records.rows().front(), (RecordRow{"Highest Temperature Out", "14", "2026-12-17 09:00"}));
  EXPECT_TRUE(records.report().startsWith(QStringLiteral("Climate report: Garden\n")))
      << records.report().toStdString();

  // One more day: the writer's commit leaves so few stale days to readers.
  insert({temperatureRow(at(2026, 12, 18, 10), 15.5)});
  ASSERT_TRUE(records.readRecords(sources, kSourceKey));
  EXPECT_EQ(records.rows().front(), (RecordRow{"Highest Temperature Out", "15.5", "2026-12-18 10:00"}));
  EXPECT_TRUE(reports().empty());

  // A source without a weather database of its own shows nothing, not the
  // last source's records, and says why.
  Source none;
  none.sourceID = 6;
  none.sourceName = QStringLiteral("Roof");
  sources.add(QStringLiteral("6"), std::move(none));
  EXPECT_FALSE(records.readRecords(sources, 6));
  EXPECT_TRUE(records.rows().empty());
  EXPECT_EQ(records.reportShown(),
            QStringLiteral("The source \"Roof\" has no weather database of its own, so it has no records."));
  EXPECT_TRUE(reports().empty());
  ASSERT_TRUE(records.readRecords(sources, kSourceKey));
  EXPECT_FALSE(records.rows().empty());
  EXPECT_TRUE(records.reportShown().startsWith(QStringLiteral("Climate report: Garden\n")));

  // A database that cannot be opened is reported and shows nothing.
  Source gone;
  gone.sourceID = 5;
  gone.sourceDatabase = t.path(QStringLiteral("gone.db"));
  sources.add(QStringLiteral("5"), std::move(gone));
  EXPECT_FALSE(records.readRecords(sources, 5));
  EXPECT_TRUE(records.rows().empty());
  EXPECT_TRUE(records.report().isEmpty());
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_TRUE(reports().front().startsWith(QStringLiteral("Database Read Error: "))) << reports().front().toStdString();
}

TEST(RecordsSummaryValueTest, AValueNamesItsUnitWhereThatIsNotTheStoredOne) {
  const ShownUnits stored;
  const ShownUnits chosen{TemperatureUnit::Fahrenheit, PressureUnit::InchOfMercury, WindUnit::KilometresPerHour,
                          RainUnit::Inch};
  struct Case {
    StationRecord record;
    const ShownUnits& units;
    const char* shown;
  };
  const Case cases[] = {
      {{"Highest Temperature Out", 0.0, "2004-03-05 14:20", Quantity::Temperature}, chosen, "32 °F"},
      {{"Highest Temperature Out", 0.0, "2004-03-05 14:20", Quantity::Temperature}, stored, "0"},
      {{"Lowest Barometer", 1013.2, "2004-03-21 16:00", Quantity::Pressure}, chosen, "29.92 inHg"},
      {{"Highest Windspeed", 10.0, "2004-03-21 15:40", Quantity::WindSpeed}, chosen, "18.5 km/h"},
      {{"Longest dry spell", 9.0, "2004-03-01 to 2004-03-09", Quantity::Other}, chosen, "9"},
      {{"Most rain in a day", std::nullopt, "-", Quantity::Rain}, chosen, "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordsSummary::valueText(c.record, c.units), QString::fromUtf8(c.shown)) << c.record.name.toStdString();
  }
}

}  // namespace
}  // namespace nephelon

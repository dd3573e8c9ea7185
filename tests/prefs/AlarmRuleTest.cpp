// The alarm rules as people write them: what each form means, the words in
// any case, and why a rule is refused; and the comparisons at and around
// the threshold and the clearing value.

#include "prefs/AlarmRule.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

TEST(AlarmRule, ParsesEachFormOrSaysWhyNot) {
  struct Case {
    const char* text;
    // Parsed: the type's index, above, threshold, clear at, source and text.
    int dataType;
    bool above;
    double threshold;
    double clearAt;
    const char* source;
    const char* told;
    // Rows that leave this out are rules to accept. In the refused rows the fields before it are
    // only placeholders and are not compared.
    const char* refusal = nullptr;  // set: refused with a reason containing it
  };
  // Without "clear at" the clearing value is the threshold itself, so "30.50" gives 30.5 for both.
  // A given one may equal the threshold or lie on its quiet side: an above rule at 30 may clear at
  // 25 but not at 31, a below rule at 990 at 995 but not at 980.
  const Case cases[] = {
      {"Temperature Out above 30", 1, true, 30, 30, "", "Temperature Out above 30"},
      {"  temperature out ABOVE 30.50  ", 1, true, 30.5, 30.5, "", "Temperature Out above 30.5"},
      {"Barometer below 990 clear at 995", 0, false, 990, 995, "", "Barometer below 990"},
      {"Windspeed above 30 clear at 25 for Back Garden", 5, true, 30, 25, "Back Garden", "Windspeed above 30"},
      {"Rain 1hr above 4 FOR Roof", 8, true, 4, 4, "Roof", "Rain 1hr above 4"},
      {"Temperature Out below -0.5 Clear At -0.5", 1, false, -0.5, -0.5, "", "Temperature Out below -0.5"},
      {"Temperature Out above", 0, true, 0, 0, "", "", "TYPE above|below VALUE"},
      {"Temperature Out over 30", 0, true, 0, 0, "", "", "TYPE above|below VALUE"},
      {"Temprature Out above 30", 0, true, 0, 0, "", "", "no data type is called \"Temprature Out\""},
      {"Wind Direction above 180", 0, true, 0, 0, "", "", "Wind Direction"},
      {"Windspeed above thirty", 0, true, 0, 0, "", "", "\"thirty\" is not a number"},
      {"Windspeed above nan", 0, true, 0, 0, "", "", "\"nan\" is not a number"},
      {"Windspeed above 30 clear at x", 0, true, 0, 0, "", "", "\"x\" is not a number"},
      {"Windspeed above 30 clear at 31", 0, true, 0, 0, "", "", "clears at or below"},
      {"Barometer below 990 clear at 980", 0, true, 0, 0, "", "", "clears at or above"},
      {"Windspeed above 30 for", 0, true, 0, 0, "", "", "TYPE above|below VALUE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<AlarmRule> rule = parseAlarmRule(QString::fromUtf8(c.text));
    if (c.refusal != nullptr) {
      ASSERT_FALSE(rule.ok());
      EXPECT_TRUE(rule.error().contains(QString::fromUtf8(c.refusal))) << rule.error().toStdString();
      // A refused rule has no value to look at, so the checks below are for accepted ones only.
      continue;
    }
    ASSERT_TRUE(rule.ok()) << rule.error().toStdString();
    EXPECT_EQ(rule.value().dataType, c.dataType);
    EXPECT_EQ(rule.value().above, c.above);
    EXPECT_EQ(rule.value().threshold, c.threshold);
    EXPECT_EQ(rule.value().clearAt, c.clearAt);
    EXPECT_EQ(rule.value().source, QString::fromUtf8(c.source));
    // text() is rebuilt from the parsed rule: the type in its own spelling, the number without
    // spare zeros, and neither clearing value nor source. The written form keeps the person's
    // wording and loses only the blanks around it.
    EXPECT_EQ(rule.value().text(), QString::fromUtf8(c.told));
    EXPECT_EQ(rule.value().written, QString::fromUtf8(c.text).trimmed());
  }
}

// Between the two values the state stays as it was. With 30 and 28, a value of 30 does not raise
// the alarm but 30.1 does; at 29 an alarm that is on stays on and one that is off stays off; 28
// clears it. The rule without a clearing value switches around 990 alone: 989.9 raises and 990
// clears.
TEST(AlarmRule, RaisesBeyondTheThresholdAndClearsOnlyAtTheClearingValue) {
  const AlarmRule above = parseAlarmRule(QStringLiteral("Temperature Out above 30 clear at 28")).value();
  const AlarmRule below = parseAlarmRule(QStringLiteral("Barometer below 990")).value();
  struct Step {
    const AlarmRule& rule;
    bool wasOn;
    double value;
    bool on;
  };
  const Step steps[] = {
      {above, false, 30, false},  {above, false, 30.1, true}, {above, true, 29, true},    {above, true, 28.1, true},
      {above, true, 28, false},   {above, false, 29, false},  {below, false, 990, false}, {below, false, 989.9, true},
      {below, true, 989.9, true}, {below, true, 990, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.rule.written.toStdString() << " from " << s.wasOn << " at " << s.value);
    // The previous state is passed in with each call, so every step stands alone and the order of
    // the table does not matter.
    EXPECT_EQ(s.rule.onAfter(s.wasOn, s.value), s.on);
  }
}

TEST(AlarmRule, ValuesAreComparedInTheShownUnits) {
  const AlarmRule rule = parseAlarmRule(QStringLiteral("Temperature Out above 86")).value();
  Reading reading;
  reading.temperatureOut = 31.2;
  ShownUnits fahrenheit;
  fahrenheit.temperature = TemperatureUnit::Fahrenheit;
  EXPECT_DOUBLE_EQ(rule.valueOf(reading, ShownUnits()), 31.2);
  // 31.2 degrees Celsius are 88.16 Fahrenheit, so the expected 88.2 shows that the value is
  // rounded to one decimal as well as converted. It is beyond the rule's 86, which the Celsius
  // figure is not.
  EXPECT_DOUBLE_EQ(rule.valueOf(reading, fahrenheit), 88.2);
}

}  // namespace
}  // namespace nephelon

/*
 * Checks the starting values of a reading and how its code texts turn into a code with a display
 * text. The state functions take the previous state and return the next, so the tests feed them
 * sequences in which the order of the steps matters: a code text without a display text of its own
 * leaves the earlier one standing.
 */
#include "core/CurrentDataReader.h"
#include "core/Reading.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

TEST(Reading, NewReadingHoldsZerosAndEmptyTexts) {
  const Reading w;
  EXPECT_EQ(w.readDate.dayNumber(), 0.0);
  for (double v : {w.barometer, w.temperatureOut, w.temperatureIn, w.humidityOut, w.humidityIn, w.windSpeed, w.dewpoint,
                   w.windChill, w.rain1hr, w.rain24hr, w.rainTotal}) {
    EXPECT_EQ(v, 0.0);
  }
  EXPECT_TRUE(w.windDirection.isEmpty());
  EXPECT_TRUE(w.stability.text.isEmpty());
  EXPECT_TRUE(w.trend.text.isEmpty());
  EXPECT_TRUE(w.stormWarning.text.isEmpty());
  EXPECT_EQ(w.stability.code, 0);
  EXPECT_EQ(w.trend.code, 0);
  EXPECT_EQ(w.stormWarning.code, 0);
}

// Each step reads one code text into a state that keeps its history, and
// expects the code and the display text that follow.
struct CodeStep {
  const char* codeText;
  qint16 code;
  const char* text;
};

using StateReader = Result<CodedState> (*)(const QString&, const CodedState&);

void runSteps(StateReader read, std::initializer_list<CodeStep> steps) {
  CodedState state;
  for (const CodeStep& step : steps) {
    SCOPED_TRACE(step.codeText);
    const auto next = read(QString::fromUtf8(step.codeText), state);
    ASSERT_TRUE(next.ok());
    state = next.value();
    EXPECT_EQ(state.code, step.code);
    EXPECT_EQ(state.text, QString::fromUtf8(step.text));
  }
}

// The code text picks the display text, not the number read from it: "" reads as code 0 like "0",
// but keeps "Stable" instead of giving "Unstable".
TEST(Reading, StabilityTable) {
  runSteps(stabilityState, {{"1", 1, "Fluctuating"},
                            {"7", 7, "Fluctuating"},
                            {"-1", -1, "---"},
                            {"0", 0, "Unstable"},
                            {"2", 2, "Stable"},
                            {"", 0, "Stable"},
                            {"2.5", 2, "Stable"}});
}

// Both 1" and " 1" read as code 1, yet neither equals "1", so the text before them stays.
TEST(Reading, TrendComparesTheWholeCodeText) {
  runSteps(trendState, {{"2", 2, "Falling"},
                        {"1\"", 1, "Falling"},
                        {"1", 1, "Rising"},
                        {"0", 0, "Constant"},
                        {"-1", -1, "---"},
                        {" 1", 1, "---"}});
}

// Code 2 shows "Storm Warning" here because code 1 came just before it; 0 and -1 clear the text.
TEST(Reading, StormWarningLeavesTheTextForCodeTwo) {
  runSteps(
      stormWarningState,
      {{"1", 1, "Storm Warning"}, {"2", 2, "Storm Warning"}, {"0", 0, ""}, {"1", 1, "Storm Warning"}, {"-1", -1, ""}});
}

// The limits themselves pass, but 32767.5 rounds to 32768 and fails. An earlier valid state does
// not soften the failure.
TEST(Reading, CodeOutsideSixteenBitsFails) {
  const auto stable = stabilityState(QStringLiteral("2"), CodedState{});
  ASSERT_TRUE(stable.ok());
  const auto s = stabilityState(QStringLiteral("40000"), stable.value());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), QStringLiteral("Overflow"));
  EXPECT_EQ(s.errorKind(), ErrorKind::InvalidInput);
  EXPECT_TRUE(trendState(QStringLiteral("32767"), CodedState{}).ok());
  EXPECT_TRUE(trendState(QStringLiteral("-32768"), CodedState{}).ok());
  EXPECT_FALSE(trendState(QStringLiteral("32767.5"), CodedState{}).ok());
}

// Double quotes go, an apostrophe stays.
TEST(Reading, WindDirectionTextRemovesDoubleQuotes) {
  EXPECT_EQ(windDirectionText(QStringLiteral("\"NNE\"")), QStringLiteral("NNE"));
  EXPECT_EQ(windDirectionText(QStringLiteral("N'W")), QStringLiteral("N'W"));
}

}  // namespace
}  // namespace nephelon

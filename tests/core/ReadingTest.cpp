#include "core/Reading.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::TestEnv;

TEST(Reading, NewReadingHoldsZerosAndEmptyTexts) {
  TestEnv t;
  const Reading w(t.env);
  EXPECT_EQ(w.ReadDate().dayNumber(), 0.0);
  for (double v : {w.Barometer(), w.TemperatureOut(), w.TemperatureIn(), w.HumidityOut(), w.HumidityIn(),
                   w.WindSpeed(), w.Dewpoint(), w.WindChill(), w.Rain1hr(), w.Rain24hr(), w.RainTotal()}) {
    EXPECT_EQ(v, 0.0);
  }
  EXPECT_TRUE(w.WindDirection().isEmpty());
  EXPECT_TRUE(w.Stability().isEmpty());
  EXPECT_TRUE(w.Trend().isEmpty());
  EXPECT_TRUE(w.StormWarning().isEmpty());
  EXPECT_EQ(w.StabilityData(), 0);
  EXPECT_EQ(w.TrendData(), 0);
  EXPECT_EQ(w.StormWarningData(), 0);
}

// Each step sets one code text on a reading that keeps its history, and
// expects the code and the display text that follow.
struct CodeStep {
  const char* codeText;
  qint16 code;
  const char* text;
};

void runSteps(Status (Reading::*set)(const QString&), qint16 (Reading::*code)() const,
              const QString& (Reading::*text)() const, std::initializer_list<CodeStep> steps) {
  TestEnv t;
  Reading w(t.env);
  for (const CodeStep& step : steps) {
    SCOPED_TRACE(step.codeText);
    ASSERT_TRUE((w.*set)(QString::fromUtf8(step.codeText)).ok());
    EXPECT_EQ((w.*code)(), step.code);
    EXPECT_EQ((w.*text)(), QString::fromUtf8(step.text));
  }
}

TEST(Reading, StabilityTable) {
  runSteps(&Reading::setStability, &Reading::StabilityData, &Reading::Stability,
           {{"1", 1, "Fluctuating"}, {"7", 7, "Fluctuating"}, {"-1", -1, "---"}, {"0", 0, "Unstable"},
            {"2", 2, "Stable"}, {"", 0, "Stable"}, {"2.5", 2, "Stable"}});
}

TEST(Reading, TrendComparesTheWholeCodeText) {
  runSteps(&Reading::setTrend, &Reading::TrendData, &Reading::Trend,
           {{"2", 2, "Falling"}, {"1\"", 1, "Falling"}, {"1", 1, "Rising"}, {"0", 0, "Constant"},
            {"-1", -1, "---"}, {" 1", 1, "---"}});
}

TEST(Reading, StormWarningLeavesTheTextForCodeTwo) {
  runSteps(&Reading::setStormWarning, &Reading::StormWarningData, &Reading::StormWarning,
           {{"1", 1, "Storm Warning"}, {"2", 2, "Storm Warning"}, {"0", 0, ""}, {"1", 1, "Storm Warning"},
            {"-1", -1, ""}});
}

TEST(Reading, CodeOutsideSixteenBitsFailsAndChangesNothing) {
  TestEnv t;
  Reading w(t.env);
  ASSERT_TRUE(w.setStability(QStringLiteral("2")).ok());
  const Status s = w.setStability(QStringLiteral("40000"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), QStringLiteral("Overflow"));
  EXPECT_EQ(w.StabilityData(), 2);
  EXPECT_EQ(w.Stability(), QStringLiteral("Stable"));
  EXPECT_TRUE(w.setTrend(QStringLiteral("32767")).ok());
  EXPECT_TRUE(w.setTrend(QStringLiteral("-32768")).ok());
  EXPECT_FALSE(w.setTrend(QStringLiteral("32767.5")).ok());
}

TEST(Reading, WindDirectionSetterRemovesDoubleQuotes) {
  TestEnv t;
  Reading w(t.env);
  w.setWindDirection(QStringLiteral("\"NNE\""));
  EXPECT_EQ(w.WindDirection(), QStringLiteral("NNE"));
  w.setWindDirection(QStringLiteral("N'W"));
  EXPECT_EQ(w.WindDirection(), QStringLiteral("N'W"));
}

}  // namespace
}  // namespace nephelon

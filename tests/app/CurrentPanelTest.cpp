/*
 * Feeds hand-built readings to the current-data panel through showCurrent and checks what it then
 * holds: the value texts by index, each panel's text and picture, and the change signal. The panel
 * carries state from one reading to the next, so the picture tests show two or more readings in a
 * row and compare against what the earlier one left. A reading's codes go through the same state
 * conversions the application declares, so those tests cover conversion and display together.
 */
#include "app/CurrentPanel.h"

#include "core/CurrentDataReader.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;
using testing::TestEnv;
using Panel = CurrentPanel::Panel;

class CurrentPanelTest : public ::testing::Test {
 protected:
  // A reading with codes as the files give them: stability 0..2, trend 0..2,
  // storm 0..1.
  [[nodiscard]] Reading reading(const char* stability, const char* trend, const char* storm) const {
    Reading w;
    // Each conversion is also given the field's present value. "-1" has to convert successfully
    // too, since the UnknownCodes case passes through here.
    const auto s = stabilityState(QString::fromLatin1(stability), w.stability);
    const auto tr = trendState(QString::fromLatin1(trend), w.trend);
    const auto st = stormWarningState(QString::fromLatin1(storm), w.stormWarning);
    // EXPECT rather than ASSERT, because ASSERT returns void and this method returns a Reading.
    // After a failure valueOr keeps the field's default.
    EXPECT_TRUE(s.ok() && tr.ok() && st.ok());
    w.stability = s.valueOr(w.stability);
    w.trend = tr.valueOr(w.trend);
    w.stormWarning = st.valueOr(w.stormWarning);
    return w;
  }

  [[nodiscard]] QString text(Panel p) const { return panel.panel(p).text; }
  [[nodiscard]] QString picture(Panel p) const { return panel.panel(p).picture; }

  // Declared before panel, so it is constructed first and destroyed last.
  TestEnv t;
  CurrentPanel panel;
};

TEST_F(CurrentPanelTest, BeforeTheFirstReading) {
  const char* keys[] = {"barometer", "tempout", "tempin", "humidout", "wind", "rain", "time"};
  const char* texts[] = {"Barometer:", "Temp Out:", "Temp In:", "Humidity Out:", "Wind:", "Rain:", "Time:"};
  // Fatal on a mismatch, because the loop indexes seven entries.
  ASSERT_EQ(panel.panels().size(), 7U);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(panel.panels()[i].key, QLatin1String(keys[i]));
    EXPECT_EQ(panel.panels()[i].text, QLatin1String(texts[i]));
  }
}

TEST_F(CurrentPanelTest, ValuesAndStatusTexts) {
  Reading w;
  w.barometer = 1013.25;
  w.temperatureOut = -3.2;
  w.humidityOut = 87;
  w.temperatureIn = 21;
  w.humidityIn = 45.5;
  w.windSpeed = 8.099352;
  w.windDirection = QStringLiteral("NNE");
  w.rain1hr = 0.3;
  w.rain24hr = 12;
  w.rainTotal = 1234.56;
  w.readDate = at(2005, 1, 7, 9, 5, 42);
  panel.showCurrent(w);

  // Indexes 0 to 9 in order: barometer, outdoor temperature and humidity, indoor temperature and
  // humidity, wind speed, wind direction, read time, rain over 1 and 24 hours. The rain total has
  // no index here and is checked only in the rain panel's text.
  const char* labels[] = {"1013.25", "-3.2", "87", "21", "45.5", "8.1", "NNE", "09:05 07-Jan-2005", "0.3", "12"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(panel.valueText(i), QLatin1String(labels[i])) << "value " << i;
  EXPECT_EQ(text(Panel::Barometer), "Bar: 1013.25");
  EXPECT_EQ(text(Panel::TempOut), "Temp Out: -3.2 C");
  EXPECT_EQ(text(Panel::HumidOut), "Humidity Out: 87%");
  EXPECT_EQ(text(Panel::TempIn), "Temp In: 21 C");
  EXPECT_EQ(text(Panel::Wind), "Wind: NNE @ 8.099352knots ");
  EXPECT_EQ(text(Panel::Rain), "Rain Last 1hr: 0.3  24hrs: 12  Total: 1234.56");
  EXPECT_EQ(text(Panel::Time), "Read @: 09:05 07-Jan-2005");
}

TEST_F(CurrentPanelTest, WindSpeedRoundsInTheLabelOnly) {
  Reading w;
  w.windSpeed = 0.05;
  panel.showCurrent(w);
  EXPECT_EQ(panel.valueText(5), "0.1");
  w.windSpeed = 12;
  panel.showCurrent(w);
  EXPECT_EQ(panel.valueText(5), "12.0");
  // The direction is empty here, which leaves two spaces before the @.
  EXPECT_EQ(text(Panel::Wind), "Wind:  @ 12knots ");
}

TEST_F(CurrentPanelTest, EmptyReadingShowsZerosAndTheFirstDay) {
  panel.showCurrent(Reading());
  for (int i : {0, 1, 2, 3, 4, 8, 9}) EXPECT_EQ(panel.valueText(i), "0") << i;
  EXPECT_EQ(panel.valueText(5), "0.0");
  EXPECT_EQ(panel.valueText(6), "");
  // A default read date shows as day zero of the OLE date count.
  EXPECT_EQ(panel.valueText(7), "00:00 30-Dec-1899");
  EXPECT_EQ(panel.tendencyPicture(), "");
  EXPECT_EQ(panel.weatherPicture(), "");
}

struct PictureCase {
  const char* name;
  const char* stability;
  const char* trend;
  const char* tendencyImage;
  const char* weatherImage;
};

// Stability 2, 1, 0 gives sun, cloud, rain; trend 1, 2, 0 gives up, down, none. Names become test
// name suffixes, so they must be unique and alphanumeric.
const PictureCase kPictureCases[] = {
    {"RisingStable", "2", "1", "up", "sun"},
    {"FallingUnstable", "0", "2", "down", "rain"},
    {"ConstantFluctuating", "1", "0", "", "cloud"},
    {"UnknownCodes", "-1", "-1", "", ""},
};

class CurrentPictureTest : public CurrentPanelTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(CurrentPictureTest, PicturesAndTheirPanels) {
  const PictureCase& c = GetParam();
  // Start from other pictures, so clearing shows.
  panel.showCurrent(reading("1", "1", "0"));
  panel.showCurrent(reading(c.stability, c.trend, "0"));
  EXPECT_EQ(panel.tendencyPicture(), QLatin1String(c.tendencyImage));
  EXPECT_EQ(panel.weatherPicture(), QLatin1String(c.weatherImage));
  EXPECT_EQ(picture(Panel::Barometer), QLatin1String(c.tendencyImage));
  EXPECT_EQ(picture(Panel::Rain), QLatin1String(c.weatherImage));
}

INSTANTIATE_TEST_SUITE_P(Pictures, CurrentPictureTest, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurrentPanelTest, StormKeepsTheWeatherPictureAndShowsStormInTheRainPanel) {
  panel.showCurrent(reading("2", "1", "0"));
  ASSERT_EQ(panel.weatherPicture(), "sun");

  // Stability 0 alone would give rain, but with the storm flag set the weather picture stays at
  // the earlier sun. The tendency still follows the new trend.
  panel.showCurrent(reading("0", "2", "1"));
  EXPECT_EQ(panel.weatherPicture(), "sun");
  EXPECT_EQ(picture(Panel::Rain), "storm");
  EXPECT_EQ(panel.tendencyPicture(), "down");
  EXPECT_EQ(picture(Panel::Barometer), "down");

  // The storm over, the rain panel follows the weather picture again.
  panel.showCurrent(reading("0", "0", "0"));
  EXPECT_EQ(panel.weatherPicture(), "rain");
  EXPECT_EQ(picture(Panel::Rain), "rain");
}

TEST_F(CurrentPanelTest, EveryCallSignalsAChange) {
  int changes = 0;
  QObject::connect(&panel, &CurrentPanel::changed, [&] { ++changes; });
  panel.showCurrent(Reading());
  // An identical reading must signal again, so the panel may not skip unchanged data.
  panel.showCurrent(Reading());
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace nephelon

/*
 * Checks conversion between stored values and the units chosen for display, in both directions,
 * along with labels and finished texts. The unit sets below are shared by the tests; a default
 * ShownUnits stands for the stored units, so it must leave values unchanged. Beaufort is tested
 * apart, because many speeds share one force and the way back cannot restore the original. The
 * last test ties each data type to the quantity that decides its conversion.
 */
#include "core/Units.h"

#include "core/DataTypes.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

ShownUnits chosen(TemperatureUnit t, PressureUnit p, WindUnit w, RainUnit r) { return {t, p, w, r}; }

// Stored value, the units shown, the value in them, and how near it must be.
struct Conversion {
  Quantity quantity;
  ShownUnits units;
  double stored;
  double shown;
  double tolerance;
  const char* label;
};

// Default units, which the first table shows to be °C, hPa, kn and mm.
const ShownUnits kStored;
const ShownUnits kImperial =
    chosen(TemperatureUnit::Fahrenheit, PressureUnit::InchOfMercury, WindUnit::MilesPerHour, RainUnit::Inch);
const ShownUnits kMetric = chosen(TemperatureUnit::Celsius, PressureUnit::MillimetreOfMercury,
                                  WindUnit::KilometresPerHour, RainUnit::Millimetre);
const ShownUnits kSi =
    chosen(TemperatureUnit::Celsius, PressureUnit::Kilopascal, WindUnit::MetresPerSecond, RainUnit::Millimetre);
const ShownUnits kBeaufort =
    chosen(TemperatureUnit::Celsius, PressureUnit::Hectopascal, WindUnit::Beaufort, RainUnit::Millimetre);

// A tolerance of 0 demands the very same number, as for the stored units; the wider ones allow for
// expected values that are rounded in the table, such as 29.92.
TEST(Units, ConvertBothWays) {
  const Conversion cases[] = {
      {Quantity::Temperature, kImperial, 0, 32, 1e-9, "°F"},
      {Quantity::Temperature, kImperial, 100, 212, 1e-9, "°F"},
      {Quantity::Temperature, kImperial, -40, -40, 1e-9, "°F"},
      {Quantity::Temperature, kStored, 21.5, 21.5, 0, "°C"},
      {Quantity::Pressure, kStored, 1013.25, 1013.25, 0, "hPa"},
      {Quantity::Pressure, kImperial, 1013.25, 29.92, 0.005, "inHg"},
      {Quantity::Pressure, kMetric, 1013.25, 760, 0.01, "mmHg"},
      {Quantity::Pressure, kSi, 1013.25, 101.325, 1e-9, "kPa"},
      {Quantity::WindSpeed, kStored, 10, 10, 0, "kn"},
      {Quantity::WindSpeed, kMetric, 10, 18.52, 1e-9, "km/h"},
      {Quantity::WindSpeed, kSi, 10, 5.144, 0.001, "m/s"},
      {Quantity::WindSpeed, kImperial, 10, 11.51, 0.005, "mph"},
      {Quantity::Rain, kStored, 25.4, 25.4, 0, "mm"},
      {Quantity::Rain, kImperial, 25.4, 1, 1e-9, "in"},
      {Quantity::Other, kImperial, 81, 81, 0, ""},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(c.units.toShown(c.quantity, c.stored), c.shown, c.tolerance);
    // The round trip starts from the computed value, not the rounded one in the table, so it can
    // be held to 1e-9 for every unit.
    EXPECT_NEAR(c.units.fromShown(c.quantity, c.units.toShown(c.quantity, c.stored)), c.stored, 1e-9);
    // Going back from the table's rounded value enlarges its error by the unit's size. An inch of
    // mercury is about 33.86 hPa, so 0.005 may grow to about 0.17; the factor 40 leaves room for
    // that, the largest unit here.
    EXPECT_NEAR(c.units.fromShown(c.quantity, c.shown), c.stored, c.tolerance * 40);
    EXPECT_EQ(c.units.label(c.quantity), QString::fromUtf8(c.label));
  }
}

// Beaufort is a scale: a force from knots by its thresholds, and back to
// the lowest speed of that force's band.
TEST(Units, BeaufortIsAScaleOfBands) {
  // The last column follows from the force, not from the knots: 6.5 knots is force 2, whose band
  // starts at 4. Force 12 has no upper end, so 120 knots comes back as 64.
  const struct {
    double knots;
    double force;
    double back;
  } cases[] = {{0, 0, 0},   {0.9, 0, 0},   {1, 1, 1},      {3.9, 1, 1},  {6.5, 2, 4},  {10, 3, 7},
               {11, 4, 11}, {33.9, 7, 28}, {63.9, 11, 56}, {64, 12, 64}, {120, 12, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.knots);
    EXPECT_EQ(kBeaufort.toShown(Quantity::WindSpeed, c.knots), c.force);
    EXPECT_EQ(kBeaufort.fromShown(Quantity::WindSpeed, c.force), c.back);
  }
  EXPECT_EQ(kBeaufort.label(Quantity::WindSpeed), QStringLiteral("Bft"));
  EXPECT_EQ(kBeaufort.text(Quantity::WindSpeed, 10), QStringLiteral("3 Bft"));
}

// The stored units keep every text as it was; another unit is rounded to
// what it is read to and carries its label.
TEST(Units, TextsCarryAChosenUnitOnly) {
  EXPECT_EQ(kStored.text(Quantity::Pressure, 1013.25), QStringLiteral("1013.25"));
  EXPECT_EQ(kStored.text(Quantity::Temperature, 0.123456), QStringLiteral("0.123456"));
  EXPECT_EQ(kImperial.text(Quantity::Temperature, 0), QStringLiteral("32 °F"));
  // 20.1 °C is 68.18 °F, shown with one decimal.
  EXPECT_EQ(kImperial.text(Quantity::Temperature, 20.1), QStringLiteral("68.2 °F"));
  EXPECT_EQ(kImperial.text(Quantity::Pressure, 1013.2), QStringLiteral("29.92 inHg"));
  // Zeros at the end are dropped, so this is 760 and not 760.0.
  EXPECT_EQ(kMetric.text(Quantity::Pressure, 1013.25), QStringLiteral("760 mmHg"));
  EXPECT_EQ(kImperial.text(Quantity::Rain, 12.7), QStringLiteral("0.5 in"));
  // A quantity without units to choose from gets neither rounding nor label, even in the imperial
  // set.
  EXPECT_EQ(kImperial.text(Quantity::Other, 81.5), QStringLiteral("81.5"));
}

TEST(Units, EachDataTypeMeasuresItsQuantity) {
  // Indexed by data type number. If kDataTypeCount grows, the missing entries silently become the
  // Quantity whose value is zero, so a new type needs its own entry here.
  const Quantity expected[kDataTypeCount] = {Quantity::Pressure,    Quantity::Temperature, Quantity::Other,
                                             Quantity::Temperature, Quantity::Other,       Quantity::WindSpeed,
                                             Quantity::Temperature, Quantity::Temperature, Quantity::Rain,
                                             Quantity::Rain,        Quantity::Rain,        Quantity::Other};
  for (int i = 0; i < kDataTypeCount; ++i) {
    SCOPED_TRACE(i);
    const dataTypeInfo info = dataType(i).value();
    EXPECT_EQ(info.quantity, expected[i]);
    // Wind direction shares the wind speed's band but is no speed.
    if (i != 11) {
      EXPECT_EQ(bandwidthGroupQuantity(info.bandwidthGroup), expected[i]);
    }
  }
}

}  // namespace
}  // namespace nephelon

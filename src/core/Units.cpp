/*
 * Converts values between the stored units and those chosen in ShownUnits, using one table row per
 * unit. The chosen enum value is itself the row index, so enums and tables must change together.
 * Both conversions first return a stored unit's value untouched, then give Beaufort its own path,
 * and only then read a row. The text methods round the shown value and add a label only when the
 * unit is not the stored one.
 */
#include "core/Units.h"

#include "core/Numbers.h"

#include <array>
#include <cmath>

namespace nephelon {

namespace {

// Per unit of each quantity, in enum order: shown = stored * factor + offset,
// its label, and the decimals it is read to.
struct Linear {
  double factor;
  double offset;
  const char* label;
  int decimals;
};

constexpr std::array<Linear, 2> kTemperature{{{1.0, 0.0, "°C", 1}, {9.0 / 5.0, 32.0, "°F", 1}}};
constexpr std::array<Linear, 4> kPressure{{{1.0, 0.0, "hPa", 1},
                                           {1.0 / 33.8638866667, 0.0, "inHg", 2},
                                           {760.0 / 1013.25, 0.0, "mmHg", 1},
                                           {0.1, 0.0, "kPa", 2}}};
// Beaufort's row is a placeholder: the scale has its own conversion below.
constexpr std::array<Linear, 5> kWind{{{1.0, 0.0, "kn", 1},
                                       {1.852, 0.0, "km/h", 1},
                                       {1852.0 / 3600.0, 0.0, "m/s", 1},
                                       {1.852 / 1.609344, 0.0, "mph", 1},
                                       {1.0, 0.0, "Bft", 0}}};
constexpr std::array<Linear, 2> kRain{{{1.0, 0.0, "mm", 1}, {1.0 / 25.4, 0.0, "in", 2}}};

// The lowest speed in knots of forces 1..12.
constexpr std::array<double, 12> kBeaufortKnots{1, 4, 7, 11, 17, 22, 28, 34, 41, 48, 56, 64};

// Counts the thresholds reached: 10 knots passes 1, 4 and 7 but not 11, so force 3. The size test
// must come first, since from 64 knots up force reaches 12, one past the last index.
double toBeaufort(double knots) {
  int force = 0;
  while (force < static_cast<int>(kBeaufortKnots.size()) && knots >= kBeaufortKnots[static_cast<std::size_t>(force)]) {
    ++force;
  }
  return force;
}

// A fraction is dropped, and force f sits at index f - 1: 3.7 becomes 3 and gives 7 knots. Forces
// above 12 give 64 knots.
double fromBeaufort(double force) {
  const int f = static_cast<int>(std::floor(force));
  if (f <= 0) return 0;
  if (f > static_cast<int>(kBeaufortKnots.size())) return kBeaufortKnots.back();
  return kBeaufortKnots[static_cast<std::size_t>(f - 1)];
}

// Null for Other only. The index is not range-checked, so a new unit needs its row here too.
const Linear* rowOf(const ShownUnits& units, Quantity quantity) {
  switch (quantity) {
    case Quantity::Temperature:
      return &kTemperature[static_cast<std::size_t>(units.temperature)];
    case Quantity::Pressure:
      return &kPressure[static_cast<std::size_t>(units.pressure)];
    case Quantity::WindSpeed:
      return &kWind[static_cast<std::size_t>(units.wind)];
    case Quantity::Rain:
      return &kRain[static_cast<std::size_t>(units.rain)];
    case Quantity::Other:
      break;
  }
  return nullptr;
}

bool isBeaufort(const ShownUnits& units, Quantity quantity) {
  return quantity == Quantity::WindSpeed && units.wind == WindUnit::Beaufort;
}

}  // namespace

// Other counts as stored, which keeps the conversions and rounding below from following rowOf's
// null.
bool ShownUnits::isStored(Quantity quantity) const {
  switch (quantity) {
    case Quantity::Temperature:
      return temperature == TemperatureUnit::Celsius;
    case Quantity::Pressure:
      return pressure == PressureUnit::Hectopascal;
    case Quantity::WindSpeed:
      return wind == WindUnit::Knots;
    case Quantity::Rain:
      return rain == RainUnit::Millimetre;
    case Quantity::Other:
      break;
  }
  return true;
}

double ShownUnits::toShown(Quantity quantity, double stored) const {
  if (isStored(quantity)) return stored;
  if (isBeaufort(*this, quantity)) return toBeaufort(stored);
  const Linear& row = *rowOf(*this, quantity);
  // 20 °C gives 20 * 1.8 + 32 = 68 °F.
  return stored * row.factor + row.offset;
}

double ShownUnits::fromShown(Quantity quantity, double shown) const {
  if (isStored(quantity)) return shown;
  if (isBeaufort(*this, quantity)) return fromBeaufort(shown);
  const Linear& row = *rowOf(*this, quantity);
  // The offset comes off before the division, undoing toShown in reverse order.
  return (shown - row.offset) / row.factor;
}

double ShownUnits::rounded(Quantity quantity, double stored) const {
  return isStored(quantity) ? stored : roundedShown(quantity, toShown(quantity, stored));
}

QString ShownUnits::label(Quantity quantity) const {
  // Beaufort's row is used here and in roundedShown, for its label and its zero decimals.
  const Linear* row = rowOf(*this, quantity);
  return row == nullptr ? QString() : QString::fromUtf8(row->label);
}

QString ShownUnits::suffix(Quantity quantity) const {
  return isStored(quantity) ? QString() : QStringLiteral(" ") + label(quantity);
}

QString ShownUnits::text(Quantity quantity, double stored) const {
  return generalNumber(rounded(quantity, stored)) + suffix(quantity);
}

QString ShownUnits::shownText(Quantity quantity, double shown) const {
  return generalNumber(roundedShown(quantity, shown)) + suffix(quantity);
}

double ShownUnits::roundedShown(Quantity quantity, double shown) const {
  if (isStored(quantity)) return shown;
  // Two decimals give a scale of 100: 29.9213 inHg becomes 2992.13, rounds to 2992 and ends as
  // 29.92. Halves round away from zero.
  const double scale = std::pow(10.0, rowOf(*this, quantity)->decimals);
  return std::round(shown * scale) / scale;
}

}  // namespace nephelon

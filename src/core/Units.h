#pragma once
// The units a person may read values in, and the one table that converts
// between them and the stored units (Celsius, hectopascals, knots,
// millimetres). The database, imports, peers and RSS files keep the stored
// units; only what a person reads is converted.
//
// Beaufort is a scale rather than a unit: a speed in knots maps to its force
// by the usual thresholds, and a force maps back to the lowest speed of its
// band, so a round trip lands on the band's lower bound.
//
// ShownUnits is a plain value (its default is the stored units); safe from
// any thread.

#include <QString>

namespace nephelon {

// What a value measures, as far as units go; Other is never converted
// (humidity, wind direction).
enum class Quantity { Other, Temperature, Pressure, WindSpeed, Rain };

enum class TemperatureUnit { Celsius, Fahrenheit };
enum class PressureUnit { Hectopascal, InchOfMercury, MillimetreOfMercury, Kilopascal };
enum class WindUnit { Knots, KilometresPerHour, MetresPerSecond, MilesPerHour, Beaufort };
enum class RainUnit { Millimetre, Inch };

struct ShownUnits {
  TemperatureUnit temperature = TemperatureUnit::Celsius;
  PressureUnit pressure = PressureUnit::Hectopascal;
  WindUnit wind = WindUnit::Knots;
  RainUnit rain = RainUnit::Millimetre;

  // Whether quantity is shown in its stored unit: then every text stays as
  // it has always been written, without a unit label added.
  [[nodiscard]] bool isStored(Quantity quantity) const;
  // A stored value in the chosen unit, and back. Exact: no rounding.
  [[nodiscard]] double toShown(Quantity quantity, double stored) const;
  [[nodiscard]] double fromShown(Quantity quantity, double shown) const;
  // toShown rounded to the decimals the chosen unit is read to (0.1 °F,
  // 0.01 inHg, a whole force); a stored unit's value as it is.
  [[nodiscard]] double rounded(Quantity quantity, double stored) const;
  // The chosen unit's label ("°F", "inHg", "Bft"); empty for Other.
  [[nodiscard]] QString label(Quantity quantity) const;
  // rounded(...) as a general number, followed by " " and the label when the
  // unit is not the stored one.
  [[nodiscard]] QString text(Quantity quantity, double stored) const;
  // The same for a value already in the chosen unit.
  [[nodiscard]] QString shownText(Quantity quantity, double shown) const;
  // A value already in the chosen unit rounded as shownText rounds it.
  [[nodiscard]] double roundedShown(Quantity quantity, double shown) const;
  // " " and the label when the unit is not the stored one, else empty.
  [[nodiscard]] QString suffix(Quantity quantity) const;

  friend bool operator==(const ShownUnits&, const ShownUnits&) = default;
};

}  // namespace nephelon

#pragma once
// What a station can measure, per History column: the values a reading can
// hold, in the units History stores them (hPa, degrees Celsius, percent,
// knots, mm; the reader converts an RSS source's km/h to knots before they
// are stored). A value outside its column's range is no reading, whoever
// sent it. Constants only, safe from any thread.
//
//   if (const MeasurementRange* r = measurementRange(u"OutHumidity"); r && !r->contains(v)) ...

#include <QStringView>
#include <array>

namespace nephelon {

struct MeasurementRange {
  const char16_t* column;  // History column
  double min;              // included
  double max;
  bool maxIncluded;  // false: the values stay below max
  const char* unit;

  // False for every value outside, not-a-number and the infinities included.
  [[nodiscard]] constexpr bool contains(double value) const {
    return value >= min && (maxIncluded ? value <= max : value < max);
  }
};

// The rain columns are counters of mm that a station's software resets; no
// station counts 100 m of rain.
inline constexpr std::array<MeasurementRange, 11> kMeasurementRanges{{
    {u"Pressure", 500, 1100, true, "hPa"},
    {u"InTemperature", -100, 70, true, "C"},
    {u"InHumidity", 0, 100, true, "%"},
    {u"OutTemperature", -100, 70, true, "C"},
    {u"OutHumidity", 0, 100, true, "%"},
    {u"Dewpoint", -100, 70, true, "C"},
    {u"Windchill", -100, 70, true, "C"},
    {u"WindSpeed", 0, 250, true, "knots"},
    {u"RainTotal", 0, 100000, false, "mm"},
    {u"Rain1Hr", 0, 100000, false, "mm"},
    {u"Rain24Hr", 0, 100000, false, "mm"},
}};

// The range of a History column (its name as the schema spells it); nothing
// for a column that is no measurement (WindDir, the codes, the times).
[[nodiscard]] constexpr const MeasurementRange* measurementRange(QStringView column) {
  for (const MeasurementRange& r : kMeasurementRanges) {
    if (column == QStringView(r.column)) return &r;
  }
  return nullptr;
}

}  // namespace nephelon

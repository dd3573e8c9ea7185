/*
 * Turns a sample's unrounded numbers into the texts that the table and the sectioned file share.
 */
#include "SampleFields.h"

#include "FieldText.h"

namespace nephelon::sim {

SampleFields SampleFields::of(const StationSample& s) {
  // The values fill the struct by position and all are QString, so a changed order would still
  // compile but swap readings.
  return {fieldText(s.temperatureIn, 1, 4),  fieldText(s.temperatureOut, 1, 4), fieldText(s.humidityIn, 0, 4),
          fieldText(s.humidityOut, 0, 4),    fieldText(s.dewpoint, 1, 4),       fieldText(s.windChill, 1, 4),
          fieldText(s.windSpeedKnots, 1, 4), fieldText(s.rainTotal, 1, 4),      fieldText(s.rain24h, 1, 4),
          fieldText(s.rain1h, 1, 4),         fieldText(s.pressure, 1, 6)};
}

}  // namespace nephelon::sim

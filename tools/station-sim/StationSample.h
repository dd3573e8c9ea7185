#pragma once
// One moment of the simulated station, in the units the current-data files
// carry: degrees Celsius, percent, hPa, knots, mm. Values are unrounded; the
// writers round them to what each file's fields hold.

#include <QString>
#include <QtGlobal>

namespace nephelon::sim {

struct StationSample {
  qint64 epochSeconds = 0;  // the simulated moment, UTC seconds
  double temperatureOut = 0;
  double temperatureIn = 0;
  double humidityOut = 0;
  double humidityIn = 0;
  double dewpoint = 0;
  double windChill = 0;
  double windSpeedKnots = 0;
  int windPoint = 0;    // 0 = N, 1 = NNE ... 15 = NNW
  double pressure = 0;  // relative, hPa
  int tendency = 0;     // 0 steady, 1 rising, 2 falling
  int picture = 1;      // 0 unstable, 1 fluctuating, 2 stable
  int stormAlarm = 0;   // 1 while the pressure falls fast
  double rainTotal = 0;
  double rain1h = 0;
  double rain24h = 0;

  [[nodiscard]] QString windDirection() const;
  [[nodiscard]] double windDegrees() const { return windPoint * 22.5; }
};

}  // namespace nephelon::sim

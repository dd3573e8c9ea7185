#pragma once
// A made-up but plausible station: every value is a pure function of the
// seed and the moment, so a run is reproducible, two runs with the same seed
// agree wherever their times overlap, and the rain counter never goes back
// even across restarts.
//
// Not thread-safe: sampleAt fills a cache of daily rain sums.

#include "StationSample.h"

#include <QtGlobal>
#include <vector>

namespace nephelon::sim {

class WeatherModel {
 public:
  explicit WeatherModel(quint64 seed);

  // The station at the given moment (UTC seconds; the daily cycle follows
  // the local clock of the process's time zone).
  [[nodiscard]] StationSample sampleAt(qint64 epochSeconds) const;

  // Relative pressure in hPa, and the rain counter in mm.
  [[nodiscard]] double pressureAt(qint64 epochSeconds) const;
  [[nodiscard]] double rainTotalAt(qint64 epochSeconds) const;

  // Change over three hours (hPa) beyond which the tendency is rising or
  // falling, and the fall that raises the storm alarm.
  static constexpr double kTendencyStep = 1.0;
  static constexpr double kStormFall = 4.0;

 private:
  [[nodiscard]] double noise(int channel, double t, double period) const;
  // Rain is counted in whole hundredths of a millimetre, so sums taken in
  // different orders agree exactly and the counter can never step back.
  [[nodiscard]] qint64 rainInHourUpTo(qint64 hour, qint64 secondsIntoHour) const;
  [[nodiscard]] qint64 rainOfDay(qint64 day) const;
  [[nodiscard]] qint64 rainBeforeDay(qint64 day) const;
  [[nodiscard]] qint64 rainUnitsAt(qint64 epochSeconds) const;

  quint64 seed_;
  qint64 rainBase_;
  double directionOffset_;
  // Rain sums from the reference day: forward_[k] is the rain of days
  // 0..k-1, backward_[k] the rain of days -k..-1.
  mutable std::vector<qint64> forward_{0};
  mutable std::vector<qint64> backward_{0};
};

}  // namespace nephelon::sim

#pragma once
// The numbers of a sample as the sectioned current-data file carries them,
// each rounded to its field's width. Every output that stands for what the
// station shows takes them from here, so a reading at a moment is the same
// whichever way it is asked for.

#include "StationSample.h"

#include <QString>

namespace nephelon::sim {

struct SampleFields {
  QString temperatureIn;
  QString temperatureOut;
  QString humidityIn;
  QString humidityOut;
  QString dewpoint;
  QString windChill;
  QString knots;
  QString rainTotal;
  QString rain24h;
  QString rain1h;
  QString pressure;

  [[nodiscard]] static SampleFields of(const StationSample& sample);
};

}  // namespace nephelon::sim

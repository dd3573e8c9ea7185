#pragma once
// One source's reading: the time of the observation, twelve measured values
// (hPa, degrees Celsius, percent, knots, mm), the wind direction as compass
// text, and three coded states (weather picture, pressure tendency, storm
// alarm), each as a 16-bit code and a display text.
//
// Plain data: filling it from a station's file is readCurrentData
// (core/CurrentDataReader.h). A new reading holds zeros and empty texts.

#include "core/DateTime.h"

#include <QString>
#include <QtGlobal>

namespace nephelon {

// A state the station gives as a number; text is what the panel and the
// feed show for it.
struct CodedState {
  qint16 code = 0;
  QString text;
};

struct Reading {
  DateTime readDate;
  double barometer = 0;
  double temperatureOut = 0;
  double temperatureIn = 0;
  double humidityOut = 0;
  double humidityIn = 0;
  double windSpeed = 0;
  QString windDirection;
  double dewpoint = 0;
  double windChill = 0;
  double rain1hr = 0;
  double rain24hr = 0;
  double rainTotal = 0;
  CodedState stability;     // weather picture
  CodedState trend;         // pressure tendency
  CodedState stormWarning;  // storm alarm
};

}  // namespace nephelon

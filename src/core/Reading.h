#pragma once
// One source's latest reading: the time of the observation, twelve measured
// values (hPa, degrees Celsius, percent, knots, mm), the wind direction as
// compass text, and three coded states (weather picture, pressure tendency,
// storm alarm), each as a 16-bit code and a display text.
//
// A reading is never cleared: a value keeps what was last stored into it
// until a later read stores a new one. Refresh fills it from a station's
// current-data file, in the sectioned format or the RSS format.
//
// Single-threaded: touched only from the event loop.

#include "core/DateTime.h"
#include "core/Env.h"
#include "core/Result.h"

#include <QString>

namespace nephelon {

class TextFileReader;

class Reading {
 public:
  explicit Reading(const Env& env) : env_(&env) {}

  [[nodiscard]] DateTime ReadDate() const { return readDate_; }
  void setReadDate(DateTime value) { readDate_ = value; }

  // Reads fileName (RSS format when rss is set) into this reading. True when
  // the file yielded a reading (see the .cpp); false for an empty name, a file
  // with nothing to read, or after an error, which is reported once as
  // "Current Data Read Error: ". Values stored before an error remain.
  //
  // A file that cannot be a whole station file is an error, not a reading
  // of zeros: a sectioned file with none of the sections, or whose last line
  // has no line end (it is being rewritten); an RSS file that gave a time
  // but never a date.
  [[nodiscard]] bool Refresh(const QString& fileName, bool rss);

  // The coded states take the code text as the file gives it. The code is
  // that text's leading number as a 16-bit integer (an overflow fails and
  // changes nothing); the display text is picked by comparing the whole code
  // text, and is left as it was for a code the table does not know.
  [[nodiscard]] Status setStability(const QString& codeText);
  [[nodiscard]] const QString& Stability() const { return stability_; }
  [[nodiscard]] qint16 StabilityData() const { return stabilityData_; }
  [[nodiscard]] Status setTrend(const QString& codeText);
  [[nodiscard]] const QString& Trend() const { return trend_; }
  [[nodiscard]] qint16 TrendData() const { return trendData_; }
  [[nodiscard]] Status setStormWarning(const QString& codeText);
  [[nodiscard]] const QString& StormWarning() const { return stormWarning_; }
  [[nodiscard]] qint16 StormWarningData() const { return stormWarningData_; }

  [[nodiscard]] double RainTotal() const { return rainTotal_; }
  void setRainTotal(double v) { rainTotal_ = v; }
  [[nodiscard]] double Rain24hr() const { return rain24hr_; }
  void setRain24hr(double v) { rain24hr_ = v; }
  [[nodiscard]] double Rain1hr() const { return rain1hr_; }
  void setRain1hr(double v) { rain1hr_ = v; }
  [[nodiscard]] double WindChill() const { return windChill_; }
  void setWindChill(double v) { windChill_ = v; }
  [[nodiscard]] double Dewpoint() const { return dewpoint_; }
  void setDewpoint(double v) { dewpoint_ = v; }

  // Stores the text with every double-quote character removed.
  void setWindDirection(const QString& text);
  [[nodiscard]] const QString& WindDirection() const { return windDirection_; }

  [[nodiscard]] double WindSpeed() const { return windSpeed_; }
  void setWindSpeed(double v) { windSpeed_ = v; }
  [[nodiscard]] double HumidityIn() const { return humidityIn_; }
  void setHumidityIn(double v) { humidityIn_ = v; }
  [[nodiscard]] double HumidityOut() const { return humidityOut_; }
  void setHumidityOut(double v) { humidityOut_ = v; }
  [[nodiscard]] double TemperatureIn() const { return temperatureIn_; }
  void setTemperatureIn(double v) { temperatureIn_ = v; }
  [[nodiscard]] double TemperatureOut() const { return temperatureOut_; }
  void setTemperatureOut(double v) { temperatureOut_ = v; }
  [[nodiscard]] double Barometer() const { return barometer_; }
  void setBarometer(double v) { barometer_ = v; }

 private:
  // matched is set when the line is a header of the table.
  [[nodiscard]] Status readSectionedLine(TextFileReader& file, const QString& line, bool& matched);
  [[nodiscard]] Status readRssLine(const QString& line, bool& gotTime);
  // The next line; in the sectioned format a line without its line end is
  // an error.
  [[nodiscard]] static Result<QString> readWholeLine(TextFileReader& file, bool rss);
  // Reads n further lines and returns the last; past the end is an error.
  [[nodiscard]] static Result<QString> ReadLines(TextFileReader& file, int n);

  const Env* env_;
  DateTime readDate_;
  double barometer_ = 0;
  double temperatureOut_ = 0;
  double temperatureIn_ = 0;
  double humidityOut_ = 0;
  double humidityIn_ = 0;
  double windSpeed_ = 0;
  QString windDirection_;
  double dewpoint_ = 0;
  double windChill_ = 0;
  double rain1hr_ = 0;
  double rain24hr_ = 0;
  double rainTotal_ = 0;
  QString stability_;
  qint16 stabilityData_ = 0;
  QString trend_;
  qint16 trendData_ = 0;
  QString stormWarning_;
  qint16 stormWarningData_ = 0;
};

}  // namespace nephelon

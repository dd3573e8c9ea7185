#include "WeatherModel.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace nephelon::sim {

namespace {

// Rain is summed from this moment (2024-01-01 00:00 UTC); any fixed point
// would do, a recent one keeps the counter within its four-digit field.
constexpr qint64 kReference = 1704067200;
constexpr qint64 kDay = 86400;
constexpr qint64 kHour = 3600;
constexpr double kUnitsPerMm = 100.0;

// One noise stream per quantity, so changing one never shifts another.
enum Channel : quint64 {
  kPressureSlow = 1,
  kPressureDay,
  kPressureMinute,
  kAmplitude,
  kTempSlow,
  kTempHours,
  kTempMinute,
  kHumiditySlow,
  kHumidityMinute,
  kIndoorTemp,
  kIndoorTempMinute,
  kIndoorHumidity,
  kIndoorHumidityMinute,
  kWindBase,
  kWindGust,
  kWindGustFast,
  kDirectionSlow,
  kDirectionHours,
  kDirectionMinute,
  kDirectionOffset,
  kRainChance,
  kRainAmount,
  kRainLength,
  kRainStart,
  kRainBase,
};

quint64 mix(quint64 x) {
  // splitmix64's finaliser: cheap and well spread.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

quint64 hash(quint64 seed, quint64 channel, qint64 index) {
  return mix(mix(mix(seed) ^ channel) ^ static_cast<quint64>(index));
}

// Uniform in [0, 1).
double unit(quint64 seed, quint64 channel, qint64 index) {
  return static_cast<double>(hash(seed, channel, index) >> 11) * 0x1.0p-53;
}

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// -1 at the coolest hour before dawn, +1 in mid-afternoon, a half cosine
// each way so the morning rise is quicker than the evening fall.
double dailyShape(double hour) {
  constexpr double coolest = 5.5;
  constexpr double warmest = 15.0;
  constexpr double rise = warmest - coolest;
  if (hour >= coolest && hour <= warmest) return -std::cos(std::numbers::pi * (hour - coolest) / rise);
  const double sinceWarmest = hour > warmest ? hour - warmest : hour + 24.0 - warmest;
  return std::cos(std::numbers::pi * sinceWarmest / (24.0 - rise));
}

// Magnus formula (Sonntag's constants over water).
double dewPoint(double temperature, double humidity) {
  constexpr double b = 17.62;
  constexpr double c = 243.12;
  const double gamma = std::log(humidity / 100.0) + b * temperature / (c + temperature);
  return c * gamma / (b - gamma);
}

// The North American index; it is only defined for cold and moving air.
double windChill(double temperature, double knots) {
  const double kmh = knots * 1.852;
  if (temperature > 10.0 || kmh <= 4.8) return temperature;
  const double v = std::pow(kmh, 0.16);
  return std::min(temperature, 13.12 + 0.6215 * temperature - 11.37 * v + 0.3965 * temperature * v);
}

}  // namespace

QString StationSample::windDirection() const {
  static constexpr std::array<const char*, 16> kPoints = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                                          "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
  return QString::fromLatin1(kPoints[static_cast<size_t>(((windPoint % 16) + 16) % 16)]);
}

WeatherModel::WeatherModel(quint64 seed)
    : seed_(seed),
      rainBase_(static_cast<qint64>(std::round((50.0 + 150.0 * unit(seed, kRainBase, 0)) * kUnitsPerMm))),
      directionOffset_(360.0 * unit(seed, kDirectionOffset, 0)) {}

// Smooth value noise in [-1, 1]: random values at knots `period` seconds
// apart, eased between them.
double WeatherModel::noise(int channel, double t, double period) const {
  const double x = t / period;
  const double knot = std::floor(x);
  const double f = x - knot;
  const auto k = static_cast<qint64>(knot);
  const double a = 2.0 * unit(seed_, static_cast<quint64>(channel), k) - 1.0;
  const double b = 2.0 * unit(seed_, static_cast<quint64>(channel), k + 1) - 1.0;
  const double s = f * f * (3.0 - 2.0 * f);
  return a + (b - a) * s;
}

double WeatherModel::pressureAt(qint64 epochSeconds) const {
  const auto t = static_cast<double>(epochSeconds);
  return 1013.0 + 11.0 * noise(kPressureSlow, t, 30.0 * kHour) + 5.0 * noise(kPressureDay, t, 7.0 * kHour) +
         0.15 * noise(kPressureMinute, t, 20.0 * 60);
}

// At most one shower in each hour of UTC, likelier while the pressure is
// low; its rain falls evenly over 10 to 30 minutes.
qint64 WeatherModel::rainInHourUpTo(qint64 hour, qint64 secondsIntoHour) const {
  const double pressure = pressureAt(hour * kHour + kHour / 2);
  const double chance = 0.02 + 0.10 * std::clamp((1012.0 - pressure) / 14.0, 0.0, 1.0);
  if (unit(seed_, kRainChance, hour) >= chance) return 0;
  const double amount = std::min(8.0, 0.2 - std::log(1.0 - unit(seed_, kRainAmount, hour)));
  const double length = 600.0 + 1200.0 * unit(seed_, kRainLength, hour);
  const double start = (static_cast<double>(kHour) - length) * unit(seed_, kRainStart, hour);
  const double fallen = std::clamp((static_cast<double>(secondsIntoHour) - start) / length, 0.0, 1.0);
  return static_cast<qint64>(std::floor(std::round(amount * kUnitsPerMm) * fallen));
}

qint64 WeatherModel::rainOfDay(qint64 day) const {
  const qint64 firstHour = (kReference + day * kDay) / kHour;
  qint64 sum = 0;
  for (qint64 h = firstHour; h < firstHour + 24; ++h) sum += rainInHourUpTo(h, kHour);
  return sum;
}

// Rain from the reference to the start of `day` (negative before it).
qint64 WeatherModel::rainBeforeDay(qint64 day) const {
  if (day >= 0) {
    while (static_cast<qint64>(forward_.size()) <= day) {
      const auto next = static_cast<qint64>(forward_.size()) - 1;
      forward_.push_back(forward_.back() + rainOfDay(next));
    }
    return forward_[static_cast<size_t>(day)];
  }
  while (static_cast<qint64>(backward_.size()) <= -day) {
    const auto next = -static_cast<qint64>(backward_.size());
    backward_.push_back(backward_.back() + rainOfDay(next));
  }
  return -backward_[static_cast<size_t>(-day)];
}

qint64 WeatherModel::rainUnitsAt(qint64 epochSeconds) const {
  const qint64 day = floorDiv(epochSeconds - kReference, kDay);
  qint64 sum = rainBeforeDay(day);
  const qint64 hour = floorDiv(epochSeconds, kHour);
  for (qint64 h = (kReference + day * kDay) / kHour; h < hour; ++h) sum += rainInHourUpTo(h, kHour);
  sum += rainInHourUpTo(hour, epochSeconds - hour * kHour);
  // A counter cannot go below zero; far before the reference it rests there.
  return std::max<qint64>(0, rainBase_ + sum);
}

double WeatherModel::rainTotalAt(qint64 epochSeconds) const {
  return static_cast<double>(rainUnitsAt(epochSeconds)) / kUnitsPerMm;
}

StationSample WeatherModel::sampleAt(qint64 epochSeconds) const {
  const auto t = static_cast<double>(epochSeconds);
  const QDateTime local = QDateTime::fromSecsSinceEpoch(epochSeconds);
  const double hour = local.time().msecsSinceStartOfDay() / 3.6e6;
  const double shape = dailyShape(hour);

  StationSample s;
  s.epochSeconds = epochSeconds;

  s.pressure = pressureAt(epochSeconds);
  const double change = s.pressure - pressureAt(epochSeconds - 3 * kHour);
  s.tendency = change > kTendencyStep ? 1 : change < -kTendencyStep ? 2 : 0;
  s.stormAlarm = change <= -kStormFall ? 1 : 0;
  s.picture = s.pressure < 1006.0 ? 0 : s.pressure > 1020.0 ? 2 : 1;

  const qint64 rain = rainUnitsAt(epochSeconds);
  s.rainTotal = static_cast<double>(rain) / kUnitsPerMm;
  s.rain1h = static_cast<double>(rain - rainUnitsAt(epochSeconds - kHour)) / kUnitsPerMm;
  s.rain24h = static_cast<double>(rain - rainUnitsAt(epochSeconds - kDay)) / kUnitsPerMm;
  const double wet = std::clamp(s.rain1h, 0.0, 1.0);

  // Northern seasons: coldest in mid-January, warmest in mid-July.
  const double season = 11.0 + 8.0 * std::cos(2.0 * std::numbers::pi * (local.date().dayOfYear() - 200) / 365.25);
  const double amplitude = 4.5 + 2.0 * noise(kAmplitude, t, 48.0 * kHour);
  const double drift = 3.0 * noise(kTempSlow, t, 20.0 * kHour) + 1.0 * noise(kTempHours, t, 3.0 * kHour);
  s.temperatureOut = season + amplitude * shape + drift + 0.15 * noise(kTempMinute, t, 240.0) - 1.5 * wet;

  // Air holding about the same water is drier when warmer.
  s.humidityOut =
      std::clamp(74.0 - 4.0 * amplitude * shape - 2.0 * drift + 8.0 * noise(kHumiditySlow, t, 10.0 * kHour) +
                     1.0 * noise(kHumidityMinute, t, 300.0) + 18.0 * wet,
                 15.0, 100.0);
  s.dewpoint = dewPoint(s.temperatureOut, s.humidityOut);

  s.temperatureIn =
      21.0 + 0.6 * noise(kIndoorTemp, t, 16.0 * kHour) + 0.3 * shape + 0.05 * noise(kIndoorTempMinute, t, 180.0);
  s.humidityIn = std::clamp(
      45.0 + 5.0 * noise(kIndoorHumidity, t, 30.0 * kHour) + 0.5 * noise(kIndoorHumidityMinute, t, 420.0), 15.0, 100.0);

  // Livelier by day and ahead of a falling barometer; gusts on top.
  double wind = (7.0 + 6.0 * noise(kWindBase, t, 14.0 * kHour)) * (1.0 + 0.25 * shape);
  wind += 10.0 * std::clamp(-change / 6.0, 0.0, 1.0);
  wind *= 1.0 + 0.35 * noise(kWindGust, t, 90.0) + 0.15 * noise(kWindGustFast, t, 25.0);
  s.windSpeedKnots = std::max(0.0, wind);
  s.windChill = windChill(s.temperatureOut, s.windSpeedKnots);

  const double degrees = directionOffset_ + 220.0 * noise(kDirectionSlow, t, 30.0 * kHour) +
                         60.0 * noise(kDirectionHours, t, 3.0 * kHour) + 12.0 * noise(kDirectionMinute, t, 120.0);
  const double bearing = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
  s.windPoint = static_cast<int>(std::lround(bearing / 22.5)) % 16;
  return s;
}

}  // namespace nephelon::sim

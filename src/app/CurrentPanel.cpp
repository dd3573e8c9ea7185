/*
 * Turns one Reading into the texts and picture keys that the window draws. showCurrent rewrites
 * the whole model in one pass, reusing several value texts in the status panels, and then emits
 * changed(), so a listener sees a complete state. Units chosen beforehand take effect only with
 * the next reading shown.
 */
#include "app/CurrentPanel.h"

#include "app/PictureKeys.h"
#include "core/DateFormat.h"
#include "core/Numbers.h"

namespace nephelon {

// The entries must stand in the order of the Panel enum, which indexes them. Until the first
// reading the panels show these bare labels.
CurrentPanel::CurrentPanel(QObject* parent)
    : QObject(parent),
      panels_{{{QStringLiteral("barometer"), QStringLiteral("Barometer:"), {}},
               {QStringLiteral("tempout"), QStringLiteral("Temp Out:"), {}},
               {QStringLiteral("tempin"), QStringLiteral("Temp In:"), {}},
               {QStringLiteral("humidout"), QStringLiteral("Humidity Out:"), {}},
               {QStringLiteral("wind"), QStringLiteral("Wind:"), {}},
               {QStringLiteral("rain"), QStringLiteral("Rain:"), {}},
               {QStringLiteral("time"), QStringLiteral("Time:"), {}}}} {}

QString CurrentPanel::temperatureUnit() const {
  return units_.isStored(Quantity::Temperature) ? QStringLiteral("C") : QString();
}

void CurrentPanel::showCurrent(const Reading& w) {
  const auto n = [](double v) { return generalNumber(v); };
  // A value in its quantity's chosen unit, the unit after it when converted.
  const auto shown = [this](Quantity q, double v) { return units_.text(q, v); };
  values_[0] = shown(Quantity::Pressure, w.barometer);
  panels_[Barometer].text = QStringLiteral("Bar: ") + values_[0];
  // The panel names the stored unit while the value text does not: 12.5 is "12.5" in values_ and
  // "12.5 C" here. A converted value already brings its unit.
  const auto temperature = [&](double v) {
    return units_.isStored(Quantity::Temperature) ? n(v) + QStringLiteral(" C") : units_.text(Quantity::Temperature, v);
  };
  values_[1] = shown(Quantity::Temperature, w.temperatureOut);
  panels_[TempOut].text = QStringLiteral("Temp Out: ") + temperature(w.temperatureOut);
  values_[2] = n(w.humidityOut);
  panels_[HumidOut].text = QStringLiteral("Humidity Out: ") + n(w.humidityOut) + QStringLiteral("%");
  values_[3] = shown(Quantity::Temperature, w.temperatureIn);
  panels_[TempIn].text = QStringLiteral("Temp In: ") + temperature(w.temperatureIn);
  values_[4] = n(w.humidityIn);
  // In the stored unit the value text has one decimal and the panel the general form: 7 gives
  // "7.0" here and "7knots" there.
  values_[5] = units_.isStored(Quantity::WindSpeed) ? formatFixed(w.windSpeed, 1)
                                                    : units_.text(Quantity::WindSpeed, w.windSpeed);
  values_[6] = w.windDirection;
  values_[8] = shown(Quantity::Rain, w.rain1hr);
  values_[9] = shown(Quantity::Rain, w.rain24hr);
  panels_[Wind].text = QStringLiteral("Wind: ") + w.windDirection + QStringLiteral(" @ ") +
                       (units_.isStored(Quantity::WindSpeed) ? n(w.windSpeed) + QStringLiteral("knots ")
                                                             : units_.text(Quantity::WindSpeed, w.windSpeed) + u' ');
  // Takes over values_[8] and values_[9], so both must be set before this. The total appears only
  // in the panel.
  panels_[Rain].text = QStringLiteral("Rain Last 1hr: ") + values_[8] + QStringLiteral("  24hrs: ") + values_[9] +
                       QStringLiteral("  Total: ") + shown(Quantity::Rain, w.rainTotal);
  values_[7] = formatDateTime(w.readDate, u"HH:nn dd-mmm-yyyy");
  panels_[Time].text = QStringLiteral("Read @: ") + values_[7];

  tendencyPicture_ = tendencyPictureKey(w);
  // Under a storm warning the weather picture keeps what it showed.
  const bool storm = hasStormWarning(w);
  // Only the panel turns to the storm picture; weatherPicture_ stays as it was, and the two agree
  // again at the first reading without a warning.
  if (storm) {
    panels_[Rain].picture = QString::fromLatin1(kStormPictureKey);
  } else {
    weatherPicture_ = stabilityPictureKey(w);
  }

  panels_[Barometer].picture = tendencyPicture_;
  if (!storm) panels_[Rain].picture = weatherPicture_;
  // Comes last, so that slots never read a half-written model.
  emit changed();
}

}  // namespace nephelon

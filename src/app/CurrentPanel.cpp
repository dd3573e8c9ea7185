#include "app/CurrentPanel.h"

#include "core/DateFormat.h"
#include "core/Numbers.h"

namespace nephelon {

CurrentPanel::CurrentPanel(QObject* parent)
    : QObject(parent),
      panels_{{{QStringLiteral("barometer"), QStringLiteral("Barometer:"), {}},
               {QStringLiteral("tempout"), QStringLiteral("Temp Out:"), {}},
               {QStringLiteral("tempin"), QStringLiteral("Temp In:"), {}},
               {QStringLiteral("humidout"), QStringLiteral("Humidity Out:"), {}},
               {QStringLiteral("wind"), QStringLiteral("Wind:"), {}},
               {QStringLiteral("rain"), QStringLiteral("Rain:"), {}},
               {QStringLiteral("time"), QStringLiteral("Time:"), {}}}} {}

void CurrentPanel::showCurrent(const Reading& w) {
  const auto n = [](double v) { return generalNumber(v); };
  values_[0] = n(w.barometer);
  panels_[Barometer].text = QStringLiteral("Bar: ") + n(w.barometer);
  values_[1] = n(w.temperatureOut);
  panels_[TempOut].text = QStringLiteral("Temp Out: ") + n(w.temperatureOut) + QStringLiteral(" C");
  values_[2] = n(w.humidityOut);
  panels_[HumidOut].text = QStringLiteral("Humidity Out: ") + n(w.humidityOut) + QStringLiteral("%");
  values_[3] = n(w.temperatureIn);
  panels_[TempIn].text = QStringLiteral("Temp In: ") + n(w.temperatureIn) + QStringLiteral(" C");
  values_[4] = n(w.humidityIn);
  values_[5] = formatFixed(w.windSpeed, 1);
  values_[6] = w.windDirection;
  values_[8] = n(w.rain1hr);
  values_[9] = n(w.rain24hr);
  panels_[Wind].text =
      QStringLiteral("Wind: ") + w.windDirection + QStringLiteral(" @ ") + n(w.windSpeed) + QStringLiteral("knots ");
  panels_[Rain].text = QStringLiteral("Rain Last 1hr: ") + n(w.rain1hr) + QStringLiteral("  24hrs: ") + n(w.rain24hr) +
                       QStringLiteral("  Total: ") + n(w.rainTotal);
  values_[7] = formatDateTime(w.readDate, u"HH:nn dd-mmm-yyyy");
  panels_[Time].text = QStringLiteral("Read @: ") + values_[7];

  if (w.trend.text == QLatin1String("Rising")) {
    tendencyPicture_ = QStringLiteral("up");
  } else if (w.trend.text == QLatin1String("Falling")) {
    tendencyPicture_ = QStringLiteral("down");
  } else {
    tendencyPicture_.clear();
  }

  const bool storm = w.stormWarning.text == QLatin1String("Storm Warning");
  if (storm) {
    panels_[Rain].picture = QStringLiteral("storm");
  } else if (w.stability.text == QLatin1String("Unstable")) {
    weatherPicture_ = QStringLiteral("rain");
  } else if (w.stability.text == QLatin1String("Fluctuating")) {
    weatherPicture_ = QStringLiteral("cloud");
  } else if (w.stability.text == QLatin1String("Stable")) {
    weatherPicture_ = QStringLiteral("sun");
  } else {
    weatherPicture_.clear();
  }

  panels_[Barometer].picture = tendencyPicture_;
  if (!storm) panels_[Rain].picture = weatherPicture_;
  emit changed();
}

}  // namespace nephelon

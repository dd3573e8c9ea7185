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
  lblCur_[0] = n(w.Barometer());
  panels_[Barometer].text = QStringLiteral("Bar: ") + n(w.Barometer());
  lblCur_[1] = n(w.TemperatureOut());
  panels_[TempOut].text = QStringLiteral("Temp Out: ") + n(w.TemperatureOut()) + QStringLiteral(" C");
  lblCur_[2] = n(w.HumidityOut());
  panels_[HumidOut].text = QStringLiteral("Humidity Out: ") + n(w.HumidityOut()) + QStringLiteral("%");
  lblCur_[3] = n(w.TemperatureIn());
  panels_[TempIn].text = QStringLiteral("Temp In: ") + n(w.TemperatureIn()) + QStringLiteral(" C");
  lblCur_[4] = n(w.HumidityIn());
  lblCur_[5] = formatFixed(w.WindSpeed(), 1);
  lblCur_[6] = w.WindDirection();
  lblCur_[8] = n(w.Rain1hr());
  lblCur_[9] = n(w.Rain24hr());
  panels_[Wind].text = QStringLiteral("Wind: ") + w.WindDirection() + QStringLiteral(" @ ") + n(w.WindSpeed()) +
                       QStringLiteral("knots ");
  panels_[Rain].text = QStringLiteral("Rain Last 1hr: ") + n(w.Rain1hr()) + QStringLiteral("  24hrs: ") +
                       n(w.Rain24hr()) + QStringLiteral("  Total: ") + n(w.RainTotal());
  lblCur_[7] = formatDateTime(w.ReadDate(), u"HH:nn dd-mmm-yyyy");
  panels_[Time].text = QStringLiteral("Read @: ") + lblCur_[7];

  if (w.Trend() == QLatin1String("Rising")) {
    img_[0] = QStringLiteral("up");
  } else if (w.Trend() == QLatin1String("Falling")) {
    img_[0] = QStringLiteral("down");
  } else {
    img_[0].clear();
  }

  const bool storm = w.StormWarning() == QLatin1String("Storm Warning");
  if (storm) {
    panels_[Rain].picture = QStringLiteral("storm");
  } else if (w.Stability() == QLatin1String("Unstable")) {
    img_[1] = QStringLiteral("rain");
  } else if (w.Stability() == QLatin1String("Fluctuating")) {
    img_[1] = QStringLiteral("cloud");
  } else if (w.Stability() == QLatin1String("Stable")) {
    img_[1] = QStringLiteral("sun");
  } else {
    img_[1].clear();
  }

  panels_[Barometer].picture = img_[0];
  if (!storm) panels_[Rain].picture = img_[1];
  emit changed();
}

}  // namespace nephelon

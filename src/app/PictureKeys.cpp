/*
 * Turns a reading's station texts into picture keys by exact comparison; a text outside the known
 * ones, an empty one included, falls through to the empty key.
 */
#include "app/PictureKeys.h"

namespace nephelon {

QString tendencyPictureKey(const Reading& reading) {
  if (reading.trend.text == QLatin1String("Rising")) return QStringLiteral("up");
  if (reading.trend.text == QLatin1String("Falling")) return QStringLiteral("down");
  return {};
}

QString stabilityPictureKey(const Reading& reading) {
  if (reading.stability.text == QLatin1String("Unstable")) return QStringLiteral("rain");
  if (reading.stability.text == QLatin1String("Fluctuating")) return QStringLiteral("cloud");
  if (reading.stability.text == QLatin1String("Stable")) return QStringLiteral("sun");
  return {};
}

// A plain yes or no rather than a key.
bool hasStormWarning(const Reading& reading) { return reading.stormWarning.text == QLatin1String("Storm Warning"); }

}  // namespace nephelon

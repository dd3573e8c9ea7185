#pragma once
// A number as it goes into a fixed-width field of a current-data file: as
// many of `decimals` decimals as fit in `width` characters, so the reader,
// which cuts the field at that width, gets back the value written and not a
// truncated one. A value too large even as a whole number is written as the
// largest that fits (rounding and this cap both keep a counter from ever
// reading smaller than before).

#include "core/Numbers.h"

#include <QString>

namespace nephelon::sim {

[[nodiscard]] inline QString fieldText(double value, int decimals, int width) {
  for (int d = decimals; d >= 0; --d) {
    QString text = formatFixed(value, d);
    if (text.size() <= width) return text;
  }
  return value < 0 ? QStringLiteral("-") + QString(width - 1, u'9') : QString(width, u'9');
}

}  // namespace nephelon::sim

/*
 * Finds the text by a linear search of sixteen points listed clockwise; the index plus one is the
 * number, so "NE" gives 3.
 */
#include "graph/CompassPoints.h"

#include <array>

namespace nephelon {

int compassToNumber(QStringView text) {
  static const std::array<QStringView, 16> points{u"N", u"NNE", u"NE", u"ENE", u"E", u"ESE", u"SE", u"SSE",
                                                  u"S", u"SSW", u"SW", u"WSW", u"W", u"WNW", u"NW", u"NNW"};
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (text == points[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace nephelon

#pragma once
// Compass text to a number the graph can plot: "N" 1 clockwise to "NNW" 16;
// the empty text, "-", "---" and anything else 0. Exact and case-sensitive,
// as the station writes the points.

#include <QStringView>

namespace nephelon {

[[nodiscard]] int compassToNumber(QStringView text);

}  // namespace nephelon

/*
 * Undoes the sRGB gamma of each channel, weighs the three into one luminance and compares
 * luminances as a ratio; alpha plays no part.
 */
#include "render/TextContrast.h"

#include <algorithm>
#include <cmath>

namespace nephelon {

namespace {

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  // Adding 0.05 keeps the divisor above zero for black.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextColour(const QColor& background) {
  const QColor black(Qt::black);
  const QColor white(Qt::white);
  // Pure red, luminance 0.2126, gives about 5.25 against black and 4.0 against white: black, as on
  // a tie.
  return contrastRatio(background, black) >= contrastRatio(background, white) ? black : white;
}

}  // namespace nephelon

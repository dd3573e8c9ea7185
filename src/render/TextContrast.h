#pragma once
// Text colours that can be read on a coloured box: the contrast ratio of two
// colours by the WCAG relative-luminance formula, and black or white,
// whichever contrasts more with a background. Pure functions.

#include <QColor>

namespace nephelon {

// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter one's luminance: 1 to 21.
[[nodiscard]] double contrastRatio(const QColor& a, const QColor& b);

// Black or white, whichever contrasts more with background (at least 4.5:1
// for every background).
[[nodiscard]] QColor readableTextColour(const QColor& background);

}  // namespace nephelon

#pragma once
// The sixteen-colour palette the graph's marker lines and the trace editor's
// default colours come from, as colour numbers (red + 256 green + 65536 blue).

#include "core/Result.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace nephelon {

// Entry n, 0..15; any other n is "Invalid procedure call or argument".
[[nodiscard]] Result<qint32> paletteColour(int n);

// The colour proposed for trace number n (1..15); nothing for other n, where
// the editor keeps the colour it showed last.
[[nodiscard]] std::optional<qint32> defaultTraceColour(int n);

// A colour number from its parts, and back.
[[nodiscard]] constexpr qint32 colourNumber(int red, int green, int blue) { return red + 256 * green + 65536 * blue; }

// A colour number as the web writes colours, "#rrggbb" in lower case.
[[nodiscard]] QString colourText(qint32 colour);

}  // namespace nephelon

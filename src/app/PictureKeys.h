#pragma once
// The image keys of a reading's pictures, as the Current Weather tab and the
// web page choose them from the station's texts (exact, case-sensitive): the
// tendency "up" (Rising) or "down" (Falling), the weather "rain" (Unstable),
// "cloud" (Fluctuating) or "sun" (Stable), and "storm" while the storm
// warning is on. The empty key is no picture. Pure; safe from any thread.

#include "core/Reading.h"

#include <QString>

namespace nephelon {

[[nodiscard]] QString tendencyPictureKey(const Reading& reading);
[[nodiscard]] QString stabilityPictureKey(const Reading& reading);
[[nodiscard]] bool hasStormWarning(const Reading& reading);
inline constexpr const char* kStormPictureKey = "storm";

}  // namespace nephelon

#pragma once
// The desktop's colour scheme as the freedesktop appearance portal gives it
// (org.freedesktop.appearance color-scheme on the session bus): 0 no
// preference, 1 prefers dark, 2 prefers light. Nothing when there is no
// bus, no portal, no such setting, or no answer within the timeout, so a
// desktop without one costs at most that long.

#include <QtGlobal>
#include <chrono>
#include <optional>

namespace nephelon {

[[nodiscard]] std::optional<quint32> askColourSchemePortal(std::chrono::milliseconds timeout);

}  // namespace nephelon

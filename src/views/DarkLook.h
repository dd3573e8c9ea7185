#pragma once
// The window run's dark look: Qt's Fusion style, which draws with the
// palette it is given, and a dark palette for every window and dialog. The
// platform's own look is left alone unless the dark one is chosen; there is
// no way back to it within a run.

#include "prefs/Settings.h"

#include <QPalette>
#include <chrono>

namespace nephelon {

[[nodiscard]] QPalette darkPalette();

// Gives the application the Fusion style and darkPalette(); needs the
// QApplication.
void useDarkLook();

// Uses the dark look when the setting or the desktop asks for it
// (app/DesktopAppearance.h; the portal is given portalTimeout to answer,
// and asked only for auto). True when the look is dark.
[[nodiscard]] bool useDesktopLook(Appearance setting, std::chrono::milliseconds portalTimeout);

}  // namespace nephelon

#pragma once
// `nephelon` without a command: the main window over the settings file,
// until the window is closed. The hidden `--screenshots DIR` opens the same
// window, saves a PNG of each tab into DIR and exits (scripts/screenshots).

#include <QString>

namespace nephelon {

[[nodiscard]] int runWindow(const QString& configPath, const QString& screenshotDir = {});

}  // namespace nephelon

#pragma once
// `nephelon` without a command: the main window over the settings file,
// until the window is closed. The hidden `--screenshots DIR` opens the same
// window, saves a PNG of each tab (and of the first in the dark look) into
// DIR and exits (scripts/screenshots).
// The other hidden options are for the window's benchmarks (bench/window):
// the clock and the cycle faster, a stop after some simulated days, the
// resident memory at every simulated midnight, and a stop at the first
// paint of the graph with the time it took from the process's start.

#include <QString>

namespace nephelon {

struct WindowOptions {
  QString screenshotDir;
  double timeFactor = 1.0;
  double stopAfterDays = 0;
  bool memoryReport = false;
  bool quitAfterFirstPaint = false;

  // A benchmark run: nobody is there to answer a box.
  [[nodiscard]] bool measured() const {
    return timeFactor > 1.0 || stopAfterDays > 0 || memoryReport || quitAfterFirstPaint;
  }
};

[[nodiscard]] int runWindow(const QString& configPath, const WindowOptions& options = {});

}  // namespace nephelon

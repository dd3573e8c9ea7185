#pragma once
// Running without a window: `--headless` keeps the refresh cycle going until
// SIGINT or SIGTERM; `--once` logs every source now and exits. Both are
// unattended: errors go to the error log (and mail, as configured) and to
// standard error; messages go to standard output.

#include <QString>

namespace nephelon {

class Main;
class RunContext;

struct HeadlessOptions {
  // Hidden, for the memory benchmark: simulated seconds per real second,
  // stop after this many simulated days, and print the resident memory at
  // every simulated midnight.
  double timeFactor = 1.0;
  double stopAfterDays = 0;
  bool memoryReport = false;
};

// runHeadless needs the network library (cli/Network.h): it is built into
// the programs that have it, in HeadlessService.cpp.
[[nodiscard]] int runHeadless(RunContext& context, const HeadlessOptions& options);
[[nodiscard]] int runOnce(RunContext& context);

// A line on standard output, flushed at once: what both runs say.
void sayRunLine(const QString& text);
// The settings file, the primary database and the sources loaded.
void sayWhatWasLoaded(RunContext& context, const Main& main);

}  // namespace nephelon

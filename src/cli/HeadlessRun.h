#pragma once
// Running without a window: `--headless` keeps the refresh cycle going until
// SIGINT or SIGTERM; `--once` logs every source now and exits. Both are
// unattended: errors go to the error log (and mail, as configured) and to
// standard error; messages go to standard output.

#include <QString>

namespace nephelon {

class RunContext;

struct HeadlessOptions {
  // Hidden, for the memory benchmark: simulated seconds per real second,
  // stop after this many simulated days, and print the resident memory at
  // every simulated midnight.
  double timeFactor = 1.0;
  double stopAfterDays = 0;
  bool memoryReport = false;
};

[[nodiscard]] int runHeadless(RunContext& context, const HeadlessOptions& options);
[[nodiscard]] int runOnce(RunContext& context);

}  // namespace nephelon

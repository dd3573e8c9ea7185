#pragma once
// The memory benchmark's watch over a run whose clock goes faster than the
// wall's: at each simulated midnight passed it says "day N rss K kB" (the
// process's resident memory), and after stopAfterDays simulated days (0:
// never) it asks the run to stop. It does nothing when neither is asked for.

#include "core/Clock.h"

#include <QString>
#include <QTimer>
#include <functional>

namespace nephelon {

class SimulatedDayWatch {
 public:
  SimulatedDayWatch(const Clock& clock, bool memoryReport, double stopAfterDays,
                    std::function<void(const QString&)> say, std::function<void()> stop);

 private:
  void check();

  const Clock& clock_;
  bool memoryReport_;
  double stopAfterDays_;
  std::function<void(const QString&)> say_;
  std::function<void()> stop_;
  qint64 startedMs_;
  int lastDay_ = 0;
  QTimer timer_;
};

// VmRSS of this process in kB, -1 when it cannot be read.
[[nodiscard]] qint64 residentKilobytes();
// VmHWM, the most it was resident at any time, likewise.
[[nodiscard]] qint64 peakResidentKilobytes();

}  // namespace nephelon

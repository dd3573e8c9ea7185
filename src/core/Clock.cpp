/*
 * Supplies absolute milliseconds from the machine's clock, as they are or scaled, and moves the
 * manual clock.
 */
#include "core/Clock.h"

#include <cmath>

namespace nephelon {

qint64 SystemClock::epochMs() const { return QDateTime::currentMSecsSinceEpoch(); }

AcceleratedClock::AcceleratedClock(double factor) : factor_(factor), startMs_(QDateTime::currentMSecsSinceEpoch()) {}

qint64 AcceleratedClock::epochMs() const {
  const qint64 elapsedMs = QDateTime::currentMSecsSinceEpoch() - startMs_;
  // Scaled afresh from the start, so rounding never accumulates: factor 60 turns 1500 ms into
  // 90000.
  return startMs_ + std::llround(static_cast<double>(elapsedMs) * factor_);
}

void ManualClock::advanceSeconds(double seconds) { ms_ += std::llround(seconds * 1000.0); }

}  // namespace nephelon

#include "core/Clock.h"

namespace nephelon {

DateTime SystemClock::now() const { return DateTime::fromQDateTime(QDateTime::currentDateTime()); }

AcceleratedClock::AcceleratedClock(double factor)
    : factor_(factor), start_(SystemClock().now()), startMs_(QDateTime::currentMSecsSinceEpoch()) {}

DateTime AcceleratedClock::now() const {
  const qint64 elapsedMs = QDateTime::currentMSecsSinceEpoch() - startMs_;
  return start_.addSeconds(static_cast<double>(elapsedMs) * factor_ / 1000.0);
}

}  // namespace nephelon

#pragma once
// The one place the logic learns what time it is. The refresh cycle, the
// readers and the importers ask it, so tests can run days in milliseconds.

#include "core/DateTime.h"

namespace nephelon {

class Clock {
 public:
  virtual ~Clock() = default;
  // Current local date and time.
  [[nodiscard]] virtual DateTime now() const = 0;
};

// The machine's clock.
class SystemClock final : public Clock {
 public:
  [[nodiscard]] DateTime now() const override;
};

// The machine's clock run faster from the moment it is made: factor
// simulated seconds pass per real second. Lets a long run be watched in
// minutes (the memory benchmark); a factor of 1 is the machine's clock.
class AcceleratedClock final : public Clock {
 public:
  explicit AcceleratedClock(double factor);
  [[nodiscard]] DateTime now() const override;

 private:
  double factor_;
  DateTime start_;
  qint64 startMs_;
};

// A clock that stands still until it is set or advanced.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(DateTime start) : now_(start) {}
  [[nodiscard]] DateTime now() const override { return now_; }
  void set(DateTime t) { now_ = t; }
  void advanceSeconds(double seconds) { now_ = now_.addSeconds(seconds); }

 private:
  DateTime now_;
};

}  // namespace nephelon

#pragma once
// The one place the logic learns what time it is. The refresh cycle, the
// readers and the importers ask it, so tests can run days in milliseconds.
//
// A clock holds absolute time (milliseconds since 1970-01-01 00:00 UTC) and
// gives local time from it in the process's time zone, TZ honoured. The
// cycle schedules on the absolute time, which daylight-saving changes
// neither skip nor repeat, and stamps readings with the local time.

#include "core/DateTime.h"

namespace nephelon {

class Clock {
 public:
  virtual ~Clock() = default;
  // Current local date and time.
  [[nodiscard]] virtual DateTime now() const = 0;
  // The same moment in milliseconds since the epoch. A clock that keeps
  // local time only gets it read back from now(), which in a repeated hour
  // names one of its two moments.
  [[nodiscard]] virtual qint64 epochMs() const { return now().toEpochMs(); }
};

// A clock that keeps absolute time and derives local time from it.
class EpochClock : public Clock {
 public:
  [[nodiscard]] DateTime now() const final { return DateTime::fromEpochMs(epochMs()); }
  [[nodiscard]] qint64 epochMs() const override = 0;
};

// The machine's clock.
class SystemClock final : public EpochClock {
 public:
  [[nodiscard]] qint64 epochMs() const override;
};

// The machine's clock run faster from the moment it is made: factor
// simulated seconds pass per real second. Lets a long run be watched in
// minutes (the memory benchmark); a factor of 1 is the machine's clock.
class AcceleratedClock final : public EpochClock {
 public:
  explicit AcceleratedClock(double factor);
  [[nodiscard]] qint64 epochMs() const override;

 private:
  double factor_;
  qint64 startMs_;
};

// A clock that stands still until it is set or advanced. Local times given
// to it are read in the process's time zone; in a repeated hour, or one the
// clocks skipped, setEpochMs says which moment is meant.
class ManualClock final : public EpochClock {
 public:
  explicit ManualClock(DateTime start) : ms_(start.toEpochMs()) {}
  [[nodiscard]] qint64 epochMs() const override { return ms_; }
  void set(DateTime t) { ms_ = t.toEpochMs(); }
  void setEpochMs(qint64 ms) { ms_ = ms; }
  void advanceSeconds(double seconds);

 private:
  qint64 ms_;
};

}  // namespace nephelon

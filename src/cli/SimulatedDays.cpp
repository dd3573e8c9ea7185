/*
 * Polls the run's clock from a 20 ms wall-time timer, turns the time passed since construction
 * into days of 86,400,000 ms, and hands memory lines and the stop request to the two callbacks.
 * The memory figures come from Linux's /proc/self/status.
 */
#include "cli/SimulatedDays.h"

#include <QByteArray>
#include <QFile>

namespace nephelon {

SimulatedDayWatch::SimulatedDayWatch(const Clock& clock, bool memoryReport, double stopAfterDays,
                                     std::function<void(const QString&)> say, std::function<void()> stop)
    : clock_(clock),
      memoryReport_(memoryReport),
      stopAfterDays_(stopAfterDays),
      say_(std::move(say)),
      stop_(std::move(stop)),
      startedMs_(clock.epochMs()) {
  if (!memoryReport_ && stopAfterDays_ <= 0) return;
  QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
  timer_.start(20);
}

void SimulatedDayWatch::check() {
  const double days = static_cast<double>(clock_.epochMs() - startedMs_) / 86400000.0;
  // The cast drops the fraction, so 2.7 days counts as day 2. A tick that finds the clock several
  // days further on reports just the latest, since lastDay_ jumps straight to it.
  if (memoryReport_ && static_cast<int>(days) > lastDay_) {
    lastDay_ = static_cast<int>(days);
    say_(QStringLiteral("day %1 rss %2 kB").arg(lastDay_).arg(residentKilobytes()));
  }
  if (stopAfterDays_ > 0 && days >= stopAfterDays_) {
    // Stopped before the callback, so that later ticks cannot ask for the stop again.
    timer_.stop();
    stop_();
  }
}

namespace {

qint64 statusKilobytes(const QByteArray& field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

}  // namespace

qint64 residentKilobytes() { return statusKilobytes("VmRSS:"); }

qint64 peakResidentKilobytes() { return statusKilobytes("VmHWM:"); }

}  // namespace nephelon

// nephelon-station-sim: a weather station for tests and demos. It keeps
// rewriting a sectioned current-data file (and optionally an RSS one) with
// the weather of a seeded model, until SIGINT or SIGTERM; or it prints the
// same model's samples of a stretch of time, for seeding a history.

#include "AtomicFile.h"
#include "RssFileWriter.h"
#include "SampleTableWriter.h"
#include "SectionedFileWriter.h"
#include "SimulatorOptions.h"
#include "WeatherModel.h"

#include <QDateTime>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>

namespace {

using nephelon::sim::AtomicFile;
using nephelon::sim::SimulatorOptions;

// Writes both files for one moment; false (after saying why) when one fails.
bool writeFiles(const SimulatorOptions& o, const nephelon::sim::WeatherModel& model, qint64 moment) {
  const auto sample = model.sampleAt(moment);
  bool ok = true;
  const auto save = [&](const QString& path, const QByteArray& bytes) {
    if (const auto s = AtomicFile::write(path, bytes); !s) {
      QTextStream(stderr) << "nephelon-station-sim: cannot write " << s.error() << "\n";
      ok = false;
    }
  };
  save(o.out, nephelon::sim::SectionedFileWriter::render(sample));
  if (!o.rss.isEmpty()) save(o.rss, nephelon::sim::RssFileWriter::render(sample, o.place));
  return ok;
}

// Prints the table of the samples from `start` up to `until`; 1 when
// standard output could not take it.
int printSamples(const SimulatorOptions& o, const nephelon::sim::WeatherModel& model, qint64 start) {
  const auto put = [](const QByteArray& bytes) {
    return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) ==
           static_cast<size_t>(bytes.size());
  };
  bool ok = put(nephelon::sim::SampleTableWriter::header());
  for (qint64 moment = start; ok && moment < *o.until; moment += o.interval) {
    ok = put(nephelon::sim::SampleTableWriter::row(model.sampleAt(moment)));
  }
  if (std::fflush(stdout) != 0 || !ok) {
    QTextStream(stderr) << "nephelon-station-sim: cannot write the samples to standard output\n";
    return 1;
  }
  return 0;
}

// Waits until the deadline or a stop signal; true when a signal came.
bool stopRequestedBefore(const sigset_t& stops, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const int got = sigtimedwait(&stops, nullptr, &wait);
    if (got == SIGINT || got == SIGTERM) return true;
    if (got < 0 && errno == EAGAIN) return false;
    // EINTR (another signal) or a spurious return: wait out the rest.
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

int run(const SimulatorOptions& o, const sigset_t& stops) {
  const nephelon::sim::WeatherModel model(o.seed);
  const qint64 start = o.start.value_or(QDateTime::currentSecsSinceEpoch());
  if (o.until) return printSamples(o, model, start);
  if (o.once) return writeFiles(o, model, start) ? 0 : 1;

  QTextStream(stdout) << "nephelon-station-sim: writing " << o.out << (o.rss.isEmpty() ? QString() : " and " + o.rss)
                      << " every " << o.interval << " simulated seconds at " << o.speed << "x; stop with Ctrl+C\n";
  // Simulated time runs from `start` at `speed`; write k is due at
  // start + k * interval. A late write skips the moments already past
  // rather than racing to catch up.
  const auto realStart = std::chrono::steady_clock::now();
  const double realPerWrite = static_cast<double>(o.interval) / o.speed;
  for (qint64 k = 0;;) {
    // A failed write is said and retried at the next moment: the target
    // folder may come back (a remounted share), and readers keep the last file.
    (void)writeFiles(o, model, start + k * o.interval);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    k = std::max(k + 1, static_cast<qint64>(std::floor(elapsed / realPerWrite)) + 1);
    const auto due = realStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(static_cast<double>(k) * realPerWrite));
    if (stopRequestedBefore(stops, due)) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked before anything can start a thread, so the stop signals stay
  // pending for sigtimedwait: the loop ends between writes, never inside one.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const auto options = SimulatorOptions::parse(arguments);
  if (!options) {
    QTextStream(stderr) << "nephelon-station-sim: " << options.error() << "\nTry nephelon-station-sim --help\n";
    return 2;
  }
  if (options.value().help) {
    QTextStream(stdout) << SimulatorOptions::usage();
    return 0;
  }
  return run(options.value(), stops);
}

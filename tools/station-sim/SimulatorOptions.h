#pragma once
// The simulator's command line:
//
//   nephelon-station-sim --out FILE [--rss FILE] [--place NAME]
//       [--interval SECONDS] [--once] [--seed N] [--speed FACTOR]
//       [--start "yyyy-mm-dd hh:mm:ss"] [--help]
//   nephelon-station-sim [--start TIME] --until TIME [--interval SECONDS]
//       [--seed N]
//
// Options take their value as the next argument or after "=".

#include "core/Result.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace nephelon::sim {

struct SimulatorOptions {
  bool help = false;
  QString out;
  QString rss;  // empty: no RSS file
  QString place = QStringLiteral("Home");
  qint64 interval = 60;  // simulated seconds between writes
  bool once = false;
  quint64 seed = 1;
  double speed = 1.0;           // simulated seconds per real second
  std::optional<qint64> start;  // UTC seconds; unset: the real now
  // Set: print the samples from start up to (not at) until, one every
  // interval, instead of writing files. Always after the start.
  std::optional<qint64> until;

  // The options, or why the command line is wrong.
  [[nodiscard]] static Result<SimulatorOptions> parse(const QStringList& arguments);
  [[nodiscard]] static QString usage();
};

}  // namespace nephelon::sim

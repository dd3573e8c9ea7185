#pragma once
// The samples of a stretch of time as a table: a header line naming the
// History columns each field fills, then one line per sample, fields
// separated by TABs, LF line ends. The numbers are those the sectioned
// current-data file carries at that moment (SampleFields), so rows made
// from the table match what a program logs reading the file.

#include "StationSample.h"

#include <QByteArray>

namespace nephelon::sim {

class SampleTableWriter {
 public:
  [[nodiscard]] static QByteArray header();
  // One line; DateRead is the moment in the process's local time.
  [[nodiscard]] static QByteArray row(const StationSample& sample);
};

}  // namespace nephelon::sim

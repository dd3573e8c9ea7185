#pragma once
// The sectioned current-data file: "[section]" headers, each followed by a
// few "key = value" lines, the value the reader takes standing at a fixed
// column of a fixed line after its header. 8-bit text, CR LF line ends.

#include "StationSample.h"

#include <QByteArray>

namespace nephelon::sim {

class SectionedFileWriter {
 public:
  // The whole file for one sample, times in the process's local time.
  [[nodiscard]] static QByteArray render(const StationSample& sample);
};

}  // namespace nephelon::sim

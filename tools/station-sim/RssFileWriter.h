#pragma once
// The RSS current-data file: one item titled "Current weather for PLACE at
// hh:nnam ZZT", a pubDate, and a description of labelled values, each value
// at a fixed distance after its label. CR LF line ends.

#include "StationSample.h"

#include <QByteArray>
#include <QString>

namespace nephelon::sim {

class RssFileWriter {
 public:
  // The whole file for one sample, times in the process's local time.
  [[nodiscard]] static QByteArray render(const StationSample& sample, const QString& place);

  // False for a place name that would break the feed's lines or markup:
  // blank, or holding a control character, "<", ">" or "&".
  [[nodiscard]] static bool isUsablePlace(const QString& place);
};

}  // namespace nephelon::sim

#pragma once
// Writes a chart model as a picture file. The widgets library renders the
// model; the logic only dresses the model for the picture and names the
// file. Failures are not reported: the result says whether the file is
// there, complete, with the new picture, and if not, why (its kinds are
// those of core/PublishedFile.h: NotFound when the folder does not take the
// file, Io when writing failed; the old file then stays as it was).

#include "core/Result.h"

#include <QString>

namespace nephelon {

class ChartModel;

class ChartPictureWriter {
 public:
  virtual ~ChartPictureWriter() = default;
  [[nodiscard]] virtual Status writePicture(const ChartModel& chart, const QString& path) = 0;
};

// Whether a file name's extension names a picture format the program writes
// (GIF, PNG, PDF), by the name alone.
[[nodiscard]] bool knownPictureFormat(const QString& path);

}  // namespace nephelon

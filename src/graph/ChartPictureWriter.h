#pragma once
// Writes a chart model as a picture file. The widgets library renders the
// model; the logic only dresses the model for the picture and names the
// file. Failures are not reported: the result says whether the file is
// there, complete, with the new picture.

#include <QString>

namespace nephelon {

class ChartModel;

class ChartPictureWriter {
 public:
  virtual ~ChartPictureWriter() = default;
  [[nodiscard]] virtual bool writePicture(const ChartModel& chart, const QString& path) = 0;
};

}  // namespace nephelon

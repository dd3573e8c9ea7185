#pragma once
// Writes chart models as picture files, rendered offscreen at the model's
// size by the same renderer the screen uses. The format follows the file's
// extension: .gif (giflib), .png or .pdf. The picture is made whole in
// memory, then replaces the file as core/PublishedFile.h does, so a web
// server never serves half a picture; on any failure (a full disk among
// them) the old file, if any, stays as it was.
//
// Writing needs a QApplication (QCustomPlot is a widget); without a display,
// Qt's offscreen platform will do. Making the writer needs none.

#include "graph/ChartPictureWriter.h"

#include <QString>
#include <memory>

class QCustomPlot;

namespace nephelon {

class ChartPictureFile final : public ChartPictureWriter {
 public:
  ChartPictureFile();
  ~ChartPictureFile() override;
  ChartPictureFile(const ChartPictureFile&) = delete;
  ChartPictureFile& operator=(const ChartPictureFile&) = delete;

  [[nodiscard]] Status writePicture(const ChartModel& chart, const QString& path) override;

  // Whether a file name's extension names a format this writer makes.
  [[nodiscard]] static bool knownFormat(const QString& path);

 private:
  std::unique_ptr<QCustomPlot> plot_;
};

}  // namespace nephelon

#pragma once
// The parts of a run that need the widget libraries: the picture files a
// chart is written to, and the window. The drawing program, nephelon-draw,
// has them. The nephelon command hands every command line that needs them
// to it before anything runs (commandLineDraws), so that the commands that
// draw nothing start with neither the widget libraries nor their fonts.

#include "graph/ChartPictureWriter.h"

#include <QString>
#include <memory>

namespace nephelon {

struct WindowOptions;

class Drawing {
 public:
  virtual ~Drawing() = default;
  [[nodiscard]] virtual std::unique_ptr<ChartPictureWriter> pictureWriter() = 0;
  [[nodiscard]] virtual int runWindow(const QString& configPath, const WindowOptions& options) = 0;
};

}  // namespace nephelon

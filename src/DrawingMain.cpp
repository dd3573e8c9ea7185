// nephelon-draw: the whole program, widgets included. The nephelon command
// runs it for the command lines that draw (the window, pictures); it runs
// any other command line the same way.

#include "cli/CommandLine.h"
#include "cli/Drawing.h"
#include "cli/Network.h"
#include "cli/WindowRun.h"
#include "render/ChartPictureFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

namespace {

// Qt looks for its runtime folder while it starts the platform and says so
// when cron or a bare shell sets none; its fallback is fine, and a command
// that prints nothing else on success must stay quiet.
QtMessageHandler previousHandler = nullptr;
void dropRuntimeFolderNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  previousHandler(type, context, message);
}

class WidgetDrawing final : public nephelon::Drawing {
 public:
  std::unique_ptr<nephelon::ChartPictureWriter> pictureWriter() override {
    return std::make_unique<nephelon::ChartPictureFile>();
  }
  int runWindow(const QString& configPath, const nephelon::WindowOptions& options) override {
    return nephelon::runWindow(configPath, options);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  std::unique_ptr<QCoreApplication> app;
  QStringList given;
  for (int i = 0; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
  // Qt's own options (-style Fusion) are Qt's: the command is what is left.
  const QStringList words = nephelon::withoutQtOptions(given);
  const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                         !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !nephelon::choosesQtPlatform(given);
  // The window is for a person: without a display it says so rather than
  // opening where nobody sees it.
  if (nephelon::commandLineOpensWindow(words) && noDisplay) {
    std::fprintf(stderr,
                 "nephelon: there is no display to open the window on (DISPLAY is not set); "
                 "nephelon --headless runs without a window\n");
    return 1;
  }
  if (nephelon::commandLineDraws(words)) {
    // The service and cron have no display: draw offscreen, unless the user
    // chose a platform.
    if (noDisplay) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    previousHandler = qInstallMessageHandler(dropRuntimeFolderNotice);
    app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName(QStringLiteral("Nephelon"));
  // A core application leaves Qt's options in its arguments.
  WidgetDrawing drawing;
  nephelon::NetworkCommands network;
  return nephelon::runCommandLine(nephelon::withoutQtOptions(QCoreApplication::arguments()), &drawing, &network);
}

#include "cli/CommandLine.h"

#include <QApplication>
#include <QCoreApplication>
#include <memory>

namespace {

// Runs that may draw a chart need widgets (the chart is a QWidget); the
// other commands stay a plain core application, quick to start.
bool mayDraw(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray word(argv[i]);
    if (word == "--headless" || word == "--once") return true;
    if (word == "--config") {
      ++i;  // its value
      continue;
    }
    if (!word.startsWith("--")) return word == "graph" || word == "export-graph" || word == "summary";
  }
  return false;
}

// Qt looks for its runtime folder while it starts the platform and says so
// when cron or a bare shell sets none; its fallback is fine, and a command
// that prints nothing else on success must stay quiet.
QtMessageHandler previousHandler = nullptr;
void dropRuntimeFolderNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char* argv[]) {
  std::unique_ptr<QCoreApplication> app;
  if (mayDraw(argc, argv)) {
    // The service and cron have no display: draw offscreen, unless the user
    // chose a platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    previousHandler = qInstallMessageHandler(dropRuntimeFolderNotice);
    app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName(QStringLiteral("Nephelon"));
  return nephelon::runCommandLine(QCoreApplication::arguments());
}

#include "cli/WindowRun.h"

#include "cli/Console.h"
#include "cli/RunContext.h"
#include "cli/StopSignals.h"
#include "app/InstanceGuard.h"
#include "tray/SystemTray.h"
#include "views/MainWindow.h"
#include "views/ProgramDialogs.h"
#include "views/QtUserInterface.h"
#include "views/WindowDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>

namespace nephelon {

namespace {

// Each tab as the user sees it, named by its position and caption.
int saveScreenshots(MainWindow& window, const QString& folder) {
  if (!QDir().mkpath(folder)) {
    printLine(stderr, QStringLiteral("nephelon --screenshots: cannot make the folder %1").arg(folder));
    return kExitFailure;
  }
  auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("Tabs"));
  for (int i = 0; i < tabs->count(); ++i) {
    // The rainfall list starts without a choice: choose as a person would.
    if (auto* rain = window.findChild<QComboBox*>(QStringLiteral("cboRainSource")); i == 5 && rain->currentIndex() < 0) {
      rain->setCurrentIndex(0);
    }
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    QString name = tabs->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("and")).toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(i).arg(name));
    if (!window.grab().save(path)) {
      printLine(stderr, QStringLiteral("nephelon --screenshots: cannot write %1").arg(path));
      return kExitFailure;
    }
    printLine(stdout, path);
  }
  return kExitSuccess;
}

}  // namespace

int runWindow(const QString& configPath, const QString& screenshotDir) {
  // The pictures are taken with nobody to answer a box: messages and errors
  // go to standard error (and the error log) instead.
  const bool pictures = !screenshotDir.isEmpty();
  QtUserInterface ui;
  RunContext context(configPath, 1.0, pictures ? nullptr : &ui);
  (void)context.loadSettings();  // a failure is reported; the window opens all the same
  if (pictures) context.goUnattended();
  const QString helpAddress = context.store().read(QStringLiteral("Misc"), QStringLiteral("HelpAddress"), QString());

  // One window per settings file: a second start brings the first forward.
  // The screenshots run is a separate program state and claims nothing.
  InstanceGuard guard;
  if (!pictures) {
    const InstanceGuard::Claim claim = guard.claimForWindow(context.store().fileName());
    switch (claim.outcome) {
      case InstanceGuard::Outcome::Claimed: break;
      case InstanceGuard::Outcome::RaisedOther:
        printLine(stdout, QStringLiteral("nephelon: %1").arg(claim.message));
        return kExitSuccess;
      case InstanceGuard::Outcome::HeldElsewhere:
        printLine(stderr, QStringLiteral("nephelon: %1").arg(claim.message));
        return kExitFailure;
      case InstanceGuard::Outcome::Unavailable:
        printLine(stderr, QStringLiteral("nephelon: %1; opening without the check for a second run").arg(claim.message));
        break;
    }
  }

  ProgramDialogs dialogs(context.env(), context.settings(), context.store(), context.reporter());
  SystemTray tray(!pictures && QSystemTrayIcon::isSystemTrayAvailable(), nullptr);
  MainWindow window(context.env(), context.settings(), tray, dialogs, helpAddress);
  ui.setParentWidget(&window);
  dialogs.setParentWidget(&window);
  QObject::connect(&guard, &InstanceGuard::raiseRequested, &window, &MainWindow::showAndRaise);
  QObject::connect(&tray, &SystemTray::showRequested, &window, [&window](bool maximized) {
    if (!maximized) return window.showAndRaise();
    window.showMaximized();
    window.raise();
    window.activateWindow();
  });
  QObject::connect(&tray, &SystemTray::pauseToggled, &window,
                   [&window](bool paused) { window.program().setTimerEnabled(!paused); });
  QObject::connect(&tray, &SystemTray::aboutRequested, &window, &MainWindow::showAbout);
  QObject::connect(&tray, &SystemTray::exitRequested, &window, &MainWindow::exitProgram);
  QObject::connect(&window, &MainWindow::closed, QCoreApplication::instance(), &QCoreApplication::quit,
                   Qt::QueuedConnection);
  if (pictures) window.resize(1100, 680);
  window.show();
  window.startUp();
  if (pictures) {
    const int status = saveScreenshots(window, screenshotDir);
    window.close();
    return status;
  }
  // A logout or a kill closes the window the same way as Exit.
  StopSignals stop;
  QObject::connect(&stop, &StopSignals::stopRequested, &window, &MainWindow::exitProgram);
  return QApplication::exec();
}

}  // namespace nephelon

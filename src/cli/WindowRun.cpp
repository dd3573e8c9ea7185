#include "cli/RunAlarms.h"
#include "cli/MqttCommand.h"
#include "cli/WebCommand.h"
#include "mqtt/MqttPublisher.h"
#include "web/WebService.h"
#include "cli/WindowRun.h"

#include "cli/Console.h"
#include "cli/RunContext.h"
#include "cli/SimulatedDays.h"
#include "cli/StopSignals.h"
#include "app/InstanceGuard.h"
#include "tray/DesktopAlarmNotifier.h"
#include "tray/SystemTray.h"
#include "views/ChartZoom.h"
#include "views/DarkLook.h"
#include "views/MainWindow.h"
#include "views/ProgramDialogs.h"
#include "views/QtUserInterface.h"
#include "views/WindowDialogs.h"
#include "views/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <qcustomplot.h>
#include <unistd.h>

namespace nephelon {

namespace {

// Long enough for a portal that is there, short enough not to be felt when
// the bus has to find out that none is.
constexpr std::chrono::milliseconds kPortalTimeout{300};
// How long the preferences' test alarm waits for the broker.
constexpr int kMqttTestAlarmMs = 5000;

bool savePicture(QWidget& widget, const QString& folder, const QString& name) {
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  if (!widget.grab().save(path)) {
    printLine(stderr, QStringLiteral("nephelon --screenshots: cannot write %1").arg(path));
    return false;
  }
  printLine(stdout, path);
  return true;
}

// A tab's or a dialog's caption as part of a file name.
QString fileName(QString caption) {
  caption.replace(QStringLiteral("&&"), QStringLiteral("and")).remove(QLatin1Char('&'));
  return caption.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

// Opens a dialog through open and, once it shows, saves it (each of its
// tabs, if it has them) and closes it.
bool saveDialog(const std::function<void()>& open, const QString& folder, const QString& name) {
  bool saved = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    QApplication::processEvents();
    saved = true;
    if (auto* tabs = dialog->findChild<QTabWidget*>()) {
      for (int i = 0; i < tabs->count() && saved; ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        saved =
            savePicture(*dialog, folder, QStringLiteral("%1-%2-%3").arg(name).arg(i).arg(fileName(tabs->tabText(i))));
      }
    } else {
      saved = savePicture(*dialog, folder, name);
    }
    dialog->done(QDialog::Rejected);
  });
  open();
  if (!saved) printLine(stderr, QStringLiteral("nephelon --screenshots: the %1 did not open").arg(name));
  return saved;
}

// Each tab as the user sees it, named by its position and caption, then the
// dialogs the window opens, then the first tab again in the dark look.
int saveScreenshots(MainWindow& window, WindowDialogs& dialogs, const QString& folder) {
  if (!QDir().mkpath(folder)) {
    printLine(stderr, QStringLiteral("nephelon --screenshots: cannot make the folder %1").arg(folder));
    return kExitFailure;
  }
  auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("Tabs"));
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    if (!savePicture(window, folder, QStringLiteral("%1-%2").arg(i).arg(fileName(tabs->tabText(i))))) {
      return kExitFailure;
    }
  }
  tabs->setCurrentIndex(0);
  // The history graph zoomed in twice about the middle of its time axis.
  auto* chart = window.findChild<QCustomPlot*>(QStringLiteral("Chart"));
  if (auto* zoom = chart->findChild<ChartZoom*>()) {
    const double middle = chart->xAxis->coordToPixel(chart->xAxis->range().center());
    zoom->zoom(0.5, middle, false);
    zoom->zoom(0.5, middle, false);
    chart->replot();
    QApplication::processEvents();
    const bool zoomed = savePicture(window, folder, QStringLiteral("0-history-graph-zoomed"));
    zoom->reset();
    if (!zoomed) return kExitFailure;
  }
  const DateTime today = window.program().graphTo();
  const bool all = saveDialog([&] { (void)dialogs.editTrace(1); }, folder, QStringLiteral("trace-editor")) &&
                   saveDialog([&] { dialogs.showAbout(); }, folder, QStringLiteral("about")) &&
                   saveDialog([&] { dialogs.showPreferences(); }, folder, QStringLiteral("preferences")) &&
                   saveDialog([&] { dialogs.showRemoteClient(); }, folder, QStringLiteral("remote-data")) &&
                   saveDialog([&] { dialogs.showDayDiary(today); }, folder, QStringLiteral("day-diary")) &&
                   saveDialog([&] { window.findChild<QAction*>(QStringLiteral("mnuFavorManage"))->trigger(); }, folder,
                              QStringLiteral("manage-favourites"));
  if (!all) return kExitFailure;
  useDarkLook();
  QApplication::processEvents();  // the window takes the new palette
  window.setChartsFollowPalette(true);
  QApplication::processEvents();
  return savePicture(window, folder, QStringLiteral("8-dark")) ? kExitSuccess : kExitFailure;
}

// Milliseconds since the kernel started this process, so that loading the
// libraries counts too (to the kernel's clock tick, 10 ms).
double processAgeMs() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // The fields after the command's name, which may hold blanks and brackets;
  // the start time is the 22nd field, the 20th after the name.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 20) return -1;
  const double startTicks = fields[19].toDouble();
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reports the first paint of the history graph once start-up has drawn it,
// then closes the window. The time is taken once the paint event is over.
// With memoryReport, the resident memory then and at its most follows.
class FirstPaintWatch final : public QObject {
 public:
  FirstPaintWatch(MainWindow& window, bool memoryReport) : window_(window), memoryReport_(memoryReport) {}
  // Paints before this (while the window is shown, before start-up) hold no graph.
  void arm(QWidget& chart) { chart.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, &window_, [this] {
        printLine(stdout,
                  QStringLiteral("first paint: %1 ms after the process started").arg(processAgeMs(), 0, 'f', 0));
        if (memoryReport_) {
          printLine(stdout, QStringLiteral("resident memory: %1 kB, at most %2 kB")
                                .arg(residentKilobytes())
                                .arg(peakResidentKilobytes()));
        }
        window_.exitProgram();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  MainWindow& window_;
  bool memoryReport_;
  bool seen_ = false;
};

}  // namespace

int runWindow(const QString& configPath, const WindowOptions& options) {
  // The pictures are taken, and the benchmarks run, with nobody to answer a
  // box: messages and errors go to standard error (and the error log) instead.
  const QString& screenshotDir = options.screenshotDir;
  const bool pictures = !screenshotDir.isEmpty();
  const bool unattended = pictures || options.measured();
  QtUserInterface ui;
  RunContext context(configPath, options.timeFactor, unattended ? nullptr : &ui);
  // The window's preferences dialog shows the exports list.
  (void)context.loadSettings(
      PreferencesPresenter::Fill::Dialog);  // a failure is reported; the window opens all the same
  if (unattended) context.goUnattended();
  const QString helpAddress = context.store().read(QStringLiteral("Misc"), QStringLiteral("HelpAddress"), QString());

  // One window per settings file: a second start brings the first forward.
  // The screenshots run is a separate program state and claims nothing.
  InstanceGuard guard;
  if (!pictures) {
    const InstanceGuard::Claim claim = guard.claimForWindow(context.store().fileName());
    switch (claim.outcome) {
      case InstanceGuard::Outcome::Claimed:
        break;
      case InstanceGuard::Outcome::RaisedOther:
        printLine(stdout, QStringLiteral("nephelon: %1").arg(claim.message));
        return kExitSuccess;
      case InstanceGuard::Outcome::HeldElsewhere:
        printLine(stderr, QStringLiteral("nephelon: %1").arg(claim.message));
        return kExitFailure;
      case InstanceGuard::Outcome::Unavailable:
        printLine(stderr,
                  QStringLiteral("nephelon: %1; opening without the check for a second run").arg(claim.message));
        break;
    }
  }

  // Dark where the desktop prefers it, or the settings say so. The pictures
  // do not depend on the desktop they are taken on: only a forced setting
  // makes them dark.
  Appearance appearance = context.settings().misc().appearance;
  if (pictures && appearance == Appearance::Auto) appearance = Appearance::Light;
  const bool dark = useDesktopLook(appearance, kPortalTimeout);

  ProgramDialogs dialogs(context.env(), context.settings(), context.preferences(), context.store(), context.reporter());
  SystemTray tray(!pictures && QSystemTrayIcon::isSystemTrayAvailable(), nullptr);
  MainWindow window(context.env(), context.settings(), context.preferences().exports(), tray, dialogs, helpAddress);
  window.setChartsFollowPalette(dark);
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
  // A person's window opens where it was closed. The pictures, and the
  // first paint that is measured, are of the window as it always opens.
  auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("Tabs"));
  const bool placed = !pictures && !options.quitAfterFirstPaint;
  const std::optional<WindowPlacement> placement = placed ? readWindowPlacement(windowStateFile()) : std::nullopt;
  if (pictures) window.resize(1100, 680);
  if (placement) restorePlacement(window, *tabs, *placement);
  window.show();
  window.startUp();
  if (pictures) {
    const int status = saveScreenshots(window, dialogs, screenshotDir);
    window.close();
    return status;
  }
  if (placed)
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &window, [&window, tabs] {
      if (!writeWindowPlacement(windowStateFile(), placementOf(window, *tabs))) {
        printLine(stderr, QStringLiteral("nephelon: could not save the window's place in %1").arg(windowStateFile()));
      }
    });
  FirstPaintWatch firstPaint(window, options.memoryReport);
  if (options.quitAfterFirstPaint) firstPaint.arm(*window.findChild<QCustomPlot*>(QStringLiteral("Chart")));
  if (options.timeFactor > 1.0) {
    window.program().setTickInterval(std::max(1, static_cast<int>(Main::kTickMilliseconds / options.timeFactor)));
  }
  // The memory benchmark's watch: one line per simulated day.
  SimulatedDayWatch watch(
      context.env().clock(), options.memoryReport, options.stopAfterDays,
      [](const QString& line) { printLine(stdout, line); }, [&window] { window.exitProgram(); });
  // The live web page, when [Web] asks for it, served beside the window's cycle.
  const std::unique_ptr<WebService> web = options.measured() ? nullptr : startWebPageOfSettings(context);
  const std::unique_ptr<MqttPublisher> mqtt =
      options.measured() ? nullptr : startMqttOfSettings(context, window.program());
  DesktopAlarmNotifier desktop(context.env(), tray);
  RunAlarms alarms(context, window.program());
  alarms.monitor().addListener(desktop);
  if (mqtt) alarms.monitor().addListener(*mqtt);
  alarms.test().addChannel(QStringLiteral("desktop"), [&desktop](const AlarmEvent& event, AlarmTest::Answer answer) {
    desktop.test(event, std::move(answer));
  });
  if (mqtt) {
    alarms.test().addChannel(QStringLiteral("MQTT"), [&mqtt](const AlarmEvent& event, AlarmTest::Answer answer) {
      tellTestAlarmOverMqtt(*mqtt, event, std::move(answer), kMqttTestAlarmMs);
    });
  } else {
    // Ticked in the dialog, it is picked up at the next start only.
    alarms.test().addChannel(
        QStringLiteral("MQTT"),
        [](const AlarmEvent&, const AlarmTest::Answer& answer) {
          answer(Error(ErrorKind::NotFound, QStringLiteral("this run does not publish; it starts with the next run")));
        },
        [&context] { return context.settings().mqtt().enabled; });
  }
  dialogs.setAlarmTester(
      [&alarms](const PreferencesPresenter::AlarmTestAnswer& answer) { return alarms.test().run(answer); });
  // A logout or a kill closes the window the same way as Exit.
  StopSignals stop;
  QObject::connect(&stop, &StopSignals::stopRequested, &window, &MainWindow::exitProgram);
  return QApplication::exec();
}

}  // namespace nephelon

// The long-running cycle without a window: apart from --once, since it
// keeps one run per settings file through a local socket (InstanceGuard),
// which needs the network library.
#include "app/InstanceGuard.h"
#include "app/Main.h"
#include "cli/RunAlarms.h"
#include "cli/CycleGraph.h"
#include "cli/HeadlessRun.h"
#include "cli/MqttCommand.h"
#include "cli/RunContext.h"
#include "cli/SimulatedDays.h"
#include "cli/StopSignals.h"
#include "cli/WebCommand.h"
#include "mqtt/MqttPublisher.h"
#include "web/WebService.h"
#include "core/DateFormat.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

namespace nephelon {

int runHeadless(RunContext& context, const HeadlessOptions& options) {
  if (!context.settingsForUnattendedRun(QStringLiteral("--headless"))) return 1;
  // Two cycles over one settings file would log, export and mail everything
  // twice; --once may still run beside this one (its stamp keeps it apart).
  InstanceGuard guard;
  const InstanceGuard::Claim claim = guard.claimForHeadless(context.store().fileName());
  if (claim.outcome == InstanceGuard::Outcome::HeldElsewhere) {
    std::fprintf(stderr, "nephelon --headless: %s; only one run at a time may use a settings file\n",
                 claim.message.toUtf8().constData());
    return 1;
  }
  if (claim.outcome == InstanceGuard::Outcome::Unavailable) {
    std::fprintf(stderr, "nephelon --headless: %s; running without the check for a second run\n",
                 claim.message.toUtf8().constData());
  }
  CycleGraph graph(context);
  NoTray tray;
  Main main(context.env(), context.settings(), context.exports(), graph.operations(), tray);
  graph.attach(main);
  RunAlarms alarms(context, main);
  main.startUp();
  if (options.timeFactor > 1.0) {
    main.setTickInterval(std::max(1, static_cast<int>(Main::kTickMilliseconds / options.timeFactor)));
  }
  sayRunLine(QStringLiteral("Nephelon is running without a window (Ctrl-C or SIGTERM stops it)"));
  sayWhatWasLoaded(context, main);
  const std::unique_ptr<WebService> web = startWebPageOfSettings(context);
  const std::unique_ptr<MqttPublisher> mqtt = startMqttOfSettings(context, main);
  if (mqtt) alarms.monitor().addListener(*mqtt);
  sayRunLine(QStringLiteral("next cycle: %1").arg(formatDateTime(main.nextCycle(), u"yyyy-mm-dd HH:nn")));

  StopSignals stop;
  QObject::connect(&stop, &StopSignals::stopRequested, QCoreApplication::instance(),
                   [](int) { QCoreApplication::quit(); });

  // The memory benchmark's watch: one line per simulated day.
  SimulatedDayWatch watch(context.env().clock(), options.memoryReport, options.stopAfterDays, sayRunLine,
                          [] { QCoreApplication::quit(); });

  QCoreApplication::exec();
  main.shutDown();
  sayRunLine(QStringLiteral("Nephelon stopped"));
  return 0;
}

}  // namespace nephelon

/*
 * Logs every source once without a window, prints one line per source, and supplies the output
 * helpers for such runs. runOnce joins a graph to a Main and loads the configuration, then sets up
 * the optional MQTT publisher and the alarms before any logging, so both are in place when
 * readings come in. Pictures follow the logging, and the wait for the broker comes last. Only the
 * logging outcomes decide the status once the sources are loaded.
 */
#include "cli/HeadlessRun.h"

#include "app/Main.h"
#include "cli/RunAlarms.h"
#include "cli/MqttCommand.h"
#include "mqtt/MqttPublisher.h"
#include "cli/CycleGraph.h"
#include "cli/RunContext.h"
#include "cli/SimulatedDays.h"
#include "cli/StopSignals.h"
#include "core/DateFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace nephelon {

void sayRunLine(const QString& text) {
  std::fprintf(stdout, "%s\n", text.toUtf8().constData());
  std::fflush(stdout);
}

namespace {

// How long --once waits for the broker to take its messages.
constexpr int kOnceMqttWaitMs = 5000;

// Any type other than Heavy Weather is shown as RSS.
QString describe(const Source& s) {
  return QStringLiteral("  %1 %2 (%3) %4")
      .arg(s.sourceID)
      .arg(s.sourceName,
           s.sourceType == Source::kHeavyWeather ? QStringLiteral("Heavy Weather") : QStringLiteral("RSS (xml)"),
           s.sourceFileName);
}

}  // namespace

void sayWhatWasLoaded(RunContext& context, const Main& main) {
  sayRunLine(QStringLiteral("settings: %1").arg(context.store().fileName()));
  const QString db = context.settings().data().database;
  sayRunLine(
      QStringLiteral("primary database: %1").arg(db.isEmpty() ? QStringLiteral("(none: set Data/Database)") : db));
  sayRunLine(QStringLiteral("sources: %1").arg(main.sources().size()));
  main.sources().forEach([](const LoadedSource& s) { sayRunLine(describe(s.source)); });
}

int runOnce(RunContext& context) {
  if (!context.settingsForUnattendedRun(QStringLiteral("--once"))) return 1;
  if (context.primaryDatabaseFor(QStringLiteral("--once")).isEmpty()) return 1;
  CycleGraph graph(context);
  NoTray tray;
  Main main(context.env(), context.settings(), context.exports(), graph.operations(), tray);
  graph.attach(main);
  if (!main.loadConfiguration()) return 1;
  if (main.sources().empty()) {
    std::fprintf(stderr, "nephelon --once: the primary database has no sources (add one with nephelon source add)\n");
    return 1;
  }
  // The cycle due at the latest 10-minute boundary of the local time: two
  // runs within the same ten minutes stamp a station reading alike, so the
  // second logs nothing twice.
  const DateTime stamp = Main::cycleBoundary(context.env().clock().epochMs()).local;
  // May be null, in which case the listener and the final wait are skipped.
  const std::unique_ptr<MqttPublisher> mqtt = startMqttOfSettings(context, main);
  // Declared after the publisher and so destroyed before it: the monitor does not outlive the
  // listener it was given.
  RunAlarms alarms(context, main);
  if (mqtt) alarms.monitor().addListener(*mqtt);
  bool all = true;
  for (const Main::SourceOutcome& o : main.logAllNow(stamp)) {
    QString line = QStringLiteral("source %1 %2: ").arg(o.sourceID).arg(o.name);
    // The order of the tests matters: a source that was not refreshed or is stale must be reported
    // as that, before the general "not logged" case.
    if (!o.refreshed) {
      line += QStringLiteral("no reading from its current-data file");
    } else if (o.stale) {
      line += QStringLiteral("its current-data file is stale, nothing logged");
    } else if (!o.logged) {
      line += QStringLiteral("read, but the reading of %1 was not logged")
                  .arg(formatDateTime(o.readDate, u"yyyy-mm-dd HH:nn"));
    } else {
      const QString when = formatDateTime(o.readDate, u"yyyy-mm-dd HH:nn");
      // A reading logged earlier still counts as logged, so repeating the command on an unchanged
      // file can exit with 0.
      line += o.alreadyLogged ? QStringLiteral("reading of %1 was logged already").arg(when)
                              : QStringLiteral("reading of %1 logged").arg(when);
      if (o.exported) line += QStringLiteral(", RSS file written");
    }
    // One source that was not logged makes the exit status 1, but the loop goes on and reports the
    // others.
    all = all && o.logged;
    sayRunLine(line);
  }
  if (const int pictures = graph.writeCyclePictures(); pictures > 0)
    sayRunLine(QStringLiteral("graph pictures written: %1").arg(pictures));
  // What the broker has not taken by then is let go: the logging decides the exit.
  if (mqtt) mqtt->finish(kOnceMqttWaitMs);
  return all ? 0 : 1;
}

}  // namespace nephelon

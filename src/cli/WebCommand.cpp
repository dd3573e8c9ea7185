/*
 * Serves the live web page, either as a command of its own or beside a longer run. Both ways build
 * the service from the context's clock, settings and alarm state path, and print its address only
 * once it has started. The command then blocks in an event loop until a stop signal; the other
 * function returns at once and hands the running service to its caller, who owns it.
 */
#include "cli/WebCommand.h"

#include "alarm/AlarmState.h"

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "cli/StopSignals.h"
#include "db/DatabaseName.h"
#include "web/WebService.h"

#include <QEventLoop>
#include <QFileInfo>

namespace nephelon {

namespace {

int usage(const QString& why) {
  printLine(stderr, QStringLiteral("nephelon web: ") + why);
  printLine(stderr, QStringLiteral("usage: nephelon web [--listen ADDR] [--port 8750]"));
  return kExitUsage;
}

}  // namespace

int webCommand(RunContext& context, const Arguments& args) {
  const QString listen = args.has(QStringLiteral("--listen")) ? args.value(QStringLiteral("--listen")).trimmed()
                                                              : QString::fromLatin1(WebService::kDefaultListen);
  // A --listen given as blanks is trimmed to nothing and refused here; the default applies only
  // when the option is absent.
  if (listen.isEmpty()) return usage(QStringLiteral("--listen needs an address such as 127.0.0.1 or 0.0.0.0"));
  quint16 port = WebSettings::kDefaultPort;
  if (args.has(QStringLiteral("--port"))) {
    bool ok = false;
    const int p = args.value(QStringLiteral("--port")).trimmed().toInt(&ok, 10);
    // The range is checked on the int, before narrowing: 65536 cast to quint16 would become port
    // 0.
    if (!ok || p < 0 || p > 65535) return usage(QStringLiteral("--port needs a number from 0 to 65535"));
    port = static_cast<quint16>(p);
  }
  const QString db = context.primaryDatabaseFor(QStringLiteral("web"));
  if (db.isEmpty()) return kExitFailure;
  // A PostgreSQL name is no file path, so only other names are looked for on disk.
  if (!isPostgresName(db) && !QFileInfo::exists(db)) {
    printLine(stderr, QStringLiteral("nephelon web: the primary database %1 does not exist").arg(db));
    return kExitFailure;
  }
  // A server runs unattended: what goes wrong goes to the log (and mail).
  context.goUnattended();

  WebService web(context.env().clock(), context.settings(), alarmStatePath(context.store().fileName()));
  if (const Status started = web.start(listen, port); !started) {
    printLine(stderr, QStringLiteral("nephelon web: ") + started.error());
    return kExitFailure;
  }
  printLine(stdout,
            QStringLiteral("the web page is at %1, serving %2 (SIGINT or SIGTERM stops)").arg(web.address(), db));
  QEventLoop loop;
  StopSignals stop;
  // Either signal just ends exec(), so the service is stopped in order below and the exit status
  // is success.
  QObject::connect(&stop, &StopSignals::stopRequested, &loop, [&loop](int) { loop.quit(); });
  loop.exec();
  web.stop();
  printLine(stdout, QStringLiteral("stopped"));
  return kExitSuccess;
}

std::unique_ptr<WebService> startWebPageOfSettings(RunContext& context) {
  const WebSettings& wanted = context.settings().web();
  if (!wanted.enabled) return nullptr;
  auto web = std::make_unique<WebService>(context.env().clock(), context.settings(),
                                          alarmStatePath(context.store().fileName()));
  if (const Status started = web->start(wanted.listen, static_cast<quint16>(wanted.port)); !started) {
    context.env().reportError(QStringLiteral("Web Page Error: "), started.error());
    return nullptr;
  }
  printLine(stdout, QStringLiteral("the web page is at %1").arg(web->address()));
  return web;
}

}  // namespace nephelon

/*
 * Turns a command line into a running data server or a single fetch from one. Both commands check
 * their arguments first, so a bad one returns kExitUsage before the database is looked up;
 * primaryDatabase then yields a path, or an empty text that ends the command with kExitFailure.
 * Each command then waits in a local QEventLoop: serve leaves it on a stop signal, fetch when its
 * session emits finished. A signal during a fetch goes to the session's cancel, so the tallies and
 * the exit status still come from the session.
 */
#include "cli/RemoteCommands.h"

#include "cli/ArgumentForms.h"
#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "cli/StopSignals.h"
#include "core/DateFormat.h"
#include "remote/FetchSession.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"

#include <QEventLoop>
#include <QFileInfo>
#include "db/DatabaseName.h"
#include <QHostAddress>
#include <QRegularExpression>
#include <cstdio>
#include <optional>

namespace nephelon {

namespace {

int usage(const char* command, const QString& why) {
  printLine(stderr, QStringLiteral("nephelon %1: %2").arg(QString::fromLatin1(command), why));
  // Wrapped in QByteArray to compare the text; == on two char pointers would compare addresses.
  if (QByteArray(command) == "serve") {
    printLine(stderr, QStringLiteral("usage: nephelon serve [--listen ADDR] [--port 5850]"));
  } else {
    printLine(stderr, QStringLiteral("usage: nephelon fetch HOST[:PORT] [--source NAME ...] [--date dd/mm/yyyy] "
                                     "[--timeout SECONDS]"));
  }
  return kExitUsage;
}

// Parses into an int and checks the range before narrowing, so 70000 is refused instead of
// wrapping to 4464. min is 0 for serve, where 0 asks for a free port, and 1 for fetch, which needs
// a real port to connect to.
std::optional<quint16> portNumber(const QString& text, int min) {
  bool ok = false;
  const int port = text.trimmed().toInt(&ok, 10);
  if (!ok || port < min || port > 65535) return std::nullopt;
  return static_cast<quint16>(port);
}

// An empty return means the command must stop. A file path has to exist already, so a mistyped
// name ends here with a message that shows it.
QString primaryDatabase(RunContext& context, const char* command) {
  const QString path = context.primaryDatabaseFor(QString::fromLatin1(command));
  // A server's database is looked for when it is opened.
  if (!path.isEmpty() && !isPostgresName(path) && !QFileInfo::exists(path)) {
    printLine(
        stderr,
        QStringLiteral("nephelon %1: the primary database %2 does not exist").arg(QString::fromLatin1(command), path));
    return {};
  }
  return path;
}

// QTimer's range, in whole seconds, with room to spare.
constexpr int kMaxTimeoutSeconds = 2000000;

struct HostPort {
  QString host;
  quint16 port = kDefaultRemotePort;
};

// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT.
std::optional<HostPort> hostAndPort(const QString& text) {
  // "[::1]:5851" gives host "::1" and port 5851; the brackets keep the address's own colons apart
  // from the one before the port.
  static const QRegularExpression bracketed(QStringLiteral("^\\[([^\\]]+)\\](?::(\\d+))?$"));
  // The host part takes no colon, so "::1" fails here as well and is left to the address check
  // below. "host:" fails too, since a colon must be followed by digits.
  static const QRegularExpression plain(QStringLiteral("^([^:\\[\\]]+)(?::(\\d+))?$"));
  QRegularExpressionMatch m = bracketed.match(text);
  if (!m.hasMatch()) m = plain.match(text);
  if (!m.hasMatch()) {
    // A bare IPv6 address has no port.
    if (QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol) return HostPort{text, kDefaultRemotePort};
    return std::nullopt;
  }
  HostPort out{m.captured(1), kDefaultRemotePort};
  if (m.hasCaptured(2)) {
    // A port that is written but out of range, as in "host:0", refuses the whole argument rather
    // than falling back to the default.
    const auto port = portNumber(m.captured(2), 1);
    if (!port) return std::nullopt;
    out.port = *port;
  }
  return out;
}

}  // namespace

int serveCommand(RunContext& context, const Arguments& args) {
  if (!args.positional().isEmpty()) return usage("serve", QStringLiteral("no arguments expected"));
  QHostAddress address(QHostAddress::LocalHost);
  if (args.has(QStringLiteral("--listen"))) {
    const QString text = args.value(QStringLiteral("--listen")).trimmed();
    if (text == QLatin1String("any") || text == QLatin1String("*")) {
      address = QHostAddress(QHostAddress::Any);
    } else if (!address.setAddress(text)) {
      return usage("serve",
                   QStringLiteral("--listen needs an address such as 127.0.0.1 or 0.0.0.0, not \"%1\"").arg(text));
    }
  }
  quint16 port = kDefaultRemotePort;
  if (args.has(QStringLiteral("--port"))) {
    const auto p = portNumber(args.value(QStringLiteral("--port")), 0);
    if (!p) return usage("serve", QStringLiteral("--port needs a number from 0 to 65535"));
    port = *p;
  }
  const QString db = primaryDatabase(context, "serve");
  if (db.isEmpty()) return kExitFailure;
  // A server runs unattended: errors go to the log (and mail), and show here.
  context.goUnattended();

  const Env& env = context.env();
  RemoteServer server(env, db, [&env](const QString& line) {
    printLine(stdout, formatDateTime(env.clock().now(), u"yyyy-mm-dd HH:nn:ss") + u' ' + line);
  });
  // Listening comes before the "listening on" line, so a script that waits for that line can
  // connect at once.
  if (const Status s = server.listen(address, port); !s) {
    printLine(
        stderr,
        QStringLiteral("nephelon serve: cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(s.error()));
    return kExitFailure;
  }
  // Address and port are asked of the server, not taken from the options: with --port 0 only the
  // server knows which port it got.
  printLine(stdout, QStringLiteral("listening on %1:%2, serving %3 (SIGINT or SIGTERM stops)")
                        .arg(server.serverAddress().toString())
                        .arg(server.serverPort())
                        .arg(db));
  QEventLoop loop;
  StopSignals stop;
  QObject::connect(&stop, &StopSignals::stopRequested, &loop, [&loop](int) { loop.quit(); });
  loop.exec();
  printLine(stdout, QStringLiteral("stopped"));
  return kExitSuccess;
}

int fetchCommand(RunContext& context, const Arguments& args) {
  if (args.positional().size() != 1) return usage("fetch", QStringLiteral("one HOST[:PORT] expected"));
  const auto target = hostAndPort(args.positional().front());
  if (!target) return usage("fetch", QStringLiteral("\"%1\" is not HOST[:PORT]").arg(args.positional().front()));
  FetchSession::Options options;
  options.host = target->host;
  options.port = target->port;
  options.sources = args.values(QStringLiteral("--source"));
  if (args.has(QStringLiteral("--date"))) {
    const QString text = args.value(QStringLiteral("--date")).trimmed();
    const auto day = dayArgument(text);
    if (!day) return usage("fetch", QStringLiteral("--date needs a day as dd/mm/yyyy, not \"%1\"").arg(text));
    options.days = {*day};
  }
  if (args.has(QStringLiteral("--timeout"))) {
    const QString text = args.value(QStringLiteral("--timeout")).trimmed();
    bool ok = false;
    const int seconds = text.toInt(&ok, 10);
    if (!ok || seconds < 1 || seconds > kMaxTimeoutSeconds) {
      return usage("fetch", QStringLiteral("--timeout needs a number of seconds from 1 to %1, not \"%2\"")
                                .arg(kMaxTimeoutSeconds)
                                .arg(text));
    }
    // At the largest accepted value this is 2,000,000,000, still below the int limit of
    // 2,147,483,647, so the product cannot overflow.
    options.deadlineMilliseconds = seconds * 1000;
  }
  const QString db = primaryDatabase(context, "fetch");
  if (db.isEmpty()) return kExitFailure;

  FetchSession fetch(context.env(), context.store(), db, options);
  QEventLoop loop;
  // Connected before start(), so that a finish during the loop is not missed.
  QObject::connect(&fetch, &FetchSession::finished, &loop, [&loop](bool) { loop.quit(); });
  StopSignals stop;
  // The signal does not quit the loop itself; the session ends the wait through finished, and what
  // was fetched until then is still reported below.
  QObject::connect(&stop, &StopSignals::stopRequested, &fetch,
                   [&fetch](int) { fetch.cancel(QStringLiteral("stopped by a signal")); });
  fetch.start();
  // start() may finish at once. quit() on a loop that is not yet running has no effect, so exec()
  // would then wait for a signal that has already passed.
  if (!fetch.done()) loop.exec();

  // Printed after a failed fetch too: the counts go to standard output and the reason for the
  // failure to standard error.
  for (const FetchSession::Tally& t : fetch.tallies()) {
    printLine(stdout, t.localSource
                          ? t.counts.line(t.otherDays)
                          : QStringLiteral("%1: no local source of that name, nothing fetched").arg(t.counts.name));
  }
  if (fetch.unrequestedRecords() > 0) {
    printLine(stdout, QStringLiteral("%1 readings of sources not asked for skipped").arg(fetch.unrequestedRecords()));
  }
  for (const QString& name : fetch.missing()) printLine(stdout, QStringLiteral("%1: not on the server").arg(name));
  if (!fetch.failure().isEmpty()) printLine(stderr, QStringLiteral("nephelon fetch: ") + fetch.failure());
  return fetch.ok() ? kExitSuccess : kExitFailure;
}

}  // namespace nephelon

// The serve and fetch commands as their own program, so the tests and the
// benchmark can run them as separate processes (and kill a server
// mid-transfer): remote-cli serve|fetch ARGS... [--config FILE].

#include "cli/Arguments.h"
#include "cli/RemoteCommands.h"
#include "cli/RunContext.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Nephelon"));
  const QStringList words = QCoreApplication::arguments().mid(1);
  if (words.isEmpty()) {
    std::fprintf(stderr, "usage: remote-cli serve|fetch ARGS...\n");
    return 2;
  }
  const bool serve = words.front() == QLatin1String("serve");
  const QSet<QString> values =
      serve ? QSet<QString>{QStringLiteral("--config"), QStringLiteral("--listen"), QStringLiteral("--port")}
            : QSet<QString>{QStringLiteral("--config"), QStringLiteral("--source"), QStringLiteral("--date"),
                            QStringLiteral("--timeout")};
  const nephelon::Arguments args(words.mid(1), values, {});
  if (!args.ok()) {
    std::fprintf(stderr, "%s\n", args.error().toUtf8().constData());
    return 2;
  }
  nephelon::RunContext context(args.value(QStringLiteral("--config")));
  return serve ? nephelon::serveCommand(context, args) : nephelon::fetchCommand(context, args);
}

#include "cli/ImportCommands.h"

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "db/Database.h"
#include "import/HistoryFileImport.h"
#include "import/MetarPageImport.h"

#include <QFileInfo>
#include <cstdio>

namespace nephelon {

namespace {

int usage(const QString& why) {
  printLine(stderr, QStringLiteral("nephelon import: ") + why);
  printLine(stderr, QStringLiteral("usage: nephelon import --source N FILE [--metar] [--tab] [--config FILE]"));
  return kExitUsage;
}

// The count message alone on standard output, as a script reads it; every
// other message goes where the run's user interface sends it.
class ImportConsole final : public UserInterface {
 public:
  explicit ImportConsole(UserInterface& next) : next_(next) {}
  MessageAnswer messageBox(const QString& text, const QString& title, MessageIcon icon,
                           MessageButtons buttons) override {
    if (icon == MessageIcon::Information) {
      printLine(stdout, text);
      return MessageAnswer::Ok;
    }
    return next_.messageBox(text, title, icon, buttons);
  }
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override {
    return next_.inputBox(prompt, title, defaultText);
  }
  QString pickFile(const QString& filter) override { return next_.pickFile(filter); }
  qint32 pickColour(qint32 current) override { return next_.pickColour(current); }
  void pushBusyPointer() override { next_.pushBusyPointer(); }
  void popBusyPointer() override { next_.popBusyPointer(); }

 private:
  UserInterface& next_;
};

// Whether the primary database has a source with that key; nullopt after a
// reported failure.
std::optional<bool> sourceExists(const Env& env, const QString& path, qint32 id) {
  bool found = false;
  const Status s = withDatabase(env, path, QStringLiteral("Database Read Error: "), [&](const Database& db) -> Status {
    auto rs = db.query(QStringLiteral("SELECT SourceID FROM Sources WHERE SourceID = ") + QString::number(id));
    if (!rs) return Error(rs.error());
    found = !rs.value().atEnd();
    return success();
  });
  if (!s) return std::nullopt;
  return found;
}

}  // namespace

int importCommand(RunContext& context, const Arguments& args) {
  if (!args.has(QStringLiteral("--source"))) return usage(QStringLiteral("--source is needed"));
  bool isNumber = false;
  const QString idText = args.value(QStringLiteral("--source")).trimmed();
  const qint32 sourceId = idText.toInt(&isNumber, 10);
  if (!isNumber || sourceId < 0) {
    return usage(QStringLiteral("--source must be a source key (a whole number from 0), not \"%1\"").arg(idText));
  }
  if (args.positional().size() != 1) return usage(QStringLiteral("give exactly one FILE to import"));
  const bool metar = args.has(QStringLiteral("--metar"));
  if (metar && args.has(QStringLiteral("--tab"))) {
    return usage(QStringLiteral("--tab is for history files; a METAR page has no fields to separate"));
  }
  // The file as given, made absolute so a message names the file read.
  const QString file = QFileInfo(args.positional().first()).absoluteFilePath();

  const QString primaryDb = context.primaryDatabaseFor(QStringLiteral("import"));
  if (primaryDb.isEmpty()) return kExitFailure;
  context.showErrorsOnTerminal();
  ImportConsole console(context.env().ui());
  const Env env(context.env().clock(), console, context.reporter());

  const auto exists = sourceExists(env, primaryDb, sourceId);
  if (!exists) return kExitFailure;
  if (!*exists) {
    printLine(stderr, QStringLiteral("nephelon import: there is no source %1 in %2 (see \"nephelon source list\").")
                          .arg(sourceId)
                          .arg(primaryDb));
    return kExitFailure;
  }

  const bool read = metar ? importMetarPage(env, primaryDb, file, sourceId)
                          : importHistoryFile(env, primaryDb, file, sourceId, args.has(QStringLiteral("--tab")));
  return read ? kExitSuccess : kExitFailure;
}

}  // namespace nephelon

#include "cli/ImportCommands.h"

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "cli/SourceCommands.h"
#include "sources/Source.h"
#include "import/ImportForSource.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <optional>
#include <utility>

namespace nephelon {

namespace {

int usage(const QString& why) {
  printLine(stderr, QStringLiteral("nephelon import: ") + why);
  printLine(stderr, QStringLiteral("usage: nephelon import --source N [FILE] [--config FILE]"));
  return kExitUsage;
}

// The progress of a long import on a terminal's standard error, one line
// rewritten in place a few times a second; nothing when standard error is
// a file or a pipe, so scripts and logs read what they always did.
class TerminalProgress {
 public:
  TerminalProgress() : on_(::isatty(STDERR_FILENO) == 1) {}
  ~TerminalProgress() { clear(); }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  [[nodiscard]] ImportProgressCallback callback() {
    if (!on_) return {};
    return [this](const ImportProgress& p) {
      if (!sinceShown_.isValid() || sinceShown_.elapsed() >= 200) {
        std::fprintf(stderr, "\rimporting: %3ld%%, %d records", std::lround(p.share * 100), p.imported);
        std::fflush(stderr);
        shown_ = true;
        sinceShown_.start();
      }
      return true;
    };
  }

  // Takes the line away, so a message after it starts a line of its own.
  void clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  bool on_;
  bool shown_ = false;
  QElapsedTimer sinceShown_;
};

// The count message alone on standard output, as a script reads it; every
// other message goes where the run's user interface sends it. The progress
// line goes before any message or error.
class ImportConsole final : public UserInterface, public ErrorSink {
 public:
  ImportConsole(UserInterface& next, ErrorSink& errors, TerminalProgress& progress)
      : next_(next), errors_(errors), progress_(progress) {}
  void reportError(const QString& message) override {
    progress_.clear();
    errors_.reportError(message);
  }
  MessageAnswer messageBox(const QString& text, const QString& title, MessageIcon icon,
                           MessageButtons buttons) override {
    progress_.clear();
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
  ErrorSink& errors_;
  TerminalProgress& progress_;
};

// "a ... source (type T)", with the name the source editor gives the type.
QString typeName(qint16 type) {
  if (type == Source::kHeavyWeather) return QStringLiteral("a \"Heavy Weather\" source (type 0)");
  if (type == Source::kRss) return QStringLiteral("an \"RSS (xml)\" source (type 1)");
  return QStringLiteral("a source of type %1").arg(type);
}

// The empty text when the old flags, if given, say what the source's type
// says already; otherwise why they are refused.
QString flagsAgainstType(const Arguments& args, const Source& source) {
  const ImportKind kind = importKindFor(source.sourceType);
  const QString of = QStringLiteral("source %1 \"%2\" is %3, ")
                         .arg(source.sourceID)
                         .arg(source.sourceName, typeName(source.sourceType));
  const QString reads = kind.metarPage      ? QStringLiteral("whose import reads a saved METAR page")
                        : kind.tabSeparated ? QStringLiteral("whose import reads a TAB-separated history file")
                                            : QStringLiteral("whose import reads a blank-separated history file");
  for (const auto& [flag, agrees] :
       {std::pair{QStringLiteral("--metar"), kind.metarPage}, std::pair{QStringLiteral("--tab"), kind.tabSeparated}}) {
    if (args.has(flag) && !agrees) return of + reads + QStringLiteral(": leave ") + flag + QStringLiteral(" out");
  }
  return {};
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
  if (args.positional().size() > 1) return usage(QStringLiteral("give one FILE to import, or none"));

  const QString primaryDb = context.primaryDatabaseFor(QStringLiteral("import"));
  if (primaryDb.isEmpty()) return kExitFailure;
  TerminalProgress progress;
  ImportConsole console(context.env().ui(), context.reporter(), progress);
  const Env env(context.env().clock(), console, console);

  Source source;
  if (!loadSourceFor(QStringLiteral("import"), env, primaryDb, sourceId, source)) return kExitFailure;

  // The source's type picks the importer; the flags of older scripts may
  // only agree with it.
  if (const QString refused = flagsAgainstType(args, source); !refused.isEmpty()) return usage(refused);

  QString file = args.positional().isEmpty() ? source.importFileName : args.positional().first();
  if (file.isEmpty()) {
    return usage(QStringLiteral("source %1 has no import file: give FILE, or store one with the source").arg(sourceId));
  }
  // Made absolute so a message names the file read.
  file = QFileInfo(file).absoluteFilePath();
  const ImportResult result = importForSource(env, primaryDb, file, sourceId, source.sourceType, progress.callback());
  return result.completed() ? kExitSuccess : kExitFailure;
}

}  // namespace nephelon

/*
 * Writes the RSS file of one source from a reading taken at the moment of the call. The source
 * argument is resolved to a key, the key to the source's row, and the row's current-data file to a
 * reading, which goes to exportRSS with the template path. Each step needs the one before it, so
 * the first that fails ends the command. A missing or blank --source gives the usage status, a
 * later refusal the failure status.
 */
#include "cli/ExportCommands.h"

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "cli/SourceCommands.h"
#include "sources/SourceRefresh.h"
#include "export/RssExport.h"

#include <QFileInfo>
#include <cstdio>

namespace nephelon {

namespace {

void fail(const QString& why) { printLine(stderr, QStringLiteral("nephelon export-rss: ") + why); }

}  // namespace

int exportRssCommand(RunContext& context, const Arguments& args) {
  const QString s = args.value(QStringLiteral("--source"));
  if (!args.has(QStringLiteral("--source")) || s.trimmed().isEmpty()) {
    fail(QStringLiteral("--source is needed"));
    printLine(stderr, QStringLiteral("usage: nephelon export-rss --source S [--config FILE]"));
    return kExitUsage;
  }
  const QString path = context.primaryDatabaseFor(QStringLiteral("export-rss"));
  if (path.isEmpty()) return kExitFailure;
  const QString templatePath = context.settings().misc().rssTemplate;
  if (templatePath.isEmpty()) {
    fail(QStringLiteral("no RSS template is set (setting Misc/RSSFile in %1)").arg(context.store().fileName()));
    return kExitFailure;
  }
  const Env& env = context.env();

  const QString command = QStringLiteral("export-rss");
  const auto key = sourceKeyFor(command, env, path, s);
  if (!key) return kExitFailure;
  Source source;
  if (!loadSourceFor(command, env, path, *key, source)) return kExitFailure;
  const QString name = QStringLiteral("source %1 %2").arg(source.sourceID).arg(source.sourceName);
  // Tested before the refresh, so a source with nowhere to export to is refused without its
  // current-data file being read.
  if (source.exportFileName.isEmpty()) {
    fail(name + QStringLiteral(" has no export file (set one with the source)"));
    return kExitFailure;
  }
  // Without a window there is no reading in memory: the export shows the
  // current-data file as it stands now.
  Reading latest;
  if (!refreshSource(env, source, latest)) {
    fail(name +
         QStringLiteral(": no reading from its current-data file %1; nothing written").arg(source.sourceFileName));
    return kExitFailure;
  }
  if (!exportRSS(env, templatePath, source, latest)) return kExitFailure;  // reported
  // A relative export file name is shown resolved against the working directory of this process.
  printLine(stdout,
            name + QStringLiteral(": RSS file written to ") + QFileInfo(source.exportFileName).absoluteFilePath());
  return kExitSuccess;
}

}  // namespace nephelon

/*
 * Turns a source's type into a choice of importer, runs it and hands its result back unchanged;
 * the short form reduces that to whether the import completed.
 */
#include "import/ImportForSource.h"

#include "import/HistoryFileImport.h"
#include "import/MetarPageImport.h"

namespace nephelon {

ImportKind importKindFor(int sourceType) {
  if (sourceType == 1) return {.metarPage = true, .tabSeparated = false};
  // Type 0 gives true and type 2 or -1 false: an unknown type is not refused.
  return {.metarPage = false, .tabSeparated = sourceType == 0};
}

bool importForSource(const Env& env, const QString& primaryDb, const QString& importFile, qint32 sourceId,
                     int sourceType) {
  // The empty callback cannot ask for a stop, so false means NotRun or Failed.
  return importForSource(env, primaryDb, importFile, sourceId, sourceType, {}).completed();
}

ImportResult importForSource(const Env& env, const QString& primaryDb, const QString& importFile, qint32 sourceId,
                             int sourceType, const ImportProgressCallback& progress) {
  const ImportKind kind = importKindFor(sourceType);
  if (kind.metarPage) return importMetarPage(env, primaryDb, importFile, sourceId, progress);
  return importHistoryFile(env, primaryDb, importFile, sourceId, kind.tabSeparated, progress);
}

}  // namespace nephelon

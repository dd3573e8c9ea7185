#include "import/ImportForSource.h"

#include "import/HistoryFileImport.h"
#include "import/MetarPageImport.h"

namespace nephelon {

bool importForSource(const Env& env, const QString& primaryDb, const QString& importFile, qint32 sourceId,
                     int sourceType) {
  if (sourceType == 1) return importMetarPage(env, primaryDb, importFile, sourceId);
  return importHistoryFile(env, primaryDb, importFile, sourceId, sourceType == 0);
}

}  // namespace nephelon

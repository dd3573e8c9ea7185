#include "sources/SourceRefresh.h"

namespace nephelon {

bool refreshSource(const Env& env, const Source& source, Reading& latest) {
  if (source.sourceFileName.isEmpty()) return false;
  const BusyPointer busy(env.ui());
  const auto read = readCurrentData(source.sourceFileName, currentDataFormat(source), latest, env.clock());
  if (!read) {
    env.reportError(currentDataReadErrorTitle(), read.error());
    return false;
  }
  return read.value();
}

}  // namespace nephelon

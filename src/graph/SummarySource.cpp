/*
 * Looks the selected key up among the loaded sources; a successful result is never null, so
 * callers may dereference it untested.
 */
#include "graph/SummarySource.h"

namespace nephelon {

Result<const Source*> summarySource(const SourceCollection& sources, std::optional<qint32> sourceID) {
  if (!sourceID) return Error(ErrorKind::InvalidInput, QStringLiteral("Invalid property array index"));
  const Source* source = sources.find(*sourceID);
  if (source == nullptr) return Error(ErrorKind::InvalidInput, errors::invalidProcedureCall());
  return source;
}

}  // namespace nephelon

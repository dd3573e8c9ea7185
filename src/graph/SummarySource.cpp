#include "graph/SummarySource.h"

namespace nephelon {

Result<const Source*> summarySource(const SourceCollection& sources, std::optional<qint32> sourceID) {
  if (!sourceID) return Error(QStringLiteral("Invalid property array index"));
  const Source* source = sources.find(*sourceID);
  if (source == nullptr) return Error(errors::invalidProcedureCall());
  return source;
}

}  // namespace nephelon

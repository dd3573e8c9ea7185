#include "graph/SummarySource.h"

namespace nephelon {

Result<const clsSource*> summarySource(const SourceCollection& sources, std::optional<qint32> sourceID) {
  if (!sourceID) return Error(QStringLiteral("Invalid property array index"));
  const clsSource* source = sources.find(*sourceID);
  if (source == nullptr) return Error(errors::invalidProcedureCall());
  return source;
}

}  // namespace nephelon

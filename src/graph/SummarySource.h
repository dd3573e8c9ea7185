#pragma once
// The source a summary reads: the one whose key is the item data of the
// entry selected in the summary's source list, among the loaded sources.
// Its History rows are read from its own database under its data ID.

#include "core/Result.h"
#include "sources/SourceCollection.h"

#include <optional>

namespace nephelon {

// Fails with the runtime's words when nothing is selected, or when no loaded
// source has that key (its Sources row failed to load).
[[nodiscard]] Result<const Source*> summarySource(const SourceCollection& sources, std::optional<qint32> sourceID);

}  // namespace nephelon

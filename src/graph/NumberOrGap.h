#pragma once
// A History reading's number, with a missing reading told apart from a
// failed read: NULL, or a stored text that is no number (what the station
// writes for a sensor it lacks), is no value but no failure either. The
// graph and the summaries leave such a reading out.

#include "core/Result.h"
#include "db/RecordSet.h"

#include <optional>

namespace nephelon {

// The number in column of the current row of r; nothing when the reading is
// missing. Fails only as reading the field fails (no such column, no row).
[[nodiscard]] Result<std::optional<double>> numberOrGap(const RecordSet& r, const Field& column);

}  // namespace nephelon

#include "graph/NumberOrGap.h"

namespace nephelon {

Result<std::optional<double>> numberOrGap(const RecordSet& r, const Field& column) {
  auto missing = r.isNull(column);
  if (!missing) return missing.failure();
  if (missing.value()) return std::optional<double>();
  auto n = r.number(column);
  if (n) return std::optional<double>(n.value());
  // A value that is no number is refused as invalid input; any other
  // failure is the read's own.
  if (n.errorKind() == ErrorKind::InvalidInput) return std::optional<double>();
  return n.failure();
}

}  // namespace nephelon

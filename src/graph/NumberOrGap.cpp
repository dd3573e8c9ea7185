#include "graph/NumberOrGap.h"

namespace nephelon {

Result<std::optional<double>> numberOrGap(const RecordSet& r, const Field& column) {
  auto n = r.number(column);
  if (n) return std::optional<double>(n.value());
  // NULL and a value that is no number are refused as invalid input; any
  // other failure is the read's own. Read once, as this runs for every row.
  if (n.errorKind() == ErrorKind::InvalidInput) return std::optional<double>();
  return n.failure();
}

}  // namespace nephelon

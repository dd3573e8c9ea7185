#include "import/ImportProgress.h"

#include "core/TextFileReader.h"
#include "import/ImportWriter.h"

#include <algorithm>

namespace nephelon {

bool ImportProgressMeter::keepGoing(const TextFileReader& file, const ImportWriter& writer) {
  if (!callback_) return true;
  const qint64 bytes = file.bytesRead();
  if (++lines_ < kProgressLines && bytes - lastBytes_ < kProgressBytes) return true;
  lines_ = 0;
  lastBytes_ = bytes;
  // A file that grew since it was opened reads as whole, not beyond.
  const double share = file.size() > 0 ? std::min(1.0, static_cast<double>(bytes) / file.size()) : 1.0;
  return callback_({share, writer.inserted()});
}

}  // namespace nephelon

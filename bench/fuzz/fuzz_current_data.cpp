// libFuzzer target: the current-data reader on a file holding the input.
// The first byte picks the format (odd: RSS, even: sectioned); the rest is
// the file, read as a source's refresh reads it. Every failure must be
// reported once, the busy pointer left as it was found, and the reader
// must never crash, hang or grow without bound.

#include "FuzzEnv.h"
#include "sources/SourceRefresh.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nephelon;
  if (size == 0) return 0;
  fuzz::FuzzEnv& f = fuzz::fuzzEnv();
  const bool rss = (data[0] & 1) != 0;
  const QString path = f.writeFile(QStringLiteral("current.dat"), data + 1, size - 1);
  Source source;
  source.sourceFileName = path;
  source.sourceType = rss ? Source::kRss : Source::kHeavyWeather;
  Reading reading;
  const long before = f.errors.reports;
  const bool read = refreshSource(f.env, source, reading);
  const long reported = f.errors.reports - before;
  if (reported > 1 || (read && reported != 0)) __builtin_trap();
  if (f.ui.busyDepth != 0) __builtin_trap();
  return 0;
}

// libFuzzer target: the date and time parser on the input as text (UTF-8).
// A date it accepts must be a real one: written back in a form the parser
// reads, it parses to the same instant.

#include "core/DateFormat.h"
#include "core/DateParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nephelon;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto t = parseDateTime(text);
  if (!t) return 0;
  if (!std::isfinite(t->dayNumber())) __builtin_trap();
  const auto c = t->civil();
  if (c.year < 1000 || c.year > 9999) return 0;  // not every year has four digits
  const QString written = formatDateTime(*t, u"dd/mm/yyyy hh:nn:ss");
  const auto again = parseDateTime(written);
  if (!again || again->secondsTo(*t) != 0) __builtin_trap();
  return 0;
}

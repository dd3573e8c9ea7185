// libFuzzer target: the server's request parser fed the input in arrivals
// (the first byte sets their size), flushed at the end as after the pause.
// Traps when a request does not match the bytes it came from, when bytes
// are neither taken nor skipped, when the parser stops making progress, or
// when what waits passes the bound without being flagged.

#include "remote/RequestParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using namespace nephelon;

void check(const Request& r) {
  const QByteArray& t = r.text;
  switch (r.kind) {
    case Request::Kind::List:
      if (t != "LS") __builtin_trap();
      break;
    case Request::Kind::Quit:
      if (t != "QT") __builtin_trap();
      break;
    case Request::Kind::Data:
      if (!t.startsWith("RQ")) __builtin_trap();
      if (r.day && !r.dated) __builtin_trap();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const qsizetype chunk = 1 + data[0] % 64;
  const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  constexpr qsizetype kBound = 256;
  RequestParser parser(kBound);
  qint64 taken = 0;
  const auto drain = [&](bool flush) {
    // Every request takes at least two bytes, so more than that is a loop.
    for (qsizetype n = 0; auto r = parser.next(flush); ++n) {
      if (n > input.size()) __builtin_trap();
      check(*r);
      taken += r->text.size();
    }
  };
  for (qsizetype at = 0; at < input.size(); at += chunk) {
    const qsizetype piece = std::min(chunk, input.size() - at);
    parser.append(QByteArrayView(input).sliced(at, piece));
    drain(false);
    if (parser.overflowed()) return 0;  // the server drops the client here
    if (parser.pendingBytes() > kBound) __builtin_trap();
  }
  drain(true);
  // What was fed is taken, skipped, or still waits (a request's beginning).
  if (taken + parser.skippedBytes() + parser.pendingBytes() != input.size()) __builtin_trap();
  return 0;
}

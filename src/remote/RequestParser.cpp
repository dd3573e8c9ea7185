/*
 * Cuts a client's byte stream into requests, always working at the front of one buffer. Each round
 * of next() either drops bytes that begin no request, takes a complete request off the front, or
 * returns nothing and leaves the bytes for a later call. A completed request resets the count
 * behind overflowed(), while the total of skipped bytes keeps growing.
 */
#include "remote/RequestParser.h"

#include "core/Numbers.h"

namespace nephelon {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// How many of the first bytes of text fit "dd/mm/yyyy"; 10 for a whole date.
qsizetype datePrefix(QByteArrayView text) {
  static constexpr char kPattern[] = "99/99/9999";
  qsizetype n = 0;
  while (n < 10 && n < text.size()) {
    const bool fits = kPattern[n] == '9' ? isDigit(text[n]) : text[n] == '/';
    if (!fits) break;
    ++n;
  }
  return n;
}

// Expects digits only, which datePrefix has checked; four at most, so the int cannot overflow.
int number(QByteArrayView digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

void RequestParser::skip(qsizetype n) {
  skipped_ += n;
  skippedSinceRequest_ += n;
  buffer_.remove(0, n);
}

std::optional<Request> RequestParser::next(bool flush) {
  waitingForDate_ = false;
  for (;;) {
    const QByteArrayView b(buffer_);
    if (b.isEmpty()) return std::nullopt;
    const char c = b[0];
    if (c != 'L' && c != 'Q' && c != 'R') {
      // Skip to the next byte that may begin a request.
      qsizetype n = 1;
      while (n < b.size() && b[n] != 'L' && b[n] != 'Q' && b[n] != 'R') ++n;
      skip(n);
      continue;
    }
    if (b.size() < 2) return std::nullopt;
    if (c == 'L' || c == 'Q') {
      if (b[1] != (c == 'L' ? 'S' : 'T')) {
        // Drops one byte only, since the next may begin a request: "LLS" loses its first L and
        // then yields "LS".
        skip(1);
        continue;
      }
      Request r;
      r.kind = c == 'L' ? Request::Kind::List : Request::Kind::Quit;
      r.text = buffer_.left(2);
      buffer_.remove(0, 2);
      skippedSinceRequest_ = 0;
      return r;
    }
    // "RQ[" id "]" [date]
    if (b[1] != 'Q' || (b.size() >= 3 && b[2] != '[')) {
      skip(1);
      continue;
    }
    const qsizetype close = buffer_.indexOf(']', 3);
    // Also reached with just "RQ" or "RQ[1" so far; the rest may still come.
    if (close < 0) return std::nullopt;
    const QByteArrayView after = b.sliced(close + 1);
    const qsizetype fit = datePrefix(after);
    // "RQ[5]12/0" could still grow into a date and waits; "RQ[5]LS" cannot and is complete
    // undated.
    if (fit < 10 && fit == after.size() && !flush) {
      waitingForDate_ = true;
      return std::nullopt;
    }
    Request r;
    r.kind = Request::Kind::Data;
    const auto id = leadingInt32(QString::fromLatin1(b.sliced(3, close - 3)));
    r.idValid = id.ok();
    r.id = id.valueOr(0);
    qsizetype length = close + 1;
    if (fit == 10) {
      r.dated = true;
      // For "05/03/2024" the slices give 2024, 3 and 5. The views point into buffer_, so they must
      // be read before the remove below.
      r.day = DateTime::fromCivil(number(after.sliced(6, 4)), number(after.sliced(3, 2)), number(after.sliced(0, 2)));
      length += 10;
    }
    r.text = buffer_.left(length);
    buffer_.remove(0, length);
    skippedSinceRequest_ = 0;
    return r;
  }
}

}  // namespace nephelon

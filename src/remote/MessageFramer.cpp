/*
 * Keeps the bytes in one buffer and moves offsets over it: append() notes where each terminator
 * lies, next() cuts at the oldest one noted. The offsets count from the buffer's start, so
 * dropping bytes must shift them together.
 */
#include "remote/MessageFramer.h"

#include "remote/RemoteProtocol.h"

#include <algorithm>

namespace nephelon {

bool MessageFramer::append(QByteArrayView bytes) {
  buffer_.append(bytes);
  const QByteArrayView end(kMessageEnd, kMessageEndLength);
  for (;;) {
    const qsizetype at = buffer_.indexOf(end, scanFrom_);
    if (at < 0) break;
    // Tested at each terminator, so a long message fails even when it arrives whole; untaken
    // messages before it are dropped too.
    if (at - openFrom_ > maxMessageBytes_) {
      clear();
      return false;
    }
    ends_.push_back(at);
    ++opened_;
    openFrom_ = at + kMessageEndLength;
    scanFrom_ = openFrom_;
  }
  // A terminator may still begin in the last four bytes.
  scanFrom_ = std::max(openFrom_, buffer_.size() - (kMessageEndLength - 1));
  if (openBytes() > maxMessageBytes_) {
    clear();
    return false;
  }
  return true;
}

std::optional<QByteArray> MessageFramer::next() {
  if (ends_.empty()) return std::nullopt;
  const qsizetype at = ends_.front();
  ends_.pop_front();
  QByteArray message = buffer_.mid(start_, at - start_);
  start_ = at + kMessageEndLength;
  // Drop what was taken once it is most of the buffer: amortised linear.
  if (start_ >= 65536 && start_ * 2 >= buffer_.size()) {
    buffer_.remove(0, start_);
    // With 70000 of 100000 bytes taken, a terminator noted at 90000 moves to 20000.
    for (qsizetype& e : ends_) e -= start_;
    scanFrom_ -= start_;
    openFrom_ -= start_;
    start_ = 0;
  }
  return message;
}

void MessageFramer::clear() {
  buffer_.clear();
  buffer_.squeeze();
  ends_.clear();
  ++opened_;
  start_ = scanFrom_ = openFrom_ = 0;
}

}  // namespace nephelon

#pragma once
// Cuts the byte stream from a server into messages at each "[END]".
//
// Bytes are appended as they arrive; complete messages come out in order,
// each exactly once, without the terminator. A message of fewer than two
// characters comes out like any other (the caller ignores it), so it never
// holds up the messages behind it.
//
// Bounded: a message (complete or still open) longer than maxMessageBytes
// makes append fail; the stream cannot be trusted past that point and the
// caller drops the connection. Apart from that limit, what the framer holds
// is what the caller appended and has not taken yet, so a caller that reads
// only when pendingBytes() is small keeps memory small.
//
// Each byte is scanned for the terminator once (a terminator split across
// two arrivals is found), and taken messages are released in bulk, so a long
// stream costs linear time.

#include <QByteArray>
#include <QByteArrayView>
#include <deque>
#include <optional>

namespace nephelon {

class MessageFramer {
 public:
  // 16 MiB: far above a day of readings in one message, far below what a
  // desktop notices.
  static constexpr qsizetype kDefaultMaxMessageBytes = qsizetype{16} * 1024 * 1024;

  explicit MessageFramer(qsizetype maxMessageBytes = kDefaultMaxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

  // False when a message now passes the limit; the framer is then empty.
  [[nodiscard]] bool append(QByteArrayView bytes);
  // The next complete message, if there is one.
  [[nodiscard]] std::optional<QByteArray> next();
  [[nodiscard]] bool hasMessage() const { return !ends_.empty(); }

  // Bytes appended and not yet taken (complete messages and the open one).
  [[nodiscard]] qsizetype pendingBytes() const { return buffer_.size() - start_; }
  // Bytes of the message still waiting for its terminator.
  [[nodiscard]] qsizetype openBytes() const { return buffer_.size() - openFrom_; }
  [[nodiscard]] qsizetype maxMessageBytes() const { return maxMessageBytes_; }
  // The message still waiting for its terminator, as far as it has come;
  // valid until the framer is next changed.
  [[nodiscard]] QByteArrayView openMessage() const { return QByteArrayView(buffer_).sliced(openFrom_); }
  // Changes whenever a new message opens (after a terminator, or a clear),
  // so a caller can tell the open message from the one it saw before.
  [[nodiscard]] quint64 openMessageNumber() const { return opened_; }

  void clear();

 private:
  qsizetype maxMessageBytes_;
  QByteArray buffer_;
  qsizetype start_ = 0;         // first byte not yet taken
  qsizetype scanFrom_ = 0;      // first position where a terminator may start
  qsizetype openFrom_ = 0;      // first byte after the last terminator found
  std::deque<qsizetype> ends_;  // positions of terminators found, not taken
  quint64 opened_ = 0;
};

}  // namespace nephelon

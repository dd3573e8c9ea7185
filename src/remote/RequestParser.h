#pragma once
// Reads the requests of one client from its byte stream. Requests have no
// terminator ("LS", "QT", "RQ[id]", "RQ[id]dd/mm/yyyy", back to back), so
// a request is complete when the bytes after it show where it ends:
//  - "RQ[id]" followed by anything that cannot begin a date is complete
//    without one; followed by "dd/mm/yyyy" it is complete with it.
//  - "RQ[id]" at the very end of what has arrived may still get a date: it
//    waits until more bytes come or the caller says no more are coming
//    (flush), which the server does after a short pause.
// Bytes that cannot begin a request are skipped and counted.
//
// Bounded: at most maxPendingBytes may come between two complete requests,
// whether they wait for a request to complete or were skipped as bytes that
// begin none; past that, overflowed() is true and the client is to be
// dropped, so a stream of garbage cannot hold a client forever.

#include "core/DateTime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace nephelon {

struct Request {
  enum class Kind { List, Data, Quit };
  Kind kind = Kind::List;
  QByteArray text;              // as received, for the log
  qint32 id = 0;                // Data
  bool idValid = true;          // false: the identifier is out of range
  bool dated = false;           // Data with a day
  std::optional<DateTime> day;  // dated and a real day
};

class RequestParser {
 public:
  static constexpr qsizetype kDefaultMaxPendingBytes = 64 * 1024;

  explicit RequestParser(qsizetype maxPendingBytes = kDefaultMaxPendingBytes) : maxPendingBytes_(maxPendingBytes) {}

  void append(QByteArrayView bytes) { buffer_.append(bytes); }
  // The next complete request. With flush, a request at the end that could
  // still get a date is taken without one.
  [[nodiscard]] std::optional<Request> next(bool flush = false);

  [[nodiscard]] qsizetype pendingBytes() const { return buffer_.size(); }
  // Bytes since the last complete request: skipped ones and those waiting.
  [[nodiscard]] qsizetype sinceRequest() const { return skippedSinceRequest_ + buffer_.size(); }
  // Room before the bound; the caller reads no more than this.
  [[nodiscard]] qsizetype room() const { return maxPendingBytes_ - sinceRequest(); }
  // True when more than the bound came since the last complete request.
  [[nodiscard]] bool overflowed() const { return sinceRequest() > maxPendingBytes_; }
  [[nodiscard]] qsizetype maxPendingBytes() const { return maxPendingBytes_; }
  // True when what waits is a request that only lacks a possible date.
  [[nodiscard]] bool waitingForDate() const { return waitingForDate_; }
  [[nodiscard]] qint64 skippedBytes() const { return skipped_; }

 private:
  void skip(qsizetype n);

  qsizetype maxPendingBytes_;
  QByteArray buffer_;
  qint64 skipped_ = 0;
  qsizetype skippedSinceRequest_ = 0;
  bool waitingForDate_ = false;
};

}  // namespace nephelon

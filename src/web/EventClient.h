#pragma once
// One connected client of the event stream (web/EventStream.h): the bytes
// queued for it, bounded, and whether its connection waits for more.
//
// The stream pushes; the server's connection reads. A connection that finds
// nothing to read parks (its server suspends it) under the client's lock, and
// the next push wakes it, so a wake never comes before the park it answers.
// A push past the bound drops the client: its queue is freed and its
// connection cut, so a client that stops reading costs neither memory nor
// time. Thread-safe.

#include <QByteArray>
#include <deque>
#include <functional>
#include <mutex>

namespace nephelon {

class EventClient {
 public:
  struct Hooks {
    std::function<void()> wake;  // resume a parked connection; called outside the lock
    std::function<void()> cut;   // end a connection that is not parked; called under the lock
  };

  EventClient(qsizetype capacity, Hooks hooks);

  // Queues bytes; false when the client is dropped, now or before.
  bool push(const QByteArray& bytes);
  // Up to max queued bytes into buffer. With none queued, calls park (the
  // server suspends the connection) and gives 0; -1 once the client is
  // closed or dropped.
  [[nodiscard]] qint64 read(char* buffer, qint64 max, const std::function<void()>& park);
  // Ends the stream (the server stops): a parked connection is woken to see
  // it, any other cut.
  void close();
  // The connection is gone: the hooks are never called again.
  void detach();
  [[nodiscard]] bool dropped() const;

 private:
  // Takes the wake from a parked connection, to be called outside the lock.
  std::function<void()> unpark();

  const qsizetype capacity_;
  Hooks hooks_;
  mutable std::mutex mutex_;
  std::deque<QByteArray> chunks_;
  qsizetype head_ = 0;  // bytes of chunks_.front() already read
  qsizetype queued_ = 0;
  bool parked_ = false;
  bool closed_ = false;
  bool dropped_ = false;
  bool detached_ = false;
};

}  // namespace nephelon

#pragma once
// Internal to src/db: one open SQLite connection, the engine's own handle.
// Database, RecordSet and Transaction share it through shared_ptr, so it is
// closed only after the last statement on it is gone. Every operation opens
// one, so it is opened without Qt's driver and its registry of named
// connections, which cost more than the engine's own open.

#include "core/Result.h"
#include "db/WaitingWriters.h"

#include <QString>
#include <memory>

struct sqlite3;

namespace nephelon {

class Connection {
 public:
  // Opens an existing file for reading and writing (or, with readOnly, for
  // reading only); never creates one.
  [[nodiscard]] static Result<std::shared_ptr<Connection>> open(const QString& path, bool readOnly = false);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] sqlite3* raw() const { return raw_; }
  [[nodiscard]] const QString& path() const { return path_; }

  // Runs a statement already in SQLite's dialect; for the layer's own
  // housekeeping (pragmas, BEGIN, COMMIT, ROLLBACK).
  [[nodiscard]] Status execNative(const QString& sql);

  // BEGIN IMMEDIATE: the write lock, at once when it is free; otherwise
  // announced as a waiting writer (WaitingWriters.h) and waited for up to
  // the busy timeout.
  [[nodiscard]] Status beginImmediate();
  // Whether a transaction is open: after some failures (a full disk) the
  // engine has already rolled it back by itself.
  [[nodiscard]] bool inTransaction() const;
  // The writers waiting for this file's write lock.
  [[nodiscard]] WaitingWriters& waitingWriters() { return waiting_; }

  // The engine's description of its last failure on this connection.
  [[nodiscard]] QString lastEngineError() const;

 private:
  explicit Connection(QString path);
  QString path_;
  sqlite3* raw_ = nullptr;
  WaitingWriters waiting_;
};

}  // namespace nephelon

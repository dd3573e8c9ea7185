#pragma once
// Internal to src/db: one open SQLite connection under a name of its own.
// Database, RecordSet and Transaction share it through shared_ptr, so it is
// closed and unregistered only after the last query on it is gone; that
// order is what keeps Qt from dropping a connection that is still in use.

#include "core/Result.h"
#include "db/WaitingWriters.h"

#include <QSqlDatabase>
#include <QSqlError>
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

  [[nodiscard]] QSqlDatabase& handle() { return db_; }
  // The driver's own connection, for what Qt's layer makes slow (binding
  // values per row) or does not offer (the transaction state).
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
  Connection(QString name, QString path);
  QString name_;
  QString path_;
  QSqlDatabase db_;
  sqlite3* raw_ = nullptr;
  WaitingWriters waiting_;
};

// The description of a driver error: SQLite's own message where there is one.
[[nodiscard]] QString describe(const QSqlError& error);

}  // namespace nephelon

#pragma once
// A transaction on one connection, begun by Database::transaction(). It is
// rolled back when the guard goes away uncommitted, so an operation that
// fails half way leaves the database as it found it.
//
// BEGIN IMMEDIATE takes the write lock before anything is read, so a
// transaction never fails half way because another process wrote first, and
// what it reads stays true until it commits (a test for a row and the insert
// that depends on it are one step). When the lock is taken by another
// process, the transaction announces that it waits (WaitingWriters.h) and
// waits up to the busy timeout; a long import lets it in at its next batch.

#include "core/Result.h"

#include <QString>
#include <memory>

namespace nephelon {

class Connection;

class Transaction {
 public:
  ~Transaction();
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Whether BEGIN succeeded; if not, error() says why and commit() fails.
  [[nodiscard]] bool ok() const { return error_.isEmpty(); }
  [[nodiscard]] const QString& error() const { return error_; }
  [[nodiscard]] Error failure() const { return Error(ErrorKind::Database, error_); }

  // Makes the changes permanent. After a failed commit the guard still
  // rolls back.
  [[nodiscard]] Status commit();

 private:
  friend class Database;
  explicit Transaction(std::shared_ptr<Connection> connection);
  std::shared_ptr<Connection> connection_;
  bool open_ = false;
  QString error_;
};

}  // namespace nephelon

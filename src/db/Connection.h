#pragma once
// Internal to src/db: one open connection, on the engine's own handle: an
// SQLite file (sqlite3) or a PostgreSQL database (libpq), told apart by the
// name (DatabaseName.h). Database, RecordSet and Transaction share it
// through shared_ptr, so it is closed only after the last statement on it is
// gone. Nearly every operation opens one, so it is opened without Qt's
// driver and its registry of named connections, which cost more than the
// engine's own open.

#include "core/Result.h"
#include "db/DatabaseName.h"
#include "db/WaitingWriters.h"

#include <QString>
#include <functional>
#include <memory>

struct sqlite3;
struct pg_conn;

namespace nephelon {

struct PgCursor;

class Connection {
 public:
  // Opens an existing database for reading and writing (or, with readOnly,
  // for reading only); never creates one.
  [[nodiscard]] static Result<std::shared_ptr<Connection>> open(const QString& path, bool readOnly = false);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] Engine engine() const { return pg_ != nullptr ? Engine::PostgreSQL : Engine::SQLite; }
  [[nodiscard]] sqlite3* raw() const { return raw_; }
  [[nodiscard]] pg_conn* pg() const { return pg_; }
  [[nodiscard]] const QString& path() const { return path_; }

  // Runs statements already in the engine's dialect; for the layer's own
  // housekeeping (pragmas, BEGIN, COMMIT, ROLLBACK). On PostgreSQL several
  // may be given, separated by ";".
  [[nodiscard]] Status execNative(const QString& sql);

  // The write lock, at once when it is free; otherwise waited for up to 5 s.
  // SQLite: BEGIN IMMEDIATE, the wait announced (WaitingWriters.h).
  // PostgreSQL: BEGIN and a transaction-level advisory lock that every
  // writer of this program takes, so writers on many machines follow one
  // another as they do on one file; the server queues the waiters.
  [[nodiscard]] Status beginImmediate();
  // COMMIT; fails when the engine rolled the transaction back instead.
  [[nodiscard]] Status commit();
  // A write outside any transaction, in one of its own begun as every
  // writer begins (beginImmediate), so that it waits its turn beside a long
  // import instead of timing out behind it. SQLite only: inside a
  // transaction, and on PostgreSQL, write runs as it is.
  [[nodiscard]] Result<int> writeAlone(const std::function<Result<int>()>& write);
  // Whether a transaction is open that can still commit: after some
  // failures (a full disk; on PostgreSQL any failed statement) the engine
  // has already rolled it back, or will.
  [[nodiscard]] bool inTransaction() const;
  // Whether another writer waits for the write lock now.
  [[nodiscard]] bool writerWaiting();
  // Returns once no writer waits for the lock, or after two seconds.
  void letWaitingWritersIn();

  // PostgreSQL: whether the server is gone from this connection (a restart,
  // a terminated backend, a dropped socket); libpq knows it once a command
  // has failed on it.
  [[nodiscard]] bool lost() const;
  // Whether the next operation may start on this connection as on a fresh
  // one: still connected, no transaction open, nothing still arriving.
  [[nodiscard]] bool idle() const;

  // The engine's description of its last failure on this connection.
  [[nodiscard]] QString lastEngineError() const;

  // PostgreSQL: a connection carries one command at a time, so the rows a
  // cursor is still receiving are read into it before another is sent.
  // A COPY in flight (copyLater) is waited for too.
  void beforeCommand();
  PgCursor* receiving = nullptr;

  // PostgreSQL: a COPY ... FROM STDIN (command, after any statements it
  // starts with) and its rows in COPY's text form, sent without waiting
  // for the outcome, so that the server writes them while the caller goes
  // on with its own work (an import reads its next lines). Any later
  // command on the connection waits for it first; settleLater() waits and
  // gives the outcome, which the next copyLater() forgets if it was never
  // asked for. A failure before the rows went out is returned here.
  [[nodiscard]] Status copyLater(const QByteArray& command, const QByteArray& rows);
  struct LaterOutcome {
    int changed = 0;      // rows written
    QString failure;      // empty on success
    QByteArray sqlState;  // the server's code for the failure, if it gave one
  };
  [[nodiscard]] LaterOutcome settleLater();
  // A new name for a prepared statement on this connection.
  [[nodiscard]] QByteArray nextStatementName() { return "nephelon_" + QByteArray::number(++statements_); }

 private:
  explicit Connection(QString path);
  [[nodiscard]] static Result<std::shared_ptr<Connection>> openPostgres(const QString& name, bool readOnly);
  void awaitLater();
  QString path_;
  sqlite3* raw_ = nullptr;
  pg_conn* pg_ = nullptr;
  WaitingWriters waiting_;
  int statements_ = 0;
  bool laterInFlight_ = false;
  LaterOutcome later_;
};

}  // namespace nephelon

#pragma once
// Access to one weather database: an SQLite file, or a PostgreSQL database
// named by its connection URI (DatabaseName.h). Every operation opens its own
// Database, uses it and lets it go before returning; nothing is kept open
// between operations, but for the server connections a long-running cycle
// keeps (KeptConnections.h).
//
//   auto db = Database::open(path);            // the file must exist
//   auto rows = db.value().query("SELECT ...");  // Jet dialect, translated
//   auto n = db.value().execute("INSERT ...");   // rows affected
//   Transaction tx = db.value().transaction();  // rolled back unless committed
//   auto st = db.value().prepare("... = ?");     // compiled once, run many times
//
// or, with the reporting and busy pointer every operation shares,
// withDatabase (below).
//
// Open never creates a file: a missing file is an error. A file that is not
// a database, or one without the tables, fails at its first statement. The
// connection waits up to 5 s for a lock held by another process (a reader in
// another program never makes the cycle fail) and writes with
// synchronous=FULL on the file's rollback journal (see Schema.h).
//
// Statements are passed through translateJetSql (JetSql.h) before they reach
// SQLite, so they are written in the dialect the operations are described
// in: #mm/dd/yyyy hh:mm# dates, &, Left/Right/Mid, True/False. A statement
// that cannot be translated fails without reaching the engine. Only one
// statement per call: a second one after a ";" outside quotes is refused by
// the driver.
//
// A statement run once per line of a long file is prepared instead
// (PreparedStatement.h): translated and compiled once, values bound per run.
//
// Database is a handle: copies share the connection, which is closed and
// unregistered when the last Database, RecordSet, Transaction and
// PreparedStatement of it are gone. Use it on one thread.

#include "core/Env.h"
#include "core/Result.h"
#include "db/DatabaseName.h"
#include "db/PreparedStatement.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"

#include <QString>
#include <functional>
#include <memory>

namespace nephelon {

class Connection;

// Whether an operation may write. A reader that must never change the file
// (the server) opens it ReadOnly, and the engine refuses every write.
enum class Access { ReadWrite, ReadOnly };

class Database {
 public:
  [[nodiscard]] static Result<Database> open(const QString& path, Access access = Access::ReadWrite);

  // A forward-only, read-only cursor on the first row of the result.
  [[nodiscard]] Result<RecordSet> query(const QString& jetSql) const;
  // INSERT, UPDATE, DELETE (or DDL); the number of rows changed. Outside a
  // transaction it takes the write lock as a transaction does, so a long
  // import lets it in (Transaction.h).
  [[nodiscard]] Result<int> execute(const QString& jetSql) const;
  // A statement with a ? for each value, translated and compiled now.
  [[nodiscard]] Result<PreparedStatement> prepare(const QString& jetSql) const;
  // BEGIN IMMEDIATE; check ok() on the result.
  [[nodiscard]] Transaction transaction() const;
  // Whether a transaction is open. After some failures (a full disk) the
  // engine has already rolled it back by itself.
  [[nodiscard]] bool inTransaction() const;
  // For a writer of many transactions in a row (an import), between two of
  // them: returns once no other writer is waiting for the write lock, or
  // after two seconds, so that a long import never starves the cycle. A
  // writer that finds the lock taken announces that it waits (Transaction.h).
  void letWaitingWritersIn() const;
  // Whether another writer is waiting for the write lock now: a writer of
  // long transactions asks between its statements and commits early.
  [[nodiscard]] bool writerWaiting() const;

  // One transaction that rebuilds the next stale days of the daily summary
  // (HistoryDays.h), however few; for the summary's build.
  [[nodiscard]] Status rebuildStaleDays() const;

  [[nodiscard]] const QString& path() const;
  [[nodiscard]] Engine engine() const;
  // Statements in the engine's own dialect, not translated; for the layer's
  // own work on the schema (several, separated by ";", on PostgreSQL).
  [[nodiscard]] Status executeNative(const QString& sql) const;

 private:
  friend class BulkInsert;
  friend class KeptConnections;
  explicit Database(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  std::shared_ptr<Connection> connection_;
};

// The shape every database operation shares:
//  - an empty path: nothing happens, nothing is reported, failure returned;
//  - otherwise the busy pointer shows while the database is opened and body
//    runs; the connection (and everything body made of it) is released on
//    every path before the error, if any, is reported;
//  - a failure to open or a failure returned by body is reported once
//    through env as title + CR LF + description, and returned. Either names
//    the file: a failure to open does by itself, one of body is followed by
//    " (" + path + ")" (databaseFailure).
[[nodiscard]] Status withDatabase(const Env& env, const QString& path, const QString& title,
                                  const std::function<Status(const Database&)>& body,
                                  Access access = Access::ReadWrite);
// The same shape around run, which opens the database at path and runs
// body on it as onDatabase does (or on a connection it keeps).
[[nodiscard]] Status withDatabase(const Env& env, const QString& path, const QString& title,
                                  const std::function<Status()>& run);

// withDatabase without the Env, for readers whose callers report: no busy
// pointer and no report; an empty path fails, and a failure names the file
// as withDatabase's do.
[[nodiscard]] Status onDatabase(const QString& path, const std::function<Status(const Database&)>& body,
                                Access access = Access::ReadWrite);

// A failure on the database file at path, naming the file: description
// + " (" + path + ")". With two databases about, a message without the path
// would not say which one failed.
[[nodiscard]] QString databaseFailure(const QString& description, const QString& path);

}  // namespace nephelon

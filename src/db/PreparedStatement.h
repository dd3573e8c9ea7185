#pragma once
// A statement translated and compiled once, then run many times with new
// values: the form for work that repeats one statement per line of a file.
//
//   auto insert = db.prepare("INSERT INTO History (WindDir, DateRead) VALUES (?, ?)");
//   if (!insert) return insert.failure();
//   auto n = insert.value().execute({QStringLiteral("NNE"), when});   // rows changed
//   auto rows = lookup.value().query({qint32{3}});                      // a RecordSet
//
// The text is in the Jet dialect (JetSql.h) with a ? outside quotes for
// each value; it is translated and prepared when Database::prepare is
// called, so a statement the translator or the engine refuses fails there.
// Each run binds exactly as many values (SqlValue.h) as the text has ?, in
// order; any other count is an error and nothing runs. The engine's other
// placeholder forms (:name, ?1, @name) are refused. Values never become
// part of the statement's text: quotes, #, &, -- and ; in a value are data.
//
// Rows: the RecordSet of query() reads the rows of that run. The statement
// has one cursor, so running it again (or release()) ends the rows of the
// previous run: a RecordSet of an earlier run is then at its end, and reading
// a field of it fails. release() lets the engine go of the rows early (a
// SELECT left on a row keeps reading the table) and keeps the statement
// prepared.
//
// The statement is the engine's own, values bound by position: binding
// through Qt's layer cost more than the statement itself on a long import.
//
// A PreparedStatement is a handle: copies share the statement, and the
// connection stays open until the Database and every RecordSet, Transaction
// and PreparedStatement of it are gone. Use it on the Database's thread.

#include "core/Result.h"
#include "db/RecordSet.h"
#include "db/SqlValue.h"

#include <initializer_list>
#include <memory>
#include <span>

namespace nephelon {

class Connection;
struct PgCursor;
struct StatementCursor;

class PreparedStatement {
 public:
  // SELECT: a forward-only cursor on the first row of this run's result.
  [[nodiscard]] Result<RecordSet> query(std::span<const SqlValue> values) const;
  [[nodiscard]] Result<RecordSet> query(std::initializer_list<SqlValue> values) const {
    return query(std::span<const SqlValue>(values.begin(), values.size()));
  }
  // INSERT, UPDATE, DELETE: the number of rows changed.
  [[nodiscard]] Result<int> execute(std::span<const SqlValue> values) const;
  [[nodiscard]] Result<int> execute(std::initializer_list<SqlValue> values) const {
    return execute(std::span<const SqlValue>(values.begin(), values.size()));
  }
  // Ends the rows of the last run; the statement stays ready to run again.
  void release() const;

  // How many values each run binds.
  [[nodiscard]] int placeholders() const { return placeholders_; }

 private:
  friend class Database;
  // sql is in SQLite's dialect with `placeholders` plain ? marks.
  [[nodiscard]] static Result<PreparedStatement> prepare(std::shared_ptr<Connection> connection, const QString& sql,
                                                         int placeholders);
  // sql is in PostgreSQL's dialect with $1 ... $placeholders.
  [[nodiscard]] static Result<PreparedStatement> preparePostgres(std::shared_ptr<Connection> connection,
                                                                 const QString& sql, int placeholders);
  PreparedStatement(std::shared_ptr<StatementCursor> state, int placeholders)
      : state_(std::move(state)), placeholders_(placeholders) {}
  PreparedStatement(std::shared_ptr<PgCursor> pg, QByteArray name, int placeholders)
      : pg_(std::move(pg)), pgName_(std::move(name)), placeholders_(placeholders) {}
  [[nodiscard]] Status checkValues(std::span<const SqlValue> values) const;
  // Binds the values (copying the texts when rows are to be read after the
  // call) and steps once: true when that step gave a row.
  [[nodiscard]] Result<bool> run(std::span<const SqlValue> values, bool keepTexts) const;

  std::shared_ptr<StatementCursor> state_;  // SQLite
  std::shared_ptr<PgCursor> pg_;            // PostgreSQL, a statement prepared on the server
  QByteArray pgName_;
  int placeholders_;
};

}  // namespace nephelon

/*
 * Gives the weather operations one interface to both engines. Statements handed to query, execute
 * and prepare are first translated from the Jet dialect for the engine of the connection, and a
 * failed translation returns before that engine is touched; then the SQLite and PostgreSQL paths
 * part. The cursors, prepared statements and transactions made here take the same shared
 * connection, so they may outlive the Database they came from and act inside whatever transaction
 * is open on it. onDatabase and the two withDatabase functions wrap an operation in opening,
 * naming the failing database and reporting.
 */
#include "db/Database.h"

#include "db/Connection.h"
#include "db/HistoryDays.h"
#include "db/JetSql.h"
#include "db/PgCursor.h"
#include "db/PreparedStatement.h"
#include "db/StatementCursor.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace nephelon {

Result<Database> Database::open(const QString& path, Access access) {
  auto c = Connection::open(path, access == Access::ReadOnly);
  if (!c) return c.failure();
  return Database(c.value());
}

const QString& Database::path() const { return connection_->path(); }

Engine Database::engine() const { return connection_->engine(); }

// The first row is fetched before the RecordSet is made, so a statement that fails as it starts is
// reported from here and not from a later read. onRow is false from the start when the result is
// empty.
Result<RecordSet> Database::query(const QString& jetSql) const {
  if (connection_->engine() == Engine::PostgreSQL) {
    auto sql = translateJetSql(jetSql, nullptr, SqlDialect::PostgreSQL);
    if (!sql) return sql.failure();
    auto cursor = std::make_shared<PgCursor>(connection_);
    auto first = cursor->start(sql.value().toUtf8(), false, PgParameters({}));
    if (!first) return first.failure();
    cursor->onRow = first.value();
    return RecordSet(std::move(cursor), 0);
  }
  auto sql = translateJetSql(jetSql);
  if (!sql) return sql.failure();
  // The engine's own statement: Qt's driver would convert every column of
  // every row, where the operations read two or three of them.
  auto compiled = StatementCursor::compile(connection_, sql.value());
  if (!compiled) return compiled.failure();
  std::shared_ptr<StatementCursor> state = compiled.value();
  auto first = state->step();
  if (!first) return first.failure();
  state->onRow = first.value();
  return RecordSet(std::move(state), 0);
}

Result<int> Database::execute(const QString& jetSql) const {
  // PostgreSQL needs no writeAlone here: outside a transaction the server commits a single
  // statement by itself.
  if (connection_->engine() == Engine::PostgreSQL) {
    auto sql = translateJetSql(jetSql, nullptr, SqlDialect::PostgreSQL);
    if (!sql) return sql.failure();
    connection_->beforeCommand();
    // The extended protocol: one statement only, as on SQLite.
    PgResult done(
        PQexecParams(connection_->pg(), sql.value().toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    return postgresChanges(done.get(), connection_->pg());
  }
  auto sql = translateJetSql(jetSql);
  if (!sql) return sql.failure();
  // Compiling, running and counting all happen inside the callback, so under the write lock when
  // writeAlone takes it. The count is read before the callback returns, while this statement is
  // still the last change on the connection.
  return connection_->writeAlone([&]() -> Result<int> {
    auto compiled = StatementCursor::compile(connection_, sql.value());
    if (!compiled) return compiled.failure();
    // A statement is finished only when step gives false; one that also yields rows is drained
    // here, its rows dropped.
    for (;;) {
      auto row = compiled.value()->step();
      if (!row) return row.failure();
      if (!row.value()) break;
    }
    return sqlite3_changes(connection_->raw());
  });
}

Result<PreparedStatement> Database::prepare(const QString& jetSql) const {
  // The translation fills marks, and its size becomes the number of values the statement expects
  // on each run.
  std::vector<qsizetype> marks;
  if (connection_->engine() == Engine::PostgreSQL) {
    auto sql = translateJetSql(jetSql, &marks, SqlDialect::PostgreSQL);
    if (!sql) return sql.failure();
    return PreparedStatement::preparePostgres(connection_, sql.value(), static_cast<int>(marks.size()));
  }
  auto sql = translateJetSql(jetSql, &marks);
  if (!sql) return sql.failure();
  return PreparedStatement::prepare(connection_, sql.value(), static_cast<int>(marks.size()));
}

Transaction Database::transaction() const { return Transaction(connection_); }

// The refresh works on this Database's own connection, so its writes belong to tx and become
// permanent together at the commit.
Status Database::rebuildStaleDays() const {
  Transaction tx = transaction();
  if (!tx.ok()) return tx.failure();
  refreshStaleDays(*connection_, true);
  return tx.commit();
}

bool Database::inTransaction() const { return connection_->inTransaction(); }

void Database::letWaitingWritersIn() const { connection_->letWaitingWritersIn(); }

Status Database::executeNative(const QString& sql) const { return connection_->execNative(sql); }

bool Database::writerWaiting() const { return connection_->writerWaiting(); }

QString databaseFailure(const QString& description, const QString& path) {
  return description + QStringLiteral(" (") + shownDatabaseName(path) + u')';
}

Status onDatabase(const QString& path, const std::function<Status(const Database&)>& body, Access access) {
  if (path.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("No database path given."));
  auto db = Database::open(path, access);
  if (!db) return db.failure();  // names the file already
  Status done = body(db.value());
  // The error kind is kept, so callers can still tell failures apart after the text has gained the
  // name.
  if (!done) return Error(done.errorKind(), databaseFailure(done.error(), path));
  return done;
}

Status withDatabase(const Env& env, const QString& path, const QString& title,
                    const std::function<Status(const Database&)>& body, Access access) {
  return withDatabase(env, path, title, [&] { return onDatabase(path, body, access); });
}

Status withDatabase(const Env& env, const QString& path, const QString& title, const std::function<Status()>& run) {
  // With an empty path run is still called, and its result goes back without a report; in the
  // overload above, onDatabase then fails before body is reached.
  if (path.isEmpty()) return run();  // nothing shown, nothing reported
  BusyPointer guard(env.ui());
  // The connection is released when run returns, before the report.
  Status result = run();
  if (!result) env.reportError(title, result.error());
  return result;
}

}  // namespace nephelon

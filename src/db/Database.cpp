#include "db/Database.h"

#include "db/Connection.h"
#include "db/HistoryDays.h"
#include "db/JetSql.h"
#include "db/PreparedStatement.h"
#include "db/StatementCursor.h"

#include <sqlite3.h>


namespace nephelon {

Result<Database> Database::open(const QString& path, Access access) {
  auto c = Connection::open(path, access == Access::ReadOnly);
  if (!c) return Error(c.error());
  return Database(c.value());
}

const QString& Database::path() const { return connection_->path(); }

Result<RecordSet> Database::query(const QString& jetSql) const {
  auto sql = translateJetSql(jetSql);
  if (!sql) return Error(sql.error());
  // The engine's own statement: Qt's driver would convert every column of
  // every row, where the operations read two or three of them.
  auto compiled = StatementCursor::compile(connection_, sql.value());
  if (!compiled) return Error(compiled.error());
  std::shared_ptr<StatementCursor> state = compiled.value();
  auto first = state->step();
  if (!first) return Error(first.error());
  state->onRow = first.value();
  return RecordSet(std::move(state), 0);
}

Result<int> Database::execute(const QString& jetSql) const {
  auto sql = translateJetSql(jetSql);
  if (!sql) return Error(sql.error());
  auto compiled = StatementCursor::compile(connection_, sql.value());
  if (!compiled) return Error(compiled.error());
  for (;;) {
    auto row = compiled.value()->step();
    if (!row) return Error(row.error());
    if (!row.value()) break;
  }
  return sqlite3_changes(connection_->raw());
}

Result<PreparedStatement> Database::prepare(const QString& jetSql) const {
  std::vector<qsizetype> marks;
  auto sql = translateJetSql(jetSql, &marks);
  if (!sql) return Error(sql.error());
  return PreparedStatement::prepare(connection_, sql.value(), static_cast<int>(marks.size()));
}

Transaction Database::transaction() const { return Transaction(connection_); }

Status Database::rebuildStaleDays() const {
  Transaction tx = transaction();
  if (!tx.ok()) return Error(tx.error());
  refreshStaleDays(*connection_, true);
  return tx.commit();
}

bool Database::inTransaction() const { return connection_->inTransaction(); }

void Database::letWaitingWritersIn() const { connection_->waitingWriters().letWaitingWritersIn(); }

bool Database::writerWaiting() const { return connection_->waitingWriters().anyWaiting(); }

QString databaseFailure(const QString& description, const QString& path) {
  return description + QStringLiteral(" (") + path + u')';
}

Status withDatabase(const Env& env, const QString& path, const QString& title,
                    const std::function<Status(const Database&)>& body, Access access) {
  if (path.isEmpty()) return Error(QStringLiteral("No database path given."));
  BusyPointer guard(env.ui());
  Status result = [&]() -> Status {
    auto db = Database::open(path, access);
    if (!db) return Error(db.error());  // names the file already
    Status done = body(db.value());
    if (!done) return Error(databaseFailure(done.error(), path));
    return done;
  }();
  if (!result) env.reportError(title, result.error());
  return result;
}

}  // namespace nephelon

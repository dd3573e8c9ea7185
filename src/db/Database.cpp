#include "db/Database.h"

#include "db/Connection.h"
#include "db/JetSql.h"
#include "db/PreparedStatement.h"
#include "db/RecordSetState.h"

#include <QSqlError>
#include <QSqlQuery>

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
  auto state = std::make_shared<RecordSet::State>(connection_);
  state->query.setForwardOnly(true);
  if (!state->query.exec(sql.value())) return Error(describe(state->query.lastError()));
  state->columns = state->query.record();
  state->onRow = state->query.next();
  if (!state->onRow && state->query.lastError().isValid()) {
    return Error(describe(state->query.lastError()));
  }
  return RecordSet(std::move(state), 0);
}

Result<int> Database::execute(const QString& jetSql) const {
  auto sql = translateJetSql(jetSql);
  if (!sql) return Error(sql.error());
  QSqlQuery q(connection_->handle());
  q.setForwardOnly(true);
  if (!q.exec(sql.value())) return Error(describe(q.lastError()));
  return q.numRowsAffected();
}

Result<PreparedStatement> Database::prepare(const QString& jetSql) const {
  std::vector<qsizetype> marks;
  auto sql = translateJetSql(jetSql, &marks);
  if (!sql) return Error(sql.error());
  // Each ? becomes a name of its own: the driver binds a value by name
  // through one lookup, but by position only after making a name of the
  // number, which on a long import cost more than the insert itself.
  QString text;
  QStringList names;
  qsizetype from = 0;
  const auto refused = [] {
    return Error(QStringLiteral("The statement may take its values only through ?."));
  };
  for (const qsizetype at : marks) {
    // ?1 or ?name: the engine's numbered or named forms, not ours.
    if (at + 1 < sql.value().size()) {
      const QChar next = sql.value()[at + 1];
      if (next.isLetterOrNumber() || next == u'_' || next == u'$') return refused();
    }
    names << QStringLiteral(":p%1").arg(names.size());
    text += QStringView(sql.value()).sliced(from, at - from);
    text += names.back();
    from = at + 1;
  }
  text += QStringView(sql.value()).sliced(from);
  auto state = std::make_shared<RecordSet::State>(connection_);
  state->query.setForwardOnly(true);
  if (!state->query.prepare(text)) return Error(describe(state->query.lastError()));
  // A :name the driver found besides ours would be bound NULL without a word.
  if (state->query.boundValues().size() != names.size()) return refused();
  return PreparedStatement(std::move(state), std::move(names));
}

Transaction Database::transaction() const { return Transaction(connection_); }

Status withDatabase(const Env& env, const QString& path, const QString& title,
                    const std::function<Status(const Database&)>& body, Access access) {
  if (path.isEmpty()) return Error(QStringLiteral("No database path given."));
  BusyPointer guard(env.ui());
  Status result = [&]() -> Status {
    auto db = Database::open(path, access);
    if (!db) return Error(db.error());
    return body(db.value());
  }();
  if (!result) env.reportError(title, result.error());
  return result;
}

}  // namespace nephelon

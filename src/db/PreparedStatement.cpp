#include "db/PreparedStatement.h"

#include "db/PgCursor.h"
#include "db/StatementCursor.h"

#include <QStringEncoder>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace nephelon {

Result<PreparedStatement> PreparedStatement::prepare(std::shared_ptr<Connection> connection, const QString& sql,
                                                     int placeholders) {
  const auto refused = [] {
    return Error(ErrorKind::InvalidInput, QStringLiteral("The statement may take its values only through ?."));
  };
  auto compiled = StatementCursor::compile(std::move(connection), sql, StatementCursor::Runs::Many);
  if (!compiled) return compiled.failure();
  std::shared_ptr<StatementCursor> state = compiled.value();
  sqlite3_stmt* statement = state->statement;
  // Only plain ?: the engine's numbered and named forms (?1, :name, @name,
  // $name) have a name, and one the translator did not count would be bound
  // NULL without a word.
  if (sqlite3_bind_parameter_count(statement) != placeholders) return refused();
  for (int i = 1; i <= placeholders; ++i) {
    if (sqlite3_bind_parameter_name(statement, i) != nullptr) return refused();
  }
  return PreparedStatement(std::move(state), placeholders);
}

Result<PreparedStatement> PreparedStatement::preparePostgres(std::shared_ptr<Connection> connection, const QString& sql,
                                                             int placeholders) {
  // The server infers each value's type from where it stands, as SQLite
  // takes any; values travel as text.
  QByteArray name = connection->nextStatementName();
  connection->beforeCommand();
  PgResult made(PQprepare(connection->pg(), name.constData(), sql.toUtf8().constData(), 0, nullptr));
  if (PQresultStatus(made.get()) != PGRES_COMMAND_OK)
    return Error(ErrorKind::Database, postgresError(made.get(), connection->pg()));
  return PreparedStatement(std::make_shared<PgCursor>(std::move(connection)), std::move(name), placeholders);
}

Status PreparedStatement::checkValues(std::span<const SqlValue> values) const {
  // Every position is bound on every run: the engine keeps the values of
  // the last run, so a short list would silently reuse them.
  if (static_cast<qsizetype>(values.size()) != placeholders_) {
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("The statement takes %1 values; %2 were given.").arg(placeholders_).arg(values.size()));
  }
  for (const SqlValue& v : values) {
    if (!v.bindable()) return Error(ErrorKind::InvalidInput, errors::overflow());
  }
  return success();
}

Result<bool> PreparedStatement::run(std::span<const SqlValue> values, bool keepTexts) const {
  if (auto checked = checkValues(values); !checked) return checked.failure();
  StatementCursor& s = *state_;
  // Whatever the last run's RecordSet still reads is over.
  ++s.run;
  s.onRow = false;
  sqlite3_reset(s.statement);
  // A text bound without a copy must outlive the run: true of execute,
  // whose values outlive the call, not of rows read after it.
  const auto texts = keepTexts ? SQLITE_TRANSIENT : SQLITE_STATIC;
  // Texts reach the engine in its own encoding: one bound as UTF-16 would
  // be converted back, into a fresh allocation, on every run. A QString is
  // encoded into the statement's buffer, sized first so that it does not
  // move while its texts are bound.
  QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
  qsizetype room = 0;
  for (const SqlValue& v : values) {
    const QVariant& q = v.variant();
    if (q.typeId() == QMetaType::QString)
      room += utf8.requiredSpace(static_cast<const QString*>(q.constData())->size());
  }
  if (s.utf8Texts.size() < room) s.utf8Texts.resize(room);
  char* next = s.utf8Texts.data();
  for (int i = 0; i < placeholders_; ++i) {
    const SqlValue& value = values[static_cast<size_t>(i)];
    const QVariant& v = value.variant();
    int rc;
    if (value.isUtf8()) {
      const QByteArrayView bytes = value.utf8Bytes();
      rc = sqlite3_bind_text(s.statement, i + 1, bytes.data(), static_cast<int>(bytes.size()), texts);
    } else {
      switch (v.typeId()) {
        case QMetaType::Double:
          rc = sqlite3_bind_double(s.statement, i + 1, *static_cast<const double*>(v.constData()));
          break;
        case QMetaType::Int:
          rc = sqlite3_bind_int(s.statement, i + 1, *static_cast<const int*>(v.constData()));
          break;
        case QMetaType::QString: {
          const QString& text = *static_cast<const QString*>(v.constData());
          char* const start = next;
          next = utf8.appendToBuffer(next, text);
          rc = sqlite3_bind_text(s.statement, i + 1, start, static_cast<int>(next - start), texts);
          break;
        }
        default:
          rc = sqlite3_bind_null(s.statement, i + 1);
          break;
      }
    }
    if (rc != SQLITE_OK) return Error(ErrorKind::Database, s.connection->lastEngineError());
  }
  auto first = s.step();
  if (!first) {
    sqlite3_reset(s.statement);
    return first.failure();
  }
  return first.value();
}

Result<RecordSet> PreparedStatement::query(std::span<const SqlValue> values) const {
  if (pg_) {
    if (auto checked = checkValues(values); !checked) return checked.failure();
    ++pg_->run;
    auto first = pg_->start(pgName_, true, PgParameters(values));
    if (!first) return first.failure();
    pg_->onRow = first.value();
    return RecordSet(pg_, pg_->run);
  }
  auto first = run(values, true);
  if (!first) return first.failure();
  state_->onRow = first.value();
  return RecordSet(state_, state_->run);
}

Result<int> PreparedStatement::execute(std::span<const SqlValue> values) const {
  if (pg_) {
    if (auto checked = checkValues(values); !checked) return checked.failure();
    ++pg_->run;
    pg_->finish();
    Connection& c = *pg_->connection;
    c.beforeCommand();
    const PgParameters p(values);
    PgResult done(PQexecPrepared(c.pg(), pgName_.constData(), static_cast<int>(p.pointers.size()), p.pointers.data(),
                                 nullptr, nullptr, 0));
    return postgresChanges(done.get(), c.pg());
  }
  return state_->connection->writeAlone([&]() -> Result<int> {
    auto ran = run(values, false);
    if (!ran) return ran.failure();
    const int changed = sqlite3_changes(state_->connection->raw());
    // Done: the statement lets go of the table. Its texts bound without a
    // copy are never read again: the next run binds every position anew.
    sqlite3_reset(state_->statement);
    return changed;
  });
}

void PreparedStatement::release() const {
  if (pg_) {
    ++pg_->run;
    pg_->finish();
    return;
  }
  ++state_->run;
  state_->onRow = false;
  sqlite3_reset(state_->statement);
}

}  // namespace nephelon

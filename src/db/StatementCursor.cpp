/*
 * Runs one compiled SQLite statement and hands out its rows. compile makes the cursor, step moves
 * it to the next row, and the column readers look at the row it stands on, so they have a row to
 * read only after a step that returned true.
 */
#include "db/StatementCursor.h"

#include <sqlite3.h>

namespace nephelon {

// Finalizing null does nothing, so a cursor whose compile failed can be destroyed like any other.
StatementCursor::~StatementCursor() { sqlite3_finalize(statement); }

Result<std::shared_ptr<StatementCursor>> StatementCursor::compile(std::shared_ptr<Connection> connection,
                                                                  const QString& sql, Runs runs) {
  // Held in a variable because tail will point into these bytes.
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* compiled = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(connection->raw(), text.constData(), static_cast<int>(text.size()),
                                    runs == Runs::Many ? SQLITE_PREPARE_PERSISTENT : 0, &compiled, &tail);
  // Owned from here, so every return below finalizes it.
  auto cursor = std::make_shared<StatementCursor>(connection, compiled);
  // Tested before the null check: a failed prepare also leaves compiled null, and its own message
  // would be lost behind "No query".
  if (rc != SQLITE_OK) return Error(ErrorKind::Database, connection->lastEngineError());
  // SQL that is empty or holds only a comment compiles without an error but gives no statement.
  if (compiled == nullptr) return Error(ErrorKind::Database, QStringLiteral("No query"));
  // tail starts just after the first statement: "SELECT 1; " leaves only a blank and passes,
  // "SELECT 1; SELECT 2" is refused.
  if (!QByteArray(tail).trimmed().isEmpty()) {
    return Error(ErrorKind::Database, QStringLiteral("Unable to execute multiple statements at a time"));
  }
  return cursor;
}

Result<bool> StatementCursor::step() {
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    // A further step after this reset would run the statement again from its first row.
    sqlite3_reset(statement);
    return false;
  }
  // The description first: it is the step's, whatever the reset says.
  Error failed(ErrorKind::Database, connection->lastEngineError());
  sqlite3_reset(statement);
  return failed;
}

int StatementCursor::columnCount() const { return sqlite3_column_count(statement); }

QString StatementCursor::columnName(int position) const {
  // As Qt's driver names them: without double quotes.
  return QString::fromUtf8(sqlite3_column_name(statement, position)).remove(u'"');
}

int StatementCursor::storageClass(int position) const { return sqlite3_column_type(statement, position); }

double StatementCursor::real(int position) const { return sqlite3_column_double(statement, position); }

QString StatementCursor::textAt(int position) const {
  // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, position));
  return QString::fromUtf8(text, sqlite3_column_bytes(statement, position));
}

// The view points into SQLite's memory and ends with the next step, reset or finalize; textAt
// makes a copy instead.
QByteArrayView StatementCursor::utf8At(int position) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, position));
  return {text, sqlite3_column_bytes(statement, position)};
}

QVariant StatementCursor::value(int position) const {
  switch (sqlite3_column_type(statement, position)) {
    case SQLITE_INTEGER:
      return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, position)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(statement, position));
    case SQLITE_BLOB: {
      const void* bytes = sqlite3_column_blob(statement, position);
      return QVariant(QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(statement, position)));
    }
    case SQLITE_NULL:
      return QVariant();
    default:
      return QVariant(textAt(position));
  }
}

}  // namespace nephelon

#pragma once
// Internal to src/db: the engine's own statement as the cursor of a
// RecordSet, for a query of Database and for a PreparedStatement alike.
//
// A column is read only when a field of it is asked for, and each read
// takes the value in the storage class the engine holds it in (never a
// conversion by the engine, which would leave the column's type undefined
// for the next read): INTEGER as qlonglong, REAL as double, TEXT as
// QString, BLOB as QByteArray. Those are the types Qt's driver gives.
//
// Stepping runs on the connection's handle, so the busy timeout set when it
// was opened applies: a step that meets a lock waits for it as long as any
// other statement would.

#include "db/RecordSetState.h"

struct sqlite3_stmt;

namespace nephelon {

struct StatementCursor final : RecordSet::State {
  // Takes over statement (it may be null) and finalizes it.
  StatementCursor(std::shared_ptr<Connection> c, sqlite3_stmt* s) : State(std::move(c)), statement(s) {}
  ~StatementCursor() override;

  // The one statement of sql, compiled for a single run (Database::query)
  // or, persistent, for many (PreparedStatement). More than one statement
  // is refused, as Qt's driver refuses it.
  enum class Runs { Once, Many };
  [[nodiscard]] static Result<std::shared_ptr<StatementCursor>> compile(std::shared_ptr<Connection> connection,
                                                                        const QString& sql, Runs runs = Runs::Once);

  // After the last row or a failure the statement is reset, so that it
  // holds no lock on the file while its RecordSet is kept.
  [[nodiscard]] Result<bool> step() override;
  [[nodiscard]] int columnCount() const override;
  [[nodiscard]] QString columnName(int position) const override;
  [[nodiscard]] QVariant value(int position) const override;
  [[nodiscard]] int storageClass(int position) const override;
  [[nodiscard]] double real(int position) const override;
  [[nodiscard]] QString textAt(int position) const override;
  [[nodiscard]] QByteArrayView utf8At(int position) const override;

  sqlite3_stmt* statement;
  // A PreparedStatement's texts of the current run in UTF-8, kept from run
  // to run so that binding them allocates nothing once it is large enough.
  QByteArray utf8Texts;
};

}  // namespace nephelon

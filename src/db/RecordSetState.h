#pragma once
// Internal to src/db: what a RecordSet handle shares, the cursor of one
// statement. A query of Database runs through Qt's driver (QtCursor); a
// prepared statement runs on the engine's own statement handle
// (StatementCursor, PreparedStatement.cpp), since binding through Qt cost
// more than the statement. The connection lives in the base, so that it
// outlives the statement of the derived cursor (the derived part goes
// first).

#include "db/Connection.h"
#include "db/RecordSet.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace nephelon {

struct RecordSet::State {
  explicit State(std::shared_ptr<Connection> c) : connection(std::move(c)) {}
  virtual ~State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Steps to the next row: true on a row, false past the last.
  [[nodiscard]] virtual Result<bool> step() = 0;
  [[nodiscard]] virtual int columnCount() const = 0;
  [[nodiscard]] virtual QString columnName(int position) const = 0;
  [[nodiscard]] virtual bool isNull(int position) const = 0;
  // The value of the current row: qlonglong, double, QString or QByteArray.
  [[nodiscard]] virtual QVariant value(int position) const = 0;

  std::shared_ptr<Connection> connection;
  bool onRow = false;
  // Counts the runs of a prepared statement; a RecordSet remembers its own.
  quint64 run = 0;
};

struct QtCursor final : RecordSet::State {
  explicit QtCursor(std::shared_ptr<Connection> c) : State(std::move(c)), query(connection->handle()) {}
  [[nodiscard]] Result<bool> step() override {
    if (query.next()) return true;
    if (query.lastError().isValid()) return Error(describe(query.lastError()));
    return false;
  }
  [[nodiscard]] int columnCount() const override { return columns.count(); }
  [[nodiscard]] QString columnName(int position) const override { return columns.fieldName(position); }
  [[nodiscard]] bool isNull(int position) const override { return query.isNull(position); }
  [[nodiscard]] QVariant value(int position) const override { return query.value(position); }

  QSqlQuery query;
  QSqlRecord columns;
};

}  // namespace nephelon

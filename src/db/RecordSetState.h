#pragma once
// Internal to src/db: what a RecordSet handle shares, the cursor of one
// statement (StatementCursor.h, the engine's own statement, for a query of
// Database and a PreparedStatement alike). The connection lives in the
// base, so that it outlives the statement of the derived cursor (the
// derived part goes first).

#include "db/Connection.h"
#include "db/RecordSet.h"

#include <optional>
#include <utility>
#include <vector>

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
  // The value of the current row: qlonglong, double, QString or QByteArray,
  // a null QVariant for NULL.
  [[nodiscard]] virtual QVariant value(int position) const = 0;
  // The storage class of the current row's value, as the engine numbers
  // them (SQLITE_INTEGER ... SQLITE_NULL), and the value read as a double
  // (an integer's too) or as text without a QVariant between: a summary
  // reads a field or two of every row, and the QVariant costs more than the
  // read.
  [[nodiscard]] virtual int storageClass(int position) const = 0;
  [[nodiscard]] virtual double real(int position) const = 0;
  [[nodiscard]] virtual QString textAt(int position) const = 0;
  // The UTF-8 bytes of a TEXT value, without a copy, valid until the next
  // step.
  [[nodiscard]] virtual QByteArrayView utf8At(int position) const = 0;

  // The position of the first column called name, without regard to case,
  // or -1. The column names are read once per run and every name asked for
  // is remembered, so a field read by name on every row costs a compare.
  [[nodiscard]] int find(const QString& name);

  std::shared_ptr<Connection> connection;
  bool onRow = false;
  // Counts the runs of a prepared statement; a RecordSet remembers its own.
  quint64 run = 0;

 private:
  // The run the names below were read for; none yet at first.
  std::optional<quint64> namesRun_;
  std::vector<QString> names_;
  // Names as they were asked for, with their positions (-1: no such column).
  std::vector<std::pair<QString, int>> found_;
};

}  // namespace nephelon

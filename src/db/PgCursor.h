#pragma once
// Internal to src/db: a PostgreSQL statement as the cursor of a RecordSet,
// for a query of Database and a PreparedStatement alike, on libpq.
//
// Rows arrive one at a time (libpq's single-row mode), so a query of a
// million rows holds one of them in memory, not the million. A connection
// carries one command at a time: when another command is sent while rows
// are still arriving, the rest of them are read into the cursor first
// (readAhead), so both go on as they would on SQLite.
//
// Values are read in text form and typed by the column's type: integers
// and booleans as qlonglong, float and numeric as double, bytea as
// QByteArray, anything else as QString; storageClass numbers them as SQLite
// does (SQLITE_INTEGER ... SQLITE_NULL), so RecordSet reads both alike.

#include "db/RecordSetState.h"

#include <QByteArray>
#include <deque>
#include <span>
#include <vector>

struct pg_conn;
struct pg_result;

namespace nephelon {

class SqlValue;

// Owns one PGresult.
class PgResult {
 public:
  explicit PgResult(pg_result* r = nullptr) : r_(r) {}
  ~PgResult();
  PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  PgResult& operator=(PgResult&& o) noexcept;
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  [[nodiscard]] pg_result* get() const { return r_; }

 private:
  pg_result* r_;
};

// The server's primary message for a failed result, else the connection's.
[[nodiscard]] QString postgresError(const pg_result* result, pg_conn* connection);

// The rows a command changed, or its failure.
[[nodiscard]] Result<int> postgresChanges(const pg_result* result, pg_conn* connection);

// Appends a number value (whole or not) in the text form the server reads;
// false, nothing appended, for a text or NULL.
[[nodiscard]] bool appendPostgresNumber(QByteArray& out, const SqlValue& value);

// The values of one run in libpq's text form.
struct PgParameters {
  explicit PgParameters(std::span<const SqlValue> values);
  QByteArray texts;                   // every value's text, each ended by a NUL
  std::vector<const char*> pointers;  // into texts; null for NULL
};

struct PgCursor final : RecordSet::State {
  explicit PgCursor(std::shared_ptr<Connection> c) : State(std::move(c)) {}
  ~PgCursor() override;

  // Sends sql (or, with a name, the prepared statement of that name) with
  // its values and reads up to the first row: true on a row.
  [[nodiscard]] Result<bool> start(const QByteArray& sqlOrName, bool prepared, const PgParameters& values);
  // Forgets the rows of the last run (read to their end if still arriving).
  void finish();
  // Reads every row still arriving into the cursor, freeing the connection.
  void readAhead();

  [[nodiscard]] Result<bool> step() override;
  [[nodiscard]] int columnCount() const override;
  [[nodiscard]] QString columnName(int position) const override;
  [[nodiscard]] QVariant value(int position) const override;
  [[nodiscard]] int storageClass(int position) const override;
  [[nodiscard]] double real(int position) const override;
  [[nodiscard]] QString textAt(int position) const override;
  [[nodiscard]] QByteArrayView utf8At(int position) const override;

 private:
  // The next result of this cursor's command: from those read ahead, else
  // from the connection; null once the command is done.
  [[nodiscard]] PgResult next();
  [[nodiscard]] Result<bool> take(PgResult result);
  void stopReceiving();
  [[nodiscard]] const pg_result* shape() const { return row_.get() != nullptr ? row_.get() : shape_.get(); }

  PgResult row_;    // the current row
  PgResult shape_;  // a result that describes the columns, kept past the last row
  std::deque<PgResult> ahead_;
  bool receiving_ = false;
  bool done_ = true;
};

}  // namespace nephelon

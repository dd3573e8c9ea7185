#pragma once
// Rows written into one table many at a time, inside the caller's own
// transaction, for a writer of many rows (an import, a copy between
// databases). A row that a unique key of the table refuses is left out and
// not counted, as INSERT ... ON CONFLICT DO NOTHING leaves it.
//
//   auto rows = BulkInsert::prepare(db, u"History"_qs, columns);
//   Transaction tx = db.transaction();
//   for (...) {
//     if (auto s = rows.value().add(values); !s) ...           // one row, in the columns' order
//     if (rows.value().held() >= BulkInsert::kRows) (void)rows.value().send();
//   }
//   auto stored = rows.value().finish();   // the rows that went in
//   tx.commit();
//
// On PostgreSQL the rows held go out by COPY, in a savepoint, and send()
// does not wait for the server: it writes them while the caller reads its
// next rows. The caller must settle() (or finish()) before it sends any
// other command on the database, so that a failure is reported as what it
// is. Should the unique index refuse a row, the savepoint is rolled back and
// the same rows go again as multi-row inserts with ON CONFLICT DO NOTHING;
// COPY writes rows at a fraction of an insert's cost, and a refused row is
// rare (each writer tests for its minutes first). finish() ends the
// savepoint, so the caller's transaction holds none afterwards.
//
// On SQLite each row is one run of a prepared INSERT ... ON CONFLICT DO
// NOTHING at add(): nothing is held and nothing is in flight.
//
// A number that is not finite fails at add() ("Overflow"), adding nothing.
// After a failure the transaction is the caller's to roll back; drop()
// forgets the rows held and in flight.

#include "core/Result.h"
#include "db/Database.h"
#include "db/PreparedStatement.h"

#include <QByteArray>
#include <QStringList>
#include <map>
#include <span>
#include <vector>

namespace nephelon {

class BulkInsert {
 public:
  // Rows one COPY, or one multi-row insert, carries at most.
  static constexpr int kRows = 1000;

  [[nodiscard]] static Result<BulkInsert> prepare(const Database& db, const QString& table, const QStringList& columns);

  [[nodiscard]] Status add(std::span<const SqlValue> row);
  // Rows added and not yet sent; rows sent whose outcome is not yet read.
  [[nodiscard]] int held() const { return held_; }
  [[nodiscard]] int inFlight() const { return inFlight_; }
  // Sends the rows held (after reading the outcome of those in flight).
  [[nodiscard]] Status send();
  // Waits for the rows in flight: the rows that went in since the last
  // settle() or finish().
  [[nodiscard]] Result<int> settle();
  // Sends what is held, settles and ends the savepoint.
  [[nodiscard]] Result<int> finish();
  void drop();

 private:
  BulkInsert(Database db, QString table, QStringList columns, QByteArray copy)
      : db_(std::move(db)), table_(std::move(table)), columns_(std::move(columns)), copy_(std::move(copy)) {}
  // The outcome of the rows in flight, added to counted_.
  [[nodiscard]] Status collect();
  // The rows in flight again, as inserts that leave out what is there.
  [[nodiscard]] Status insertAgain();
  [[nodiscard]] Result<PreparedStatement*> insertOf(int rows);

  Database db_;
  QString table_;
  QStringList columns_;
  QByteArray copy_;  // "COPY table (columns) FROM STDIN"
  bool server_ = false;
  // PostgreSQL: the rows held in COPY's text form, and the values of the
  // rows in flight (for insertAgain).
  QByteArray heldText_;
  std::vector<SqlValue> heldValues_;
  std::vector<SqlValue> flyingValues_;
  int held_ = 0;
  int inFlight_ = 0;
  bool savepoint_ = false;  // the savepoint of the last COPY is still open
  int counted_ = 0;
  // Inserts by their number of rows: one row on SQLite; on PostgreSQL the
  // full one and the tails.
  std::map<int, PreparedStatement> inserts_;
};

}  // namespace nephelon

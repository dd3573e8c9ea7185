#pragma once
// The duplicate test and the insert of HistoryRow.h, prepared once on one
// open database and run for each row: the form for an import of many rows.
//
//   auto st = HistoryStatements::prepare(db);
//   if (!st) return st.failure();
//   for (const HistoryRow& row : rows) {
//     auto stored = st.value().store(row);    // true: inserted, false: there
//   }
//
// They are the statements historyDuplicateQuery and historyInsertStatement
// write out as text, with the same values bound instead: SourceID, DateText
// 'dd.mm.yyyy' and TimeText 'HH:nn' for the test; the nineteen columns for
// the insert, WindDir NULL for nullopt and '' for an empty text, DateRead
// the minute of `when` (seconds dropped everywhere). Numbers are bound as
// they are, not rounded to the 15 digits of the text form. A number that is
// not finite makes insert fail ("Overflow") without running it.
//
// The insert leaves out a row that the unique index on (SourceID, DateRead)
// refuses (Schema.h): a writer that came first without the write lock (a
// program of an older make) stored that minute, and the row counts as
// already there, not as a failure.
//
// store is one atomic step: outside a transaction it takes the write lock
// (BEGIN IMMEDIATE) before the test and commits after the insert; inside
// the caller's transaction (an import's batch) it runs in that one. exists
// and insert alone are atomic only inside the caller's transaction.
//
// For a writer that sends many rows per statement (an import on
// PostgreSQL, where each statement is a round trip to the server):
// prepareDayTimes is the duplicate test for kDaysAhead whole days of one
// source, the DateText and TimeText of every row with that SourceID and one
// of the kDaysAhead DateTexts bound after it. values() is a row's values in
// the order of historyInsertColumns(), for a BulkInsert (db/BulkInsert.h). minuteTexts gives DateText and TimeText as
// both forms store them.
//
// The statements hold the connection: the handle must go before the
// connection is expected to close (see PreparedStatement.h). Nothing is
// reported; the caller adds its own title to an error.

#include "core/DateTime.h"
#include "core/Result.h"
#include "db/Database.h"
#include "db/PreparedStatement.h"
#include "import/HistoryRow.h"

#include <array>

namespace nephelon {

// Values per row of the insert.
inline constexpr int kHistoryColumns = 19;

class HistoryStatements {
 public:
  [[nodiscard]] static Result<HistoryStatements> prepare(const Database& db);

  // True when the source has a row for that minute.
  [[nodiscard]] Result<bool> exists(qint32 sourceId, DateTime when) const;
  // The insert alone, without the test: true when the row went in, false
  // when the unique index already held that minute.
  [[nodiscard]] Result<bool> insert(const HistoryRow& row) const;
  // The test and, if no row came back, the insert: true when inserted.
  [[nodiscard]] Result<bool> store(const HistoryRow& row) const;

  static constexpr int kDaysAhead = 32;
  [[nodiscard]] static Result<PreparedStatement> prepareDayTimes(const Database& db);
  [[nodiscard]] static std::array<SqlValue, kHistoryColumns> values(const HistoryRow& row);
  // DateText (dd.mm.yyyy) and TimeText (HH:nn) of the minute of `when`.
  static void minuteTexts(DateTime when, QString& dateText, QString& timeText);

 private:
  HistoryStatements(Database db, PreparedStatement duplicate, PreparedStatement insert)
      : db_(std::move(db)), duplicate_(std::move(duplicate)), insert_(std::move(insert)) {}
  [[nodiscard]] Result<bool> testAndInsert(const HistoryRow& row) const;
  Database db_;
  PreparedStatement duplicate_;
  PreparedStatement insert_;
};

}  // namespace nephelon

#pragma once
// The duplicate test and the insert of HistoryRow.h, prepared once on one
// open database and run for each row: the form for an import of many rows.
//
//   auto st = HistoryStatements::prepare(db);
//   if (!st) return Error(st.error());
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
// The statements hold the connection: the handle must go before the
// connection is expected to close (see PreparedStatement.h). Nothing is
// reported; the caller adds its own title to an error.

#include "core/DateTime.h"
#include "core/Result.h"
#include "db/PreparedStatement.h"
#include "import/HistoryRow.h"

namespace nephelon {

class Database;

class HistoryStatements {
 public:
  [[nodiscard]] static Result<HistoryStatements> prepare(const Database& db);

  // True when the source has a row for that minute.
  [[nodiscard]] Result<bool> exists(qint32 sourceId, DateTime when) const;
  // The insert alone, without the test.
  [[nodiscard]] Status insert(const HistoryRow& row) const;
  // The test and, if no row came back, the insert: true when inserted.
  [[nodiscard]] Result<bool> store(const HistoryRow& row) const;

 private:
  HistoryStatements(PreparedStatement duplicate, PreparedStatement insert)
      : duplicate_(std::move(duplicate)), insert_(std::move(insert)) {}
  PreparedStatement duplicate_;
  PreparedStatement insert_;
};

}  // namespace nephelon

#pragma once
// Where the importers put their rows: one open primary database, the
// duplicate test and the insert of HistoryRow.h, and the counter of the
// "N records imported" message.
//
// The two statements are prepared once, at the first row, and run for
// every row after it (HistoryStatements.h): still one duplicate query and
// at most one insert per line, without compiling either again.
//
// Inserts are grouped into batches, each one transaction, for speed: a batch
// is committed after kBatchRows inserts or kBatchMillis milliseconds,
// whichever comes first, and by commit(), which the importers call before
// reporting anything and at the end of the file. So a row counted is in the
// file when the count or an error is shown; a crash loses at most the open
// batch, and since every row is tested before it is inserted, importing the
// file again adds what was lost. The duplicate tests run inside the batch
// too, so a file of duplicates does not take and drop the file lock once per
// line. The write lock is held for no more than kBatchMillis at a time:
// another program logging into the same file waits less than its busy
// timeout.
//
// The writer refers to db, which must outlive it. An uncommitted batch is
// rolled back when the writer goes away; the importers never let that happen
// except through a failure of commit() itself.

#include "core/DateTime.h"
#include "core/Result.h"
#include "db/Database.h"
#include "import/HistoryRow.h"
#include "import/HistoryStatements.h"

#include <QElapsedTimer>
#include <optional>

namespace nephelon {

class ImportWriter {
 public:
  static constexpr int kBatchRows = 20000;
  static constexpr qint64 kBatchMillis = 250;

  explicit ImportWriter(const Database& db) : db_(db) {}

  // The duplicate test: true when the source has a row for that minute.
  [[nodiscard]] Result<bool> exists(qint32 sourceId, DateTime when);
  // Inserts the row (no test) and counts it.
  [[nodiscard]] Status insert(const HistoryRow& row);
  // Commits the open batch, if any.
  [[nodiscard]] Status commit();

  [[nodiscard]] int count() const { return count_; }

 private:
  [[nodiscard]] Status begin();
  [[nodiscard]] Status commitIfDue();
  [[nodiscard]] Result<const HistoryStatements*> statements();

  const Database& db_;
  std::optional<Transaction> batch_;
  // After the batch, so the statements are gone before an open batch is
  // rolled back (members go in reverse order).
  std::optional<HistoryStatements> statements_;
  QElapsedTimer batchAge_;
  int batchRows_ = 0;
  int count_ = 0;
};

// The error to report when work failed with `failure`: the rows counted so
// far are committed first, and a failure of that commit is added.
[[nodiscard]] QString commitBeforeReport(ImportWriter& writer, const QString& failure);

}  // namespace nephelon

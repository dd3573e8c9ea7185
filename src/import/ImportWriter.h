#pragma once
// Where the importers put their rows: one open primary database, the
// duplicate test and the insert of HistoryRow.h, and the counter of the
// "N records imported" message.
//
// The duplicate test reads the TimeText of a whole day of the source, and
// of the days after it (HistoryStatements::kDaysAhead), at the first row of
// that day in the batch, and answers from what it read and the rows this
// batch has taken since; what it read is forgotten at each commit, when
// other writers may come in. One query per kDaysAhead days costs less than
// one probe per line, on both engines. On SQLite, where every row taken is
// in the table at once, it is also forgotten once it holds kForgetMinutes
// minutes, so a long batch of duplicates does not hold them all.
//
// On SQLite the insert is prepared once, at the first row, and run for
// every row after it (HistoryStatements.h), without compiling it again. From
// a batch's first insert to its commit the daily summary's insert trigger
// is dropped and the batch marks its days itself (HistoryInsertMarks.h):
// other connections never miss the trigger, and a rollback brings it back.
//
// On PostgreSQL each statement is a round trip to the server, so the rows
// travel in bulk instead, with the same outcome. The rows inserted are held
// back and sent BulkInsert::kRows at a time by COPY (BulkInsert.h), the rest
// at commit(); the server's row count is what counts, so a minute another
// writer stored meanwhile is left out and not counted, as on SQLite. The
// rows are sent without waiting for the server: it writes them while the
// next lines are read, and their outcome is read before the writer sends
// anything else. A number that is not finite fails at its own row, before
// anything is sent; a failure of the server is reported at the row at which
// the writer next turns to it.
//
// Inserts are grouped into batches, each one transaction, for speed: a batch
// is committed after kBatchRows inserts or kBatchMillis milliseconds,
// whichever comes first, and by commit(), which the importers call at the end
// of the file. The duplicate tests run inside the batch too, under its write
// lock, so no other writer can store a minute between the test and the
// insert, and a file of duplicates does not take and drop the file lock once
// per line.
//
// Other writers get their turn: every kWaiterCheckRows rows (on PostgreSQL,
// at every COPY while rows are in flight) the batch asks whether a writer
// is waiting for the lock (the cycle, --once, a fetch) and if one is,
// commits at once; after each commit it lets every waiting writer
// in before it begins the next batch (Database::letWaitingWritersIn). So
// the cycle waits for a few hundred rows and a commit, never its whole busy
// timeout, and without waiters the batches stay long (fewer commits, each
// with its fsync and its journal of the pages it changes).
//
// count() is the number of rows stored for good: those of committed
// batches. A failure ends the import through failed(), which keeps what can
// be kept (sends the rows held back and commits the open batch, unless the engine has already rolled it
// back, as it does on a full disk) and says how many records the import has
// stored, which is what the database holds of it. A crash loses at most the
// open batch; since every row is tested before it is inserted, importing the
// file again adds what was lost.
//
// The writer refers to db, which must outlive it. An uncommitted batch is
// rolled back when the writer goes away.

#include "core/DateTime.h"
#include "core/Result.h"
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/HistoryInsertMarks.h"
#include "import/HistoryRow.h"
#include "import/HistoryStatements.h"

#include <QElapsedTimer>
#include <QSet>
#include <optional>
#include <utility>

namespace nephelon {

class ImportWriter {
 public:
  static constexpr int kBatchRows = 20000;
  static constexpr qint64 kBatchMillis = 1000;
  // How often (in rows) the open batch asks whether a writer is waiting.
  static constexpr int kWaiterCheckRows = 256;

  explicit ImportWriter(const Database& db) : db_(db) {}

  // The duplicate test: true when the source has a row for that minute.
  [[nodiscard]] Result<bool> exists(qint32 sourceId, DateTime when);
  // Inserts the row (no test); it counts once its batch is committed.
  [[nodiscard]] Status insert(const HistoryRow& row);
  // Commits the open batch, if any.
  [[nodiscard]] Status commit();

  // The error to report when the import failed with `failure`: the open
  // batch committed if it still can be, then the records stored, as
  // "<failure>; N records imported and stored before it".
  [[nodiscard]] QString failed(const QString& failure);

  // Rows stored for good: those of the committed batches.
  [[nodiscard]] int count() const { return stored_; }
  // Rows inserted so far, the open batch's included, and on PostgreSQL the
  // rows held back (what a progress display shows; committing the batch
  // makes it count()).
  [[nodiscard]] int inserted() const { return stored_ + pending_ + unsettled(); }

 private:
  [[nodiscard]] Status begin();
  // countRow: the row counts towards the next look for a waiting writer;
  // lookNow: look whatever the count.
  [[nodiscard]] Status commitIfDue(bool countRow = true, bool lookNow = false);
  [[nodiscard]] Result<const HistoryStatements*> statements();
  // The duplicate test from the day read once.
  [[nodiscard]] Result<bool> existsInDay(qint32 sourceId, DateTime when);
  // The row's minute is now known to be there.
  void taken(qint32 sourceId, const DateTime::Civil& c);
  // PostgreSQL: the row held back.
  [[nodiscard]] Status hold(const HistoryRow& row);
  // Waits for the rows in flight and counts in pending_ what the server
  // says went in.
  [[nodiscard]] Status settle();
  // PostgreSQL: rows held back or in flight.
  [[nodiscard]] int unsettled() const { return bulk_ ? bulk_->held() + bulk_->inFlight() : 0; }
  void dropHeld();

  const Database& db_;
  std::optional<Transaction> batch_;
  // SQLite: the open batch's marks, from its first insert.
  std::optional<HistoryInsertMarks> marks_;
  // After the batch, so the statements are gone before an open batch is
  // rolled back (members go in reverse order).
  std::optional<HistoryStatements> statements_;
  std::optional<PreparedStatement> dayTimes_;
  std::optional<BulkInsert> bulk_;
  const bool server_ = db_.engine() == Engine::PostgreSQL;
  // SQLite: the minutes held before what was read is forgotten.
  static constexpr qsizetype kForgetMinutes = 1 << 16;
  // (source, digits of DateText) of the days read in this batch, and
  // (source, digits of DateText and TimeText) of the minutes known to be
  // there: read, inserted, held back or sent.
  QSet<std::pair<qint32, qint64>> daysRead_;
  QSet<std::pair<qint32, qint64>> minutes_;
  QElapsedTimer batchAge_;
  int pending_ = 0;     // rows inserted in the open batch
  int sinceCheck_ = 0;  // rows since the last look for a waiting writer
  int stored_ = 0;
};

}  // namespace nephelon

#pragma once
// The daily summary's marks (HistoryDays.h) for the rows one writer inserts
// into History in one transaction on SQLite, set once per day by the writer
// instead of once per row by the insert trigger, which costs a long import
// a quarter of its time to find, row after row, a day marked already.
//
//   Transaction tx = db.transaction();
//   auto marks = HistoryInsertMarks::suspend(db);      // the trigger dropped
//   ... for every row inserted: marks.value().inserted(sourceId, when.civil());
//   if (auto s = marks.value().restore(); !s) ...     // marks, trigger again
//   tx.commit();                                      // rolled back on failure
//
// suspend drops the trigger inside the caller's open transaction; restore
// marks the days of the rows reported since and creates the trigger again
// from the very text it had, before the caller commits. The schema is part
// of the transaction in SQLite, so every other connection sees the trigger
// throughout (it reads the last commit, and cannot write while this one
// holds the write lock), and a rollback or a crash before the commit brings
// it back with the rows. Should restore fail, the caller must roll back,
// not commit. Between the two the caller reports every row it inserts into
// History and writes it no other way.
//
// Nothing is dropped, and nothing marked, on PostgreSQL (its triggers run
// once per statement) or when the trigger is not the one this program makes
// (a summary of another make keeps its own).

#include "core/DateTime.h"
#include "core/Result.h"
#include "db/Database.h"

#include <QSet>
#include <QString>
#include <utility>

namespace nephelon {

class HistoryInsertMarks {
 public:
  [[nodiscard]] static Result<HistoryInsertMarks> suspend(const Database& db);

  // Whether the trigger is dropped: the rows reported are then marked by
  // restore, and otherwise by the trigger itself.
  [[nodiscard]] bool suspended() const { return !triggerSql_.isEmpty(); }
  // A row the caller inserted, by its SourceID and the minute of DateRead.
  void inserted(qint32 sourceId, const DateTime::Civil& when);
  // Marks the days and creates the trigger again; once.
  [[nodiscard]] Status restore();

 private:
  HistoryInsertMarks(Database db, QString triggerSql) : db_(std::move(db)), triggerSql_(std::move(triggerSql)) {}

  Database db_;
  QString triggerSql_;  // empty: nothing dropped
  // (SourceID, yyyymmdd) of the days inserted into, and the last one, which
  // nearly every row of a file in date order repeats.
  QSet<std::pair<qint32, qint32>> days_;
  std::pair<qint32, qint32> last_{0, -1};
};

}  // namespace nephelon

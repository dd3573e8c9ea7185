#include "import/ImportWriter.h"

#include <bit>
#include <span>

namespace nephelon {

Status ImportWriter::begin() {
  if (batch_) return success();
  batch_.emplace(db_.transaction());
  if (!batch_->ok()) {
    const QString why = batch_->error();
    batch_.reset();
    return Error(why);
  }
  batchAge_.start();
  pending_ = 0;
  return success();
}

Status ImportWriter::commitIfDue(bool countRow) {
  if (!batch_) return success();
  bool due = pending_ + held_ >= kBatchRows || batchAge_.elapsed() >= kBatchMillis;
  if (!due && countRow) ++sinceCheck_;
  if (!due && sinceCheck_ >= kWaiterCheckRows) {
    sinceCheck_ = 0;
    due = db_.writerWaiting();
  }
  if (!due) return success();
  if (auto done = commit(); !done) return done;
  // Off the lock now: whoever waits for it goes before the next batch.
  db_.letWaitingWritersIn();
  return success();
}

Result<const HistoryStatements*> ImportWriter::statements() {
  if (!statements_) {
    auto prepared = HistoryStatements::prepare(db_);
    if (!prepared) return Error(prepared.error());
    statements_.emplace(prepared.value());
  }
  return &*statements_;
}

namespace {

QString dayKey(qint32 sourceId, const QString& dateText) {
  return QString::number(sourceId) + u'|' + dateText;
}

}  // namespace

Result<bool> ImportWriter::existsInDay(qint32 sourceId, DateTime when) {
  QString dateText, timeText;
  HistoryStatements::minuteTexts(when, dateText, timeText);
  const QString day = dayKey(sourceId, dateText);
  if (!daysRead_.contains(day)) {
    if (!dayTimes_) {
      auto prepared = HistoryStatements::prepareDayTimes(db_);
      if (!prepared) return Error(prepared.error());
      dayTimes_.emplace(prepared.value());
    }
    auto rows = dayTimes_->query({sourceId, dateText});
    if (!rows) return Error(rows.error());
    for (const RecordSet& r = rows.value(); !r.atEnd();) {
      auto time = r.text(0);
      if (!time) return Error(time.error());
      minutes_.insert(day + u'|' + time.value());
      if (auto next = r.moveNext(); !next) return Error(next.error());
    }
    dayTimes_->release();
    daysRead_.insert(day);
  }
  return minutes_.contains(day + u'|' + timeText);
}

Status ImportWriter::hold(const HistoryRow& row) {
  if (auto added = HistoryStatements::appendValues(row, heldValues_); !added) return added;
  QString dateText, timeText;
  HistoryStatements::minuteTexts(row.when, dateText, timeText);
  minutes_.insert(dayKey(row.sourceId, dateText) + u'|' + timeText);
  if (++held_ >= kInsertRows) return send();
  return success();
}

Status ImportWriter::send() {
  // A short run goes as a few statements of a power of two rows each, so a
  // long import prepares a handful of statements, not one per tail length.
  int done = 0;
  while (done < held_) {
    const int left = held_ - done;
    const int rows = left >= kInsertRows ? kInsertRows : static_cast<int>(std::bit_floor(static_cast<unsigned>(left)));
    auto found = insertRows_.find(rows);
    if (found == insertRows_.end()) {
      auto prepared = HistoryStatements::prepareInsertRows(db_, rows);
      if (!prepared) return Error(prepared.error());
      found = insertRows_.emplace(rows, prepared.value()).first;
    }
    const std::span<const SqlValue> values(heldValues_.data() + static_cast<size_t>(done) * kHistoryColumns,
                                           static_cast<size_t>(rows) * kHistoryColumns);
    auto n = found->second.execute(values);
    if (!n) return Error(n.error());
    // Fewer than sent: the unique index held those minutes already.
    pending_ += n.value();
    done += rows;
  }
  heldValues_.clear();
  held_ = 0;
  return success();
}

void ImportWriter::dropHeld() {
  heldValues_.clear();
  held_ = 0;
  daysRead_.clear();
  minutes_.clear();
}

Result<bool> ImportWriter::exists(qint32 sourceId, DateTime when) {
  if (auto due = commitIfDue(); !due) return Error(due.error());
  if (auto begun = begin(); !begun) return Error(begun.error());
  if (server_) return existsInDay(sourceId, when);
  auto st = statements();
  if (!st) return Error(st.error());
  return st.value()->exists(sourceId, when);
}

Status ImportWriter::insert(const HistoryRow& row) {
  if (auto begun = begin(); !begun) return begun;
  if (server_) {
    if (auto held = hold(row); !held) return held;
    // The row was counted by its duplicate test: the look for a waiting
    // writer is a round trip to the server.
    return commitIfDue(false);
  }
  auto st = statements();
  if (!st) return Error(st.error());
  auto inserted = st.value()->insert(row);
  if (!inserted) return Error(inserted.error());
  // Left out by the unique index: another writer stored that minute.
  if (inserted.value()) ++pending_;
  return commitIfDue();
}

Status ImportWriter::commit() {
  if (!batch_) return success();
  Status done = send();
  if (done) done = batch_->commit();
  batch_.reset();  // rolls back what a failed send or commit left
  if (done) stored_ += pending_;
  pending_ = 0;
  // Off the lock from here: what was read of the days may change.
  dropHeld();
  return done;
}

QString ImportWriter::failed(const QString& failure) {
  QString text = failure;
  if (batch_ && !db_.inTransaction()) {
    // The engine rolled the batch back with the failure (a full disk does):
    // its rows are gone, and committing would only fail again.
    batch_.reset();
    pending_ = 0;
    dropHeld();
  } else if (const Status committed = commit(); !committed) {
    text += QStringLiteral(" (saving the rows read before it also failed: ") + committed.error() + u')';
  }
  return text + QStringLiteral("; ") + QString::number(stored_) +
         QStringLiteral(" records imported and stored before it");
}

}  // namespace nephelon

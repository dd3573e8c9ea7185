#include "import/ImportWriter.h"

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

Status ImportWriter::commitIfDue() {
  if (!batch_) return success();
  bool due = pending_ >= kBatchRows || batchAge_.elapsed() >= kBatchMillis;
  if (!due && ++sinceCheck_ >= kWaiterCheckRows) {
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

Result<bool> ImportWriter::exists(qint32 sourceId, DateTime when) {
  if (auto due = commitIfDue(); !due) return Error(due.error());
  if (auto begun = begin(); !begun) return Error(begun.error());
  auto st = statements();
  if (!st) return Error(st.error());
  return st.value()->exists(sourceId, when);
}

Status ImportWriter::insert(const HistoryRow& row) {
  if (auto begun = begin(); !begun) return begun;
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
  Status done = batch_->commit();
  batch_.reset();  // rolls back what a failed commit left
  if (done) stored_ += pending_;
  pending_ = 0;
  return done;
}

QString ImportWriter::failed(const QString& failure) {
  QString text = failure;
  if (batch_ && !db_.inTransaction()) {
    // The engine rolled the batch back with the failure (a full disk does):
    // its rows are gone, and committing would only fail again.
    batch_.reset();
    pending_ = 0;
  } else if (const Status committed = commit(); !committed) {
    text += QStringLiteral(" (saving the rows read before it also failed: ") + committed.error() + u')';
  }
  return text + QStringLiteral("; ") + QString::number(stored_) +
         QStringLiteral(" records imported and stored before it");
}

}  // namespace nephelon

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
  batchRows_ = 0;
  return success();
}

Status ImportWriter::commitIfDue() {
  if (batch_ && (batchRows_ >= kBatchRows || batchAge_.elapsed() >= kBatchMillis)) return commit();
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
  auto done = st.value()->insert(row);
  if (!done) return done;
  ++count_;
  ++batchRows_;
  return commitIfDue();
}

Status ImportWriter::commit() {
  if (!batch_) return success();
  Status done = batch_->commit();
  batch_.reset();
  return done;
}

QString commitBeforeReport(ImportWriter& writer, const QString& failure) {
  const Status committed = writer.commit();
  if (committed) return failure;
  return failure + QStringLiteral(" (saving the rows read before it also failed: ") +
         committed.error() + u')';
}

}  // namespace nephelon

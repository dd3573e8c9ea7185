#include "db/Transaction.h"

#include "db/Connection.h"
#include "db/HistoryDays.h"

namespace nephelon {

Transaction::Transaction(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {
  if (auto s = connection_->beginImmediate(); s) {
    open_ = true;
  } else {
    error_ = s.error();
  }
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::move(other.connection_)), open_(other.open_), error_(std::move(other.error_)) {
  other.open_ = false;
}

Transaction::~Transaction() {
  if (open_ && connection_) (void)connection_->execNative(QStringLiteral("ROLLBACK"));
}

Status Transaction::commit() {
  if (!open_) return Error(ErrorKind::Database, error_.isEmpty() ? QStringLiteral("No transaction is open.") : error_);
  // The days this transaction (or another program before it) changed are
  // rebuilt in the same commit, so the daily summary keeps up with History.
  refreshStaleDays(*connection_, false);
  if (auto s = connection_->commit(); !s) return s;
  open_ = false;
  return success();
}

}  // namespace nephelon

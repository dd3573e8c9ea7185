#include "import/ImportWriter.h"

#include <QLatin1StringView>
#include <optional>

namespace nephelon {

Status ImportWriter::begin() {
  if (batch_) return success();
  batch_.emplace(db_.transaction());
  if (!batch_->ok()) {
    const QString why = batch_->error();
    batch_.reset();
    return Error(ErrorKind::Database, why);
  }
  batchAge_.start();
  pending_ = 0;
  return success();
}

Status ImportWriter::commitIfDue(bool countRow, bool lookNow) {
  if (!batch_) return success();
  bool due = pending_ + unsettled() >= kBatchRows || batchAge_.elapsed() >= kBatchMillis;
  if (!due && countRow) ++sinceCheck_;
  // Not while rows are in flight: the look would wait for them. The next
  // COPY looks, once they are in.
  if (!due && (lookNow || sinceCheck_ >= kWaiterCheckRows) && (!bulk_ || bulk_->inFlight() == 0)) {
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
    if (!prepared) return prepared.failure();
    statements_.emplace(prepared.value());
  }
  return &*statements_;
}

namespace {

// The digits of DateText and TimeText as one number: equal texts, equal
// numbers, and no other text can equal a minute's texts (always digits in
// that layout), so the set of minutes needs no strings.
qint64 dayCode(const DateTime::Civil& c) {
  qint64 code = 0;
  for (const int digit : {c.day / 10, c.day, c.month / 10, c.month, c.year / 1000, c.year / 100, c.year / 10, c.year}) {
    code = code * 10 + digit % 10;
  }
  return code;
}

qint64 minuteCode(qint64 day, const DateTime::Civil& c) {
  return (((day * 10 + c.hour / 10 % 10) * 10 + c.hour % 10) * 10 + c.minute / 10 % 10) * 10 + c.minute % 10;
}

// The digits of a text that follows `layout` ('9' a digit, anything else
// itself), or nothing.
std::optional<qint64> digitsOf(QByteArrayView text, QLatin1StringView layout) {
  if (text.size() != layout.size()) return std::nullopt;
  qint64 code = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (layout[i] == u'9') {
      if (c < '0' || c > '9') return std::nullopt;
      code = code * 10 + (c - '0');
    } else if (c != layout[i].toLatin1()) {
      return std::nullopt;
    }
  }
  return code;
}

}  // namespace

Result<bool> ImportWriter::existsInDay(qint32 sourceId, DateTime when) {
  const DateTime::Civil c = when.civil();
  const qint64 day = dayCode(c);
  if (!daysRead_.contains({sourceId, day})) {
    // On SQLite every row taken is in the table already, so what was read
    // can go and be read again: a file of duplicates read for a whole batch
    // would otherwise hold every minute of it.
    if (!server_ && minutes_.size() >= kForgetMinutes) {
      daysRead_.clear();
      minutes_.clear();
    }
    // The query waits for the rows in flight: their failure, if any, is the
    // one to report.
    if (auto settled = settle(); !settled) return settled.failure();
    if (!dayTimes_) {
      auto prepared = HistoryStatements::prepareDayTimes(db_);
      if (!prepared) return prepared.failure();
      dayTimes_.emplace(prepared.value());
    }
    // This day and the ones after it: a file in date order then asks once
    // every kDaysAhead days.
    std::vector<SqlValue> values{sourceId};
    QString otherDate, otherTime;
    for (int d = 0; d < HistoryStatements::kDaysAhead; ++d) {
      const DateTime other = when.addDays(d);
      HistoryStatements::minuteTexts(other, otherDate, otherTime);
      values.emplace_back(otherDate);
      daysRead_.insert({sourceId, dayCode(other.civil())});
    }
    auto rows = dayTimes_->query(values);
    if (!rows) return rows.failure();
    for (const RecordSet& r = rows.value(); !r.atEnd();) {
      // The bytes as the engine holds them: a minute's texts are ASCII, and
      // no other text can follow their layout.
      auto date = r.textBytes(0);
      if (!date) return date.failure();
      auto time = r.textBytes(1);
      if (!time) return time.failure();
      const auto d = digitsOf(date.value(), QLatin1StringView("99.99.9999"));
      const auto t = digitsOf(time.value(), QLatin1StringView("99:99"));
      if (d && t) minutes_.insert({sourceId, *d * 10000 + *t});
      if (auto next = r.moveNext(); !next) return next.failure();
    }
    dayTimes_->release();
  }
  return minutes_.contains({sourceId, minuteCode(day, c)});
}

void ImportWriter::taken(qint32 sourceId, const DateTime::Civil& c) {
  minutes_.insert({sourceId, minuteCode(dayCode(c), c)});
}

Status ImportWriter::hold(const HistoryRow& row) {
  if (!bulk_) {
    auto prepared = BulkInsert::prepare(db_, QStringLiteral("History"), historyInsertColumns());
    if (!prepared) return prepared.failure();
    bulk_.emplace(prepared.value());
  }
  if (auto added = bulk_->add(HistoryStatements::values(row)); !added) return added;
  taken(row.sourceId, row.when.civil());
  return success();
}

Status ImportWriter::settle() {
  if (!bulk_) return success();
  auto n = bulk_->settle();
  if (!n) return n.failure();
  // Fewer than sent: the unique index held those minutes already.
  pending_ += n.value();
  return success();
}

void ImportWriter::dropHeld() {
  if (bulk_) bulk_->drop();
  daysRead_.clear();
  minutes_.clear();
}

Result<bool> ImportWriter::exists(qint32 sourceId, DateTime when) {
  if (auto due = commitIfDue(); !due) return due.failure();
  if (auto begun = begin(); !begun) return begun.failure();
  return existsInDay(sourceId, when);
}

Status ImportWriter::insert(const HistoryRow& row) {
  if (auto begun = begin(); !begun) return begun;
  if (server_) {
    if (auto held = hold(row); !held) return held;
    // The row was counted by its duplicate test.
    if (bulk_->held() < BulkInsert::kRows) return commitIfDue(false);
    // A COPY's worth: the rows in flight are in by now (the server wrote
    // them while these were read), the look for a waiting writer is due,
    // and these go out while the next are read.
    if (auto settled = settle(); !settled) return settled;
    if (auto due = commitIfDue(false, true); !due) return due;
    return bulk_->send();
  }
  auto st = statements();
  if (!st) return st.failure();
  if (!marks_) {
    auto suspended = HistoryInsertMarks::suspend(db_);
    if (!suspended) return suspended.failure();
    marks_.emplace(suspended.value());
  }
  auto inserted = st.value()->insert(row);
  if (!inserted) return inserted.failure();
  // Left out by the unique index: another writer stored that minute.
  if (inserted.value()) {
    ++pending_;
    const DateTime::Civil c = row.when.civil();
    taken(row.sourceId, c);
    marks_->inserted(row.sourceId, c);
  }
  return commitIfDue();
}

Status ImportWriter::commit() {
  if (!batch_) return success();
  Status done = success();
  if (bulk_) {
    auto n = bulk_->finish();
    if (n) pending_ += n.value();
    else done = n.failure();
  }
  // The trigger back before the commit; failing that, nothing is committed.
  if (done && marks_) done = marks_->restore();
  marks_.reset();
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
  // The rows in flight first: a minute the unique index refused there goes
  // again without it, so the batch can still be kept.
  const Status settled = settle();
  if (batch_ && (!settled || !db_.inTransaction())) {
    // The engine rolled the batch back with the failure (a full disk does):
    // its rows are gone, and committing would only fail again.
    batch_.reset();
    marks_.reset();
    pending_ = 0;
    dropHeld();
  } else if (const Status committed = commit(); !committed) {
    text += QStringLiteral(" (saving the rows read before it also failed: ") + committed.error() + u')';
  }
  return text + QStringLiteral("; ") + QString::number(stored_) +
         QStringLiteral(" records imported and stored before it");
}

}  // namespace nephelon

#include "db/BulkInsert.h"

#include "db/Connection.h"
#include "db/PgCursor.h"

#include <bit>
#include <utility>

namespace nephelon {

namespace {

constexpr auto kSavepoint = "nephelon_bulk";
// PostgreSQL's code for a row that a unique index refuses.
constexpr auto kUniqueViolation = "23505";

// One value as COPY's text form writes it: \N for NULL, the shortest text
// that reads back as the same double, texts with backslash, tab, newline and
// carriage return escaped. A text stops at a NUL, as a parameter does: the
// server's texts cannot hold one.
void appendCopyText(QByteArray& out, const SqlValue& value) {
  if (appendPostgresNumber(out, value)) return;
  const QVariant& v = value.variant();
  if (!value.isUtf8() && v.typeId() != QMetaType::QString) {
    out.append("\\N");
    return;
  }
  const QByteArray text =
      value.isUtf8() ? value.utf8Bytes().toByteArray() : static_cast<const QString*>(v.constData())->toUtf8();
  for (const char c : text) {
    switch (c) {
      case '\0':
        return;
      case '\\':
        out.append("\\\\");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        out.append(c);
    }
  }
}

}  // namespace

Result<BulkInsert> BulkInsert::prepare(const Database& db, const QString& table, const QStringList& columns) {
  // Names as the translator writes them for the server: folded to lower
  // case and quoted, so a name that is a keyword there (Offset) is a name.
  QByteArray copy = "COPY \"" + table.toLower().toUtf8() + "\" (";
  for (qsizetype i = 0; i < columns.size(); ++i) {
    copy += (i > 0 ? ", \"" : "\"") + columns[i].toLower().toUtf8() + '"';
  }
  copy += ") FROM STDIN";
  BulkInsert bulk(db, table, columns, std::move(copy));
  bulk.server_ = db.engine() == Engine::PostgreSQL;
  if (!bulk.server_) {
    auto one = bulk.insertOf(1);
    if (!one) return one.failure();
  }
  return bulk;
}

Result<PreparedStatement*> BulkInsert::insertOf(int rows) {
  if (auto found = inserts_.find(rows); found != inserts_.end()) return &found->second;
  QString one = QStringLiteral("(?");
  for (qsizetype i = 1; i < columns_.size(); ++i) one += QStringLiteral(", ?");
  one += u')';
  QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table_, columns_.join(QStringLiteral(", ")));
  for (int i = 0; i < rows; ++i) {
    if (i > 0) sql += QStringLiteral(", ");
    sql += one;
  }
  sql += QStringLiteral(" ON CONFLICT DO NOTHING");
  auto prepared = db_.prepare(sql);
  if (!prepared) return prepared.failure();
  return &inserts_.emplace(rows, prepared.value()).first->second;
}

Status BulkInsert::add(std::span<const SqlValue> row) {
  if (static_cast<qsizetype>(row.size()) != columns_.size()) {
    return Error(
        ErrorKind::InvalidInput,
        QStringLiteral("%1 values for the %2 columns of %3.").arg(row.size()).arg(columns_.size()).arg(table_));
  }
  for (const SqlValue& v : row) {
    if (!v.bindable()) return Error(ErrorKind::InvalidInput, errors::overflow());
  }
  if (!server_) {
    auto n = inserts_.at(1).execute(row);
    if (!n) return n.failure();
    counted_ += n.value();
    return success();
  }
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) heldText_.append('\t');
    appendCopyText(heldText_, row[i]);
  }
  heldText_.append('\n');
  // Kept for insertAgain, after the caller's bytes are gone.
  for (const SqlValue& v : row) heldValues_.push_back(v.isUtf8() ? SqlValue(QString::fromUtf8(v.utf8Bytes())) : v);
  ++held_;
  return success();
}

Status BulkInsert::send() {
  if (!server_ || held_ == 0) return success();
  if (auto collected = collect(); !collected) return collected;
  // The last COPY's savepoint ends as this one begins: one round trip.
  QByteArray command = savepoint_ ? QByteArray("RELEASE SAVEPOINT ") + kSavepoint + "; " : QByteArray();
  command += QByteArray("SAVEPOINT ") + kSavepoint + "; " + copy_;
  savepoint_ = false;
  if (auto sent = db_.connection_->copyLater(command, heldText_); !sent) return sent;
  savepoint_ = true;
  flyingValues_.swap(heldValues_);
  heldValues_.clear();
  heldText_.clear();
  inFlight_ = std::exchange(held_, 0);
  return success();
}

Status BulkInsert::collect() {
  if (inFlight_ == 0) return success();
  inFlight_ = 0;
  const Connection::LaterOutcome outcome = db_.connection_->settleLater();
  if (outcome.failure.isEmpty()) {
    counted_ += outcome.changed;
    flyingValues_.clear();
    return success();
  }
  if (outcome.sqlState != kUniqueViolation) {
    flyingValues_.clear();
    return Error(ErrorKind::Database, outcome.failure);
  }
  // A minute the table holds already: the copy is undone (the savepoint
  // stays), and the rows go again, leaving it out.
  if (auto undone = db_.connection_->execNative(QStringLiteral("ROLLBACK TO SAVEPOINT ") + QLatin1String(kSavepoint));
      !undone) {
    return undone;
  }
  return insertAgain();
}

Status BulkInsert::insertAgain() {
  // Runs of a power of two rows: a handful of statements are prepared, not
  // one per length.
  const auto width = static_cast<std::size_t>(columns_.size());
  const int rows = static_cast<int>(flyingValues_.size() / width);
  for (int done = 0; done < rows;) {
    const int left = rows - done;
    const int n = left >= kRows ? kRows : static_cast<int>(std::bit_floor(static_cast<unsigned>(left)));
    auto insert = insertOf(n);
    if (!insert) return insert.failure();
    auto changed = insert.value()->execute(std::span<const SqlValue>(
        flyingValues_.data() + static_cast<std::size_t>(done) * width, static_cast<std::size_t>(n) * width));
    if (!changed) return changed.failure();
    counted_ += changed.value();
    done += n;
  }
  flyingValues_.clear();
  return success();
}

Result<int> BulkInsert::settle() {
  if (auto collected = collect(); !collected) return collected.failure();
  return std::exchange(counted_, 0);
}

Result<int> BulkInsert::finish() {
  if (auto sent = send(); !sent) return sent.failure();
  auto n = settle();
  if (!n) return n;
  if (savepoint_) {
    savepoint_ = false;
    if (auto released = db_.connection_->execNative(QStringLiteral("RELEASE SAVEPOINT ") + QLatin1String(kSavepoint));
        !released) {
      return released.failure();
    }
  }
  return n;
}

void BulkInsert::drop() {
  if (server_ && inFlight_ > 0) (void)db_.connection_->settleLater();
  heldText_.clear();
  heldValues_.clear();
  flyingValues_.clear();
  held_ = 0;
  inFlight_ = 0;
  savepoint_ = false;
  counted_ = 0;
}

}  // namespace nephelon

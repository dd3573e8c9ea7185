/*
 * Reads the current row of a cursor shared by several handles and converts its fields to the types
 * callers ask for. The field getters go through column(), directly or by way of value(), so a
 * field is located and the row known to be current before the cursor is read. A handle holds only
 * the shared State and a run number; once the State's run has moved on, the handle counts as being
 * at its end. Failures come back as Result errors, with NULL and a wrong type told apart.
 */
#include "db/RecordSet.h"

#include "core/Numbers.h"
#include "db/RecordSetState.h"
#include "db/Schema.h"

#include <cmath>
#include <sqlite3.h>
#include <limits>

namespace nephelon {

namespace {

QString notFound() {
  return QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

QString noCurrentRow() {
  return QStringLiteral(
      "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
      "requires a current record.");
}

// A stored text read as a number: the whole text must be one, "." as point.
std::optional<double> numberFromText(const QString& text) {
  bool ok = false;
  const double v = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A null QVariant would end in the default branch as a type mismatch, so callers test for NULL
// first to report it as such.
Result<double> asNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::Bool:
      return v.toDouble();
    case QMetaType::QString:
      if (auto n = numberFromText(v.toString())) return *n;
      return Error(ErrorKind::InvalidInput, errors::typeMismatch());
    default:
      return Error(ErrorKind::InvalidInput, errors::typeMismatch());
  }
}

}  // namespace

int RecordSet::State::find(const QString& name) {
  // An empty namesRun_ differs from every number, so the names are loaded on first use even while
  // run is still 0.
  if (namesRun_ != run) {
    names_.clear();
    found_.clear();
    for (int i = 0; i < columnCount(); ++i) names_.push_back(columnName(i));
    namesRun_ = run;
  }
  // This compare is exact, so "windspeed" and "WindSpeed" become two entries with one position.
  // Misses are remembered too, as -1.
  for (const auto& [asked, position] : found_) {
    if (asked == name) return position;
  }
  int position = -1;
  for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
    if (names_[static_cast<std::size_t>(i)].compare(name, Qt::CaseInsensitive) == 0) {
      position = i;
      break;
    }
  }
  found_.emplace_back(name, position);
  return position;
}

// The flag belongs to the shared cursor and may describe a later run's row; the run number keeps
// an older handle from reading it.
bool RecordSet::onRow() const { return state_->onRow && state_->run == run_; }

bool RecordSet::atEnd() const { return !onRow(); }

Status RecordSet::moveNext() const {
  if (!onRow()) return Error(ErrorKind::Database, noCurrentRow());
  auto next = state_->step();
  // A failed step also clears the flag, so a loop on atEnd stops; only the returned status tells
  // failure from the last row.
  state_->onRow = next.valueOr(false);
  if (!next) return next.failure();
  return success();
}

int RecordSet::fieldCount() const { return state_->columnCount(); }

QString RecordSet::fieldName(int position) const { return state_->columnName(position); }

Result<int> RecordSet::column(const Field& field) const {
  const int index = field.byName() ? state_->find(field.name()) : field.position();
  // Tested before the row, so a wrong name is reported as not found even when the result is empty.
  if (index < 0 || index >= state_->columnCount()) return Error(ErrorKind::NotFound, notFound());
  if (!onRow()) return Error(ErrorKind::Database, noCurrentRow());
  return index;
}

Result<QVariant> RecordSet::value(const Field& field) const {
  auto index = column(field);
  if (!index) return index.failure();
  return state_->value(index.value());
}

Result<bool> RecordSet::isNull(const Field& field) const {
  auto index = column(field);
  if (!index) return index.failure();
  return state_->storageClass(index.value()) == SQLITE_NULL;
}

Result<QString> RecordSet::text(const Field& field) const {
  auto index = column(field);
  if (!index) return index.failure();
  switch (state_->storageClass(index.value())) {
    case SQLITE_NULL:
      return QString();
    case SQLITE_TEXT:
      return state_->textAt(index.value());
    case SQLITE_FLOAT:
      return generalNumber(state_->real(index.value()));
    default:
      return state_->value(index.value()).toString();
  }
}

Result<QByteArrayView> RecordSet::textBytes(const Field& field) const {
  auto index = column(field);
  if (!index) return index.failure();
  // Only a TEXT value is read: the engine would convert any other in place.
  if (state_->storageClass(index.value()) != SQLITE_TEXT) return QByteArrayView();
  return state_->utf8At(index.value());
}

Result<double> RecordSet::number(const Field& field) const {
  auto index = column(field);
  if (!index) return index.failure();
  // Numbers skip the QVariant. A text such as "7.25" is parsed by asNumber, and a blob is a type
  // mismatch there.
  switch (state_->storageClass(index.value())) {
    case SQLITE_NULL:
      return Error(ErrorKind::InvalidInput, errors::invalidUseOfNull());
    case SQLITE_FLOAT:
    case SQLITE_INTEGER:  // converted by the engine, as the QVariant would be
      return state_->real(index.value());
    default:
      return asNumber(state_->value(index.value()));
  }
}

Result<qint32> RecordSet::integer(const Field& field) const {
  auto v = value(field);
  if (!v) return v.failure();
  const QVariant& x = v.value();
  if (x.isNull()) return Error(ErrorKind::InvalidInput, errors::invalidUseOfNull());
  // Whole numbers are range-checked as 64-bit values: 3000000000 is an overflow, not a wrapped
  // negative. Doubles and texts take the path through asNumber below.
  if (x.typeId() == QMetaType::LongLong) {
    const qlonglong n = x.toLongLong();
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()) {
      return Error(ErrorKind::InvalidInput, errors::overflow());
    }
    return static_cast<qint32>(n);
  }
  auto n = asNumber(x);
  if (!n) return n.failure();
  return toInt32(n.value());
}

Result<bool> RecordSet::yesNo(const Field& field) const {
  auto v = value(field);
  if (!v) return v.failure();
  if (v.value().isNull()) return Error(ErrorKind::InvalidInput, errors::invalidUseOfNull());
  // Texts count by their number: "0" is false, "-1" is true, and "yes" is a type mismatch.
  auto n = asNumber(v.value());
  if (!n) return n.failure();
  return n.value() != 0.0;
}

Result<DateTime> RecordSet::dateTime(const Field& field) const {
  auto v = value(field);
  if (!v) return v.failure();
  if (v.value().isNull()) return Error(ErrorKind::InvalidInput, errors::invalidUseOfNull());
  // Only text is taken as a date; a stored number is refused rather than read as a day count.
  if (v.value().typeId() != QMetaType::QString) return Error(ErrorKind::InvalidInput, errors::typeMismatch());
  return parseStoredDateTime(v.value().toString());
}

}  // namespace nephelon

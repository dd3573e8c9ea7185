/*
 * Runs a statement on a PostgreSQL connection and hands its rows over one step at a time. start
 * sends the command, and take sorts each result that next delivers into a current row, the end or
 * a failure. next draws on rows already read ahead before it asks the connection, so their order
 * holds. The cursor and its connection share connection->receiving, which names the cursor whose
 * results are still on the wire; it is cleared once the null that ends them is read. The column
 * readers work on row_ alone, while names and counts fall back on shape_ when no row is current.
 */
#include "db/PgCursor.h"

#include "db/Schema.h"
#include "db/SqlValue.h"

#include <charconv>
#include <libpq-fe.h>
#include <limits>
#include <sqlite3.h>

namespace nephelon {

namespace {

// Type numbers of the server's built-in types (pg_type.oid).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

int classOf(Oid type) {
  switch (type) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
      return SQLITE_INTEGER;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return SQLITE_FLOAT;
    case kBytea:
      return SQLITE_BLOB;
    default:
      return SQLITE_TEXT;
  }
}

// The server's text form of a float: from_chars, whatever the locale.
double parseReal(const char* text, int length) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text, text + length, v);
  if (ec == std::errc() && end == text + length) return v;
  const QByteArray t(text, length);
  if (t == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (t == "Infinity") return std::numeric_limits<double>::infinity();
  if (t == "-Infinity") return -std::numeric_limits<double>::infinity();
  return v;
}

}  // namespace

PgResult::~PgResult() { PQclear(r_); }

PgResult& PgResult::operator=(PgResult&& o) noexcept {
  // Without this test a self-move would clear the very result it is meant to keep.
  if (this != &o) {
    PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

// The server's own message wins because it is about this result; the connection's text can span
// lines and is joined into one.
QString postgresError(const pg_result* result, pg_conn* connection) {
  if (result != nullptr) {
    if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) return QString::fromUtf8(primary);
  }
  QString text = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
  text.replace(QStringLiteral("\n"), QStringLiteral(" "));
  return text.isEmpty() ? QStringLiteral("The database server did not answer.") : text;
}

// Takes PGRES_TUPLES_OK too, which a command with RETURNING gives. For a command that counts no
// rows PQcmdTuples is an empty string, so n stays 0; "3" gives 3.
Result<int> postgresChanges(const pg_result* result, pg_conn* connection) {
  const auto status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    return Error(ErrorKind::Database, postgresError(result, connection));
  int n = 0;
  const char* text = PQcmdTuples(const_cast<pg_result*>(result));
  std::from_chars(text, text + qstrlen(text), n);
  return n;
}

bool appendPostgresNumber(QByteArray& out, const SqlValue& value) {
  const QVariant& v = value.variant();
  // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so
  // neither conversion can run out of room.
  char buffer[32];
  std::to_chars_result r{};
  switch (v.typeId()) {
    case QMetaType::Double:
      // The shortest text that reads back as the same double.
      r = std::to_chars(buffer, buffer + sizeof buffer, *static_cast<const double*>(v.constData()));
      break;
    case QMetaType::Int:
      r = std::to_chars(buffer, buffer + sizeof buffer, *static_cast<const int*>(v.constData()));
      break;
    default:
      return false;
  }
  out.append(buffer, static_cast<qsizetype>(r.ptr - buffer));
  return true;
}

PgParameters::PgParameters(std::span<const SqlValue> values) {
  // One buffer for every text, each ended by its NUL, and the pointers into
  // it set once it is whole: a statement may have thousands of values.
  constexpr std::size_t kNull = std::numeric_limits<std::size_t>::max();
  // Offsets, since an append may move the buffer. The values 5, NULL and "ab" give the bytes 5,
  // NUL, a, b, NUL with starts 0, kNull and 2.
  std::vector<std::size_t> starts(values.size(), kNull);
  texts.reserve(static_cast<qsizetype>(values.size()) * 8);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const QVariant& v = values[i].variant();
    const auto start = static_cast<std::size_t>(texts.size());
    if (values[i].isUtf8()) {
      texts.append(values[i].utf8Bytes());
    } else if (v.typeId() == QMetaType::QString) {
      texts.append(static_cast<const QString*>(v.constData())->toUtf8());
    } else if (!appendPostgresNumber(texts, values[i])) {
      continue;  // NULL
    }
    // An empty text still gets its NUL and so a non-null pointer, which keeps it distinct from
    // NULL.
    texts.append('\0');
    starts[i] = start;
  }
  pointers.resize(values.size(), nullptr);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (starts[i] != kNull) pointers[i] = texts.constData() + starts[i];
  }
}

PgCursor::~PgCursor() { finish(); }

void PgCursor::stopReceiving() {
  receiving_ = false;
  if (connection->receiving == this) connection->receiving = nullptr;
}

void PgCursor::finish() {
  // libpq takes no new command until PQgetResult has returned null, so abandoned rows are still
  // received, then dropped.
  if (receiving_) {
    while (PGresult* r = PQgetResult(connection->pg())) PQclear(r);
    stopReceiving();
  }
  ahead_.clear();
  row_ = PgResult();
  shape_ = PgResult();
  done_ = true;
  onRow = false;
}

// Leaves done_ alone: later steps go on from ahead_. A failed result is queued like a row and
// reported only when a step reaches it.
void PgCursor::readAhead() {
  while (receiving_) {
    PgResult r(PQgetResult(connection->pg()));
    if (r.get() == nullptr) {
      stopReceiving();
      break;
    }
    ahead_.push_back(std::move(r));
  }
}

Result<bool> PgCursor::start(const QByteArray& sqlOrName, bool prepared, const PgParameters& values) {
  // Comes first so that connection->receiving no longer points here when beforeCommand runs, and
  // the old run's rows are not saved.
  finish();
  connection->beforeCommand();
  pg_conn* pg = connection->pg();
  const int n = static_cast<int>(values.pointers.size());
  // The null lengths and formats mean text parameters, which is why each needs its NUL, and the
  // last 0 asks for results as text. Single-row mode can only be set between this send and the
  // first PQgetResult.
  const int sent =
      prepared ? PQsendQueryPrepared(pg, sqlOrName.constData(), n, values.pointers.data(), nullptr, nullptr, 0)
               : PQsendQueryParams(pg, sqlOrName.constData(), n, nullptr, values.pointers.data(), nullptr, nullptr, 0);
  if (sent == 0) return Error(ErrorKind::Database, postgresError(nullptr, pg));
  (void)PQsetSingleRowMode(pg);
  receiving_ = true;
  done_ = false;
  connection->receiving = this;
  return step();
}

PgResult PgCursor::next() {
  if (!ahead_.empty()) {
    PgResult r = std::move(ahead_.front());
    ahead_.pop_front();
    return r;
  }
  // Once this cursor's results are all read, the connection may be carrying another command, whose
  // results a further PQgetResult would take.
  if (!receiving_) return PgResult();
  PgResult r(PQgetResult(connection->pg()));
  if (r.get() == nullptr) stopReceiving();
  return r;
}

Result<bool> PgCursor::step() {
  if (done_) {
    row_ = PgResult();
    return false;
  }
  return take(next());
}

// A query of two rows yields two PGRES_SINGLE_TUPLE results, then an empty PGRES_TUPLES_OK, then
// null.
Result<bool> PgCursor::take(PgResult result) {
  const auto end = [this] {
    // The command's last result is followed by none: read it, so that the
    // connection is free for the next command.
    while (next().get() != nullptr) {
    }
    done_ = true;
    // Must precede the reset of row_, which may be the only result left that describes the
    // columns.
    if (shape_.get() == nullptr) shape_ = std::move(row_);
    row_ = PgResult();
  };
  if (result.get() == nullptr) {
    end();
    return false;
  }
  switch (PQresultStatus(result.get())) {
    case PGRES_SINGLE_TUPLE:
      // On the first row row_ is still empty, so shape_ stays null; on the second it takes the
      // first row and keeps it from then on.
      if (shape_.get() == nullptr) shape_ = std::move(row_);
      row_ = std::move(result);
      return true;
    case PGRES_TUPLES_OK:
    case PGRES_COMMAND_OK:
      if (shape_.get() == nullptr) shape_ = std::move(result);
      end();
      return false;
    default: {
      // The message is built before end() reads on, as that could change the connection's error
      // text. Rows already delivered stand, and later steps return false.
      Error failed(ErrorKind::Database, postgresError(result.get(), connection->pg()));
      end();
      return failed;
    }
  }
}

int PgCursor::columnCount() const { return shape() != nullptr ? PQnfields(shape()) : 0; }

QString PgCursor::columnName(int position) const {
  const char* name = shape() != nullptr ? PQfname(shape(), position) : nullptr;
  // As the tables spell it, so that both engines name a column alike.
  return name != nullptr ? spelledColumnName(QString::fromUtf8(name)) : QString();
}

// Row 0 throughout these readers, because a single-row result holds just one.
int PgCursor::storageClass(int position) const {
  const pg_result* r = row_.get();
  if (r == nullptr || PQgetisnull(r, 0, position)) return SQLITE_NULL;
  return classOf(PQftype(r, position));
}

// Unlike value, this and the two text readers do not check for a current row, so call them only on
// one. A NULL column reads as 0 here and as empty text there.
double PgCursor::real(int position) const {
  const pg_result* r = row_.get();
  return parseReal(PQgetvalue(r, 0, position), PQgetlength(r, 0, position));
}

QString PgCursor::textAt(int position) const {
  const pg_result* r = row_.get();
  return QString::fromUtf8(PQgetvalue(r, 0, position), PQgetlength(r, 0, position));
}

// The view points into row_'s result, so copy it before the next step or finish.
QByteArrayView PgCursor::utf8At(int position) const {
  const pg_result* r = row_.get();
  return {PQgetvalue(r, 0, position), PQgetlength(r, 0, position)};
}

QVariant PgCursor::value(int position) const {
  const pg_result* r = row_.get();
  if (r == nullptr || PQgetisnull(r, 0, position)) return QVariant();
  const char* text = PQgetvalue(r, 0, position);
  const int length = PQgetlength(r, 0, position);
  const Oid type = PQftype(r, position);
  // Booleans arrive as t or f; classOf calls them integers, but from_chars would find no digits
  // and leave 0 for both.
  if (type == kBool) return QVariant(static_cast<qlonglong>(text[0] == 't' ? 1 : 0));
  switch (classOf(type)) {
    case SQLITE_INTEGER: {
      qlonglong v = 0;
      std::from_chars(text, text + length, v);
      return QVariant(v);
    }
    case SQLITE_FLOAT:
      return QVariant(parseReal(text, length));
    case SQLITE_BLOB: {
      size_t size = 0;
      // Decodes the server's text form, so \x4142 becomes the two bytes AB. libpq allocates the
      // result, hence the copy into out before PQfreemem.
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
      QByteArray out(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
      PQfreemem(bytes);
      return QVariant(out);
    }
    default:
      return QVariant(QString::fromUtf8(text, length));
  }
}

}  // namespace nephelon

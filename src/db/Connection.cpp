#include "db/Connection.h"

#include "db/Database.h"
#include "db/PgCursor.h"

#include <QFile>
#include <QFileInfo>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <utility>

namespace nephelon {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The advisory lock every writer of this program takes on PostgreSQL
// ("Nephelon" in eight bytes), and its halves as pg_locks shows them.
constexpr auto kWriterLock = "5649044901286670190";
constexpr auto kWriterLockHigh = "1315270760";
constexpr auto kWriterLockLow = "1701605230";

void ignoreNotice(void*, const char*) {}

QString connectionFailure(pg_conn* c) {
  QString text = QString::fromUtf8(PQerrorMessage(c)).trimmed();
  text.replace(QStringLiteral("\n"), QStringLiteral(" "));
  return text.isEmpty() ? QStringLiteral("The connection to the database server failed.") : text;
}

}  // namespace

// A server's writers wait in its lock queue: no side file for them.
Connection::Connection(QString path) : path_(std::move(path)), waiting_(isPostgresName(path_) ? QString() : path_) {}

// close_v2: should a statement still be about, the engine closes once it is
// finalized instead of failing.
Connection::~Connection() {
  if (pg_ != nullptr) {
    PQfinish(pg_);
  } else {
    sqlite3_close_v2(raw_);
  }
}

Result<std::shared_ptr<Connection>> Connection::open(const QString& path, bool readOnly) {
  if (path.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("No database path given."));
  if (isPostgresName(path)) return openPostgres(path, readOnly);
  // Every failure here names the file, once.
  const auto failed = [&](const QString& description) {
    return Error(ErrorKind::Database, databaseFailure(description, path));
  };
  // The engine's count of the memory it holds takes a process-wide lock on
  // every allocation, and opening and parsing the schema allocate much:
  // nothing here reads the count. Only possible before the engine's first
  // use in the process; afterwards the call fails and changes nothing.
  static const int counting = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)counting;
  std::shared_ptr<Connection> c(new Connection(path));
  // Without SQLITE_OPEN_CREATE a missing file is an error, never a new
  // database; without SQLITE_OPEN_URI the path is a file name whatever it
  // holds ("file:", "?", "%"). One thread per connection: no mutex.
  const int flags =
      (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
  const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &c->raw_, flags, nullptr);
  if (rc != SQLITE_OK) {
    if (!QFileInfo::exists(path)) {
      return Error(ErrorKind::NotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    }
    return failed(c->raw_ != nullptr ? c->lastEngineError() : QString::fromUtf8(sqlite3_errstr(rc)));
  }
  sqlite3_busy_timeout(c->raw_, kBusyTimeoutMs);
  // Not stored in the file: every connection that may write asks for it.
  if (!readOnly && sqlite3_exec(c->raw_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return failed(c->lastEngineError());
  }
  return c;
}

Result<std::shared_ptr<Connection>> Connection::openPostgres(const QString& name, bool readOnly) {
  if (auto s = checkPostgresName(name); !s) return s.failure();
  const QByteArray uri = name.toUtf8();
  // The address's own options stay, else PGOPTIONS's as libpq would take
  // them; ours come after them, so they hold: quotes read as the translator
  // reads them, floats written exactly, the 5 s wait for a lock that SQLite
  // has, and no writing for a reader.
  QByteArray options = qgetenv("PGOPTIONS");
  if (PQconninfoOption* parsed = PQconninfoParse(uri.constData(), nullptr)) {
    for (const PQconninfoOption* o = parsed; o->keyword != nullptr; ++o) {
      if (qstrcmp(o->keyword, "options") == 0 && o->val != nullptr) options = o->val;
    }
    PQconninfoFree(parsed);
  }
  // No JIT: compiling costs more than any statement of ours runs, and the
  // planner's guess for the daily summary's rebuild of one day was high
  // enough to compile it for over half a second.
  options += " -c standard_conforming_strings=on -c extra_float_digits=1 -c jit=off -c lock_timeout=" +
             QByteArray::number(kBusyTimeoutMs);
  if (readOnly) options += " -c default_transaction_read_only=on";
  // connect_timeout before the address, which may set its own: a host that
  // does not answer is an error after ten seconds, not a hang.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", "options", nullptr};
  const char* values[] = {"10", "nephelon", uri.constData(), "UTF8", options.constData(), nullptr};
  std::shared_ptr<Connection> c(new Connection(name));
  c->pg_ = PQconnectdbParams(keywords, values, 1);
  if (c->pg_ == nullptr)
    return Error(ErrorKind::Database, databaseFailure(QStringLiteral("Out of memory."), shownDatabaseName(name)));
  if (PQstatus(c->pg_) != CONNECTION_OK) {
    return Error(ErrorKind::Database, databaseFailure(connectionFailure(c->pg_), shownDatabaseName(name)));
  }
  PQsetNoticeProcessor(c->pg_, &ignoreNotice, nullptr);
  return c;
}

bool Connection::lost() const { return pg_ != nullptr && PQstatus(pg_) == CONNECTION_BAD; }

bool Connection::idle() const {
  if (pg_ != nullptr) {
    return PQstatus(pg_) == CONNECTION_OK && PQtransactionStatus(pg_) == PQTRANS_IDLE && receiving == nullptr &&
           !laterInFlight_;
  }
  if (sqlite3_get_autocommit(raw_) == 0) return false;
  // A statement stepped and not reset holds the file's read lock.
  for (sqlite3_stmt* s = sqlite3_next_stmt(raw_, nullptr); s != nullptr; s = sqlite3_next_stmt(raw_, s)) {
    if (sqlite3_stmt_busy(s) != 0) return false;
  }
  return true;
}

QString Connection::lastEngineError() const {
  if (pg_ != nullptr) return connectionFailure(pg_);
  return QString::fromUtf8(sqlite3_errmsg(raw_));
}

void Connection::beforeCommand() {
  if (receiving != nullptr) receiving->readAhead();
  awaitLater();
}

Status Connection::copyLater(const QByteArray& command, const QByteArray& rows) {
  beforeCommand();
  // What an earlier COPY left unread went with its transaction.
  later_ = LaterOutcome{};
  if (PQsendQuery(pg_, command.constData()) == 0) return Error(ErrorKind::Database, connectionFailure(pg_));
  QString failure;
  bool copying = false;
  while (PGresult* r = PQgetResult(pg_)) {
    const auto status = PQresultStatus(r);
    if (status == PGRES_COPY_IN) {
      copying = true;
      PQclear(r);
      break;
    }
    if (status != PGRES_COMMAND_OK && failure.isEmpty()) failure = postgresError(r, pg_);
    PQclear(r);
  }
  if (!copying) return Error(ErrorKind::Database, failure.isEmpty() ? connectionFailure(pg_) : failure);
  laterInFlight_ = true;
  // A failure to send is the server's to report too: awaitLater reads it.
  if (PQputCopyData(pg_, rows.constData(), static_cast<int>(rows.size())) == 1) (void)PQputCopyEnd(pg_, nullptr);
  else (void)PQputCopyEnd(pg_, "the rows could not be sent");
  return success();
}

void Connection::awaitLater() {
  if (!laterInFlight_) return;
  laterInFlight_ = false;
  bool first = true;
  while (PGresult* r = PQgetResult(pg_)) {
    if (first) {
      auto changed = postgresChanges(r, pg_);
      if (changed) {
        later_.changed = changed.value();
      } else {
        later_.failure = changed.error();
        later_.sqlState = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      }
    }
    first = false;
    PQclear(r);
  }
  if (first) later_.failure = connectionFailure(pg_);
}

Connection::LaterOutcome Connection::settleLater() {
  awaitLater();
  return std::exchange(later_, LaterOutcome{});
}

bool Connection::inTransaction() const {
  if (pg_ != nullptr) {
    const_cast<Connection*>(this)->beforeCommand();
    return PQtransactionStatus(pg_) == PQTRANS_INTRANS;
  }
  return sqlite3_get_autocommit(raw_) == 0;
}

Status Connection::beginImmediate() {
  if (pg_ != nullptr) {
    Status s = execNative(QStringLiteral("BEGIN; SELECT pg_advisory_xact_lock(%1)").arg(QLatin1String(kWriterLock)));
    if (!s) (void)execNative(QStringLiteral("ROLLBACK"));
    return s;
  }
  // Nearly always the lock is free: take it without touching the side file.
  sqlite3_busy_timeout(raw_, 0);
  int rc = sqlite3_exec(raw_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(raw_, kBusyTimeoutMs);
  if (rc == SQLITE_OK) return success();
  if ((rc & 0xff) != SQLITE_BUSY) return Error(ErrorKind::Database, lastEngineError());
  {
    const WaitingWriters::Announcement waiting = waiting_.announce();
    rc = sqlite3_exec(raw_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) return success();
  return Error(ErrorKind::Database, lastEngineError());
}

Status Connection::commit() {
  if (pg_ == nullptr) return execNative(QStringLiteral("COMMIT"));
  beforeCommand();
  PgResult done(PQexec(pg_, "COMMIT"));
  if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) return Error(ErrorKind::Database, postgresError(done.get(), pg_));
  // A transaction that a failed statement aborted ends in a rollback that
  // the server reports as a completed command.
  if (qstrcmp(PQcmdStatus(done.get()), "COMMIT") != 0) {
    return Error(ErrorKind::Database,
                 QStringLiteral("The transaction was rolled back after a failure in it; nothing of it was stored."));
  }
  return success();
}

Result<int> Connection::writeAlone(const std::function<Result<int>()>& write) {
  if (pg_ != nullptr || sqlite3_get_autocommit(raw_) == 0) return write();
  if (auto begun = beginImmediate(); !begun) return begun.failure();
  auto written = write();
  if (written) {
    if (auto committed = commit(); !committed) written = committed.failure();
  }
  if (sqlite3_get_autocommit(raw_) == 0) (void)execNative(QStringLiteral("ROLLBACK"));
  return written;
}

bool Connection::writerWaiting() {
  if (pg_ == nullptr) return waiting_.anyWaiting();
  beforeCommand();
  const QByteArray sql = QByteArrayLiteral(
                             "SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND NOT granted"
                             " AND database = (SELECT oid FROM pg_database WHERE datname = current_database())"
                             " AND objsubid = 1 AND classid = ") +
                         kWriterLockHigh + " AND objid = " + kWriterLockLow + " LIMIT 1";
  PgResult rows(PQexec(pg_, sql.constData()));
  return PQresultStatus(rows.get()) == PGRES_TUPLES_OK && PQntuples(rows.get()) > 0;
}

void Connection::letWaitingWritersIn() {
  // The server queues the waiters for the advisory lock and hands it to the
  // first of them at the commit, before this writer's next request.
  if (pg_ == nullptr) waiting_.letWaitingWritersIn();
}

Status Connection::execNative(const QString& sql) {
  if (pg_ != nullptr) {
    beforeCommand();
    PgResult done(PQexec(pg_, sql.toUtf8().constData()));
    const auto status = PQresultStatus(done.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      return Error(ErrorKind::Database, postgresError(done.get(), pg_));
    return success();
  }
  if (sqlite3_exec(raw_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Error(ErrorKind::Database, lastEngineError());
  }
  return success();
}

}  // namespace nephelon

#include "db/Connection.h"

#include "db/Database.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace nephelon {

namespace {

constexpr int kBusyTimeoutMs = 5000;

}  // namespace

Connection::Connection(QString path) : path_(std::move(path)), waiting_(path_) {}

// close_v2: should a statement still be about, the engine closes once it is
// finalized instead of failing.
Connection::~Connection() { sqlite3_close_v2(raw_); }

Result<std::shared_ptr<Connection>> Connection::open(const QString& path, bool readOnly) {
  if (path.isEmpty()) return Error(QStringLiteral("No database path given."));
  // Every failure here names the file, once.
  const auto failed = [&](const QString& description) { return Error(databaseFailure(description, path)); };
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
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX |
                    SQLITE_OPEN_PRIVATECACHE;
  const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &c->raw_, flags, nullptr);
  if (rc != SQLITE_OK) {
    if (!QFileInfo::exists(path)) {
      return Error(QStringLiteral("Could not find file '%1'.").arg(path));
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

QString Connection::lastEngineError() const { return QString::fromUtf8(sqlite3_errmsg(raw_)); }

bool Connection::inTransaction() const { return sqlite3_get_autocommit(raw_) == 0; }

Status Connection::beginImmediate() {
  // Nearly always the lock is free: take it without touching the side file.
  sqlite3_busy_timeout(raw_, 0);
  int rc = sqlite3_exec(raw_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(raw_, kBusyTimeoutMs);
  if (rc == SQLITE_OK) return success();
  if ((rc & 0xff) != SQLITE_BUSY) return Error(lastEngineError());
  {
    const WaitingWriters::Announcement waiting = waiting_.announce();
    rc = sqlite3_exec(raw_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) return success();
  return Error(lastEngineError());
}

Status Connection::execNative(const QString& sql) {
  if (sqlite3_exec(raw_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Error(lastEngineError());
  }
  return success();
}

}  // namespace nephelon

#include "db/Connection.h"

#include "db/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <atomic>
#include <sqlite3.h>

namespace nephelon {

namespace {

constexpr int kBusyTimeoutMs = 5000;

QString uniqueConnectionName() {
  static std::atomic<quint64> counter{0};
  return QStringLiteral("nephelon-db-%1").arg(++counter);
}

// file:///abs/path?mode=rw with the path's bytes percent-encoded, so "?", "#"
// and "%" in a file name stay part of the name. mode=rw: open, never create;
// mode=ro: the engine refuses every write.
QString uriFor(const QString& path, bool readOnly) {
  const QByteArray bytes = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(bytes, "/")) +
         (readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw"));
}

}  // namespace

QString describe(const QSqlError& error) {
  const QString text = error.databaseText().trimmed();
  return text.isEmpty() ? error.text().trimmed() : text;
}

Connection::Connection(QString name, QString path)
    : name_(std::move(name)), path_(std::move(path)),
      db_(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_)), waiting_(path_) {}

Connection::~Connection() {
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(name_);
}

Result<std::shared_ptr<Connection>> Connection::open(const QString& path, bool readOnly) {
  if (path.isEmpty()) return Error(QStringLiteral("No database path given."));
  // Every failure here names the file, once.
  const auto failed = [&](const QString& description) { return Error(databaseFailure(description, path)); };
  std::shared_ptr<Connection> c(new Connection(uniqueConnectionName(), path));
  if (!c->db_.isValid()) return failed(QStringLiteral("The SQLite database driver (QSQLITE) is not available."));
  c->db_.setDatabaseName(uriFor(path, readOnly));
  c->db_.setConnectOptions(
      QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!c->db_.open()) {
    if (!QFileInfo::exists(path)) {
      return Error(QStringLiteral("Could not find file '%1'.").arg(path));
    }
    return failed(describe(c->db_.lastError()));
  }
  const QVariant handle = c->db_.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
      (c->raw_ = *static_cast<sqlite3* const*>(handle.constData())) == nullptr) {
    return failed(QStringLiteral("The SQLite database driver gives no connection handle."));
  }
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
  if (rc != SQLITE_BUSY) return Error(lastEngineError());
  {
    const WaitingWriters::Announcement waiting = waiting_.announce();
    rc = sqlite3_exec(raw_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) return success();
  return Error(lastEngineError());
}

Status Connection::execNative(const QString& sql) {
  QSqlQuery q(db_);
  if (!q.exec(sql)) return Error(describe(q.lastError()));
  return success();
}

}  // namespace nephelon

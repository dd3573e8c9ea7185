#include "db/KeptConnections.h"

#include "db/Connection.h"

#include <QFile>
#include <optional>
#include <sys/stat.h>

namespace nephelon {

Status KeptConnections::withDatabase(const Env& env, const QString& path, const QString& title,
                                     const std::function<Status(const Database&)>& body, Access access) {
  return nephelon::withDatabase(env, path, title, [&] { return onDatabase(path, body, access); });
}

Status KeptConnections::onDatabase(const QString& path, const std::function<Status(const Database&)>& body,
                                   Access access) {
  if (path.isEmpty()) return nephelon::onDatabase(path, body, access);
  if (!isPostgresName(path)) {
    return access == Access::ReadOnly ? onKeptFile(path, body) : nephelon::onDatabase(path, body, access);
  }
  const auto key = std::make_pair(path, access);
  // At most twice: a failed run leaves nothing kept, so a second one is on a
  // fresh connection.
  for (;;) {
    std::optional<Database> db;
    const auto found = kept_.find(key);
    const bool reused = found != kept_.end();
    if (reused) {
      db = found->second;
      // Kept again only if this operation leaves it clean.
      kept_.erase(found);
    } else {
      auto opened = Database::open(path, access);
      if (!opened) return opened.failure();  // names the file already
      db = opened.value();
    }
    Status done = body(*db);
    if (done) {
      if (db->connection_->idle()) kept_.emplace(key, *db);
      return done;
    }
    // A connection opened by an earlier operation may have lost its server
    // since (a restart between two cycles): that failure is the old
    // connection's, so the operation runs again on a fresh one.
    if (reused && db->connection_->lost()) continue;
    return Error(done.errorKind(), databaseFailure(done.error(), path));
  }
}

Status KeptConnections::onKeptFile(const QString& path, const std::function<Status(const Database&)>& body) {
  struct stat file {};
  // A path that names no file now is opened as always, which says why.
  if (::stat(QFile::encodeName(path).constData(), &file) != 0) {
    keptFiles_.erase(path);
    return nephelon::onDatabase(path, body, Access::ReadOnly);
  }
  std::optional<KeptFile> kept;
  if (auto found = keptFiles_.find(path); found != keptFiles_.end()) {
    if (found->second.device == file.st_dev && found->second.inode == file.st_ino) kept = found->second;
    keptFiles_.erase(found);  // kept again only if this operation leaves it clean
  }
  if (!kept) {
    auto opened = Database::open(path, Access::ReadOnly);
    if (!opened) return opened.failure();  // names the file already
    kept = KeptFile{opened.value(), static_cast<quint64>(file.st_dev), static_cast<quint64>(file.st_ino)};
  }
  Status done = body(kept->db);
  if (!done) return Error(done.errorKind(), databaseFailure(done.error(), path));
  if (kept->db.connection_->idle()) keptFiles_.emplace(path, *kept);
  return done;
}

}  // namespace nephelon

#include "db/KeptConnections.h"

#include "db/Connection.h"

#include <optional>

namespace nephelon {

Status KeptConnections::withDatabase(const Env& env, const QString& path, const QString& title,
                                     const std::function<Status(const Database&)>& body, Access access) {
  return nephelon::withDatabase(env, path, title, [&] { return onDatabase(path, body, access); });
}

Status KeptConnections::onDatabase(const QString& path, const std::function<Status(const Database&)>& body,
                                   Access access) {
  if (path.isEmpty() || !isPostgresName(path)) return nephelon::onDatabase(path, body, access);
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

}  // namespace nephelon

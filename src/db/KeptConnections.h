#pragma once
// The connections a long-running cycle keeps open between its operations,
// one per server database (PostgreSQL) and access: opening one costs the
// server a new process, far more than a reading's statements. An SQLite
// file is kept only for reading: opening it parses its schema, which costs
// a small summary more than its query. A kept file is used again only
// while the path still names the same file (device and inode), so a
// database copied or restored over it is read afresh; a writer opens the
// file anew at every call, exactly as onDatabase does.
//
//   KeptConnections kept;                      // owned by the run
//   Status s = kept.withDatabase(env, uri, title, body);
//
// Each call has the contract of withDatabase/onDatabase (Database.h), on the
// kept connection when there is one. A connection is kept only after an
// operation that succeeded and left it idle (Connection.h); after any
// failure it is closed, so the next operation opens a fresh one. When an
// operation fails because a kept connection was lost (a server restart, a
// terminated backend), it runs once more on a fresh connection, and only
// the outcome of that run is returned and reported: body must be safe to
// run twice (the logger's test-then-insert is). Use it on one thread.

#include "core/Env.h"
#include "core/Result.h"
#include "db/Database.h"

#include <QString>
#include <functional>
#include <map>
#include <utility>

namespace nephelon {

class KeptConnections {
 public:
  [[nodiscard]] Status withDatabase(const Env& env, const QString& path, const QString& title,
                                    const std::function<Status(const Database&)>& body,
                                    Access access = Access::ReadWrite);
  [[nodiscard]] Status onDatabase(const QString& path, const std::function<Status(const Database&)>& body,
                                  Access access = Access::ReadWrite);

 private:
  // One kept file: the connection and the identity of the file it opened.
  struct KeptFile {
    Database db;
    quint64 device = 0;
    quint64 inode = 0;
  };
  [[nodiscard]] Status onKeptFile(const QString& path, const std::function<Status(const Database&)>& body);

  std::map<std::pair<QString, Access>, Database> kept_;
  std::map<QString, KeptFile> keptFiles_;
};

}  // namespace nephelon

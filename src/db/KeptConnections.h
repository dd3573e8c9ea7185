#pragma once
// The connections a long-running cycle keeps open between its operations,
// one per server database (PostgreSQL) and access: opening one costs the
// server a new process, far more than a reading's statements. An SQLite
// file keeps its rule of a connection per operation: every call opens it
// anew, exactly as onDatabase does.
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
  std::map<std::pair<QString, Access>, Database> kept_;
};

}  // namespace nephelon

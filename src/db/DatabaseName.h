#pragma once
// What a weather database name names. A PostgreSQL connection URI
// (postgresql://[user@]host[:port]/dbname, or postgres://, as libpq writes
// it) names a database on a server; anything else is the path of an SQLite
// file. Passwords never travel in the name: libpq's password file
// (~/.pgpass, PGPASSFILE) or the server's peer authentication provide them,
// so a name with a password in it is refused before anything connects.

#include "core/Result.h"

#include <QString>
#include <QStringView>

namespace nephelon {

enum class Engine { SQLite, PostgreSQL };

[[nodiscard]] bool isPostgresName(QStringView name);
[[nodiscard]] inline Engine engineOf(QStringView name) {
  return isPostgresName(name) ? Engine::PostgreSQL : Engine::SQLite;
}

// The name as it may be shown: a password written into a URI, which is
// refused, is left out all the same.
[[nodiscard]] QString shownDatabaseName(const QString& name);

// A PostgreSQL name that libpq can read and that holds no password.
[[nodiscard]] Status checkPostgresName(const QString& name);

}  // namespace nephelon

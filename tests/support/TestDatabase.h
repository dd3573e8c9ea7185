#pragma once
// The weather database a test runs on, on the engine the run names: SQLite
// unless the test program was given --nephelon-test-engine=postgresql (or
// NEPHELON_TEST_ENGINE=postgresql is set), when it is a database on the
// throwaway cluster whose socket is in the build folder's pg-test
// (tests/support/pg_cluster, started by CTest's postgres_cluster fixture;
// NEPHELON_TEST_PGHOST names another). The same tests run on both.

#include "support/TestEnv.h"

#include <QString>
#include <gtest/gtest.h>

namespace nephelon::testing {

[[nodiscard]] bool testOnPostgres();

// A name for a new, empty weather database (createDatabase makes its
// tables): the path of fileName in t's folder on SQLite; on PostgreSQL the
// URI of a new, empty database on the test cluster, dropped when the
// process ends.
[[nodiscard]] QString testDatabaseName(const TestEnv& t, const QString& fileName);

// Makes the database gone: removes the file, or drops the server's database.
[[nodiscard]] bool removeTestDatabase(const QString& name);

// Takes the database away for a while and brings it back as it was: the
// file is moved aside to keep (a path); the server's database is renamed,
// its connections ended first.
[[nodiscard]] bool takeTestDatabaseAway(const QString& name, const QString& keep);
[[nodiscard]] bool bringTestDatabaseBack(const QString& name, const QString& keep);

// Ends every connection to the server's database, as a restart of the server
// does, each waited for up to 5 s: how many, or -1 on a failure. A file has
// none to end: 0.
[[nodiscard]] int endTestDatabaseConnections(const QString& name);

// The URI of a database on the test cluster that does not exist.
[[nodiscard]] QString missingPostgresDatabase();

}  // namespace nephelon::testing

// For a test of what only an SQLite file does (its bytes, its journal, its
// side files, its permissions).
#define NEPHELON_SQLITE_ONLY() \
  if (::nephelon::testing::testOnPostgres()) GTEST_SKIP() << "a property of an SQLite file"

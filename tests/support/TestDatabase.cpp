/*
 * Gives tests their database on either engine behind one set of calls. testOnPostgres settles the
 * engine once per process and decides what testDatabaseName hands out; the other calls go by the
 * form of the name alone, running SQL for a PostgreSQL URI and file operations for anything else.
 * The SQL runs over a fresh connection from maintenance, and each database created is noted in
 * made, whose destructor drops it.
 */
#include "support/TestDatabase.h"

#include "db/Database.h"

#include <QFile>
#include <libpq-fe.h>
#include <string>
#include <vector>
#include <QRandomGenerator>
#include <QStringList>
#include <stdexcept>
#include <unistd.h>

namespace nephelon::testing {

namespace {

QString clusterHost() {
  const QString set = qEnvironmentVariable("NEPHELON_TEST_PGHOST");
  return set.isEmpty() ? QStringLiteral(NEPHELON_TEST_PGHOST) : set;
}

// The host part after "postgres@" stays empty, so the host parameter picks the cluster. Code below
// cuts the database name out of this form again.
QString uriOf(const QString& database) {
  return QStringLiteral("postgresql://postgres@/%1?host=%2").arg(database, clusterHost());
}

// Connects to the postgres database, since the server refuses to drop or rename the database a
// connection is on.
Database maintenance() {
  auto db = Database::open(uriOf(QStringLiteral("postgres")));
  if (!db) throw std::runtime_error("the test cluster does not answer: " + db.error().toStdString());
  return db.value();
}

// The databases this process made, dropped at its end: on libpq alone, as
// Qt's own globals may be gone by then.
struct Made {
  ~Made() {
    if (names.empty()) return;
    PGconn* c = PQconnectdb(maintenanceUri.c_str());
    // IF EXISTS raises a notice for a database that a test has already removed; the empty
    // processor keeps it out of the output.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    if (PQstatus(c) == CONNECTION_OK) {
      for (const std::string& name : names) {
        PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str()));
      }
    }
    PQfinish(c);
  }
  std::vector<std::string> names;
  std::string maintenanceUri;
};

Made& made() {
  static Made list;
  return list;
}

}  // namespace

bool testOnPostgres() {
  static const bool on = [] {
    if (qEnvironmentVariable("NEPHELON_TEST_ENGINE") == QLatin1String("postgresql")) return true;
    QFile arguments(QStringLiteral("/proc/self/cmdline"));
    if (!arguments.open(QIODevice::ReadOnly)) return false;
    // The kernel separates the arguments with NUL bytes. Read from here, the option works without
    // main passing argv on.
    return arguments.readAll().split('\0').contains("--nephelon-test-engine=postgresql");
  }();
  return on;
}

QString testDatabaseName(const TestEnv& t, const QString& fileName) {
  if (!testOnPostgres()) return t.path(fileName);
  const QString name = QStringLiteral("nephelon_test_%1_%2")
                           .arg(::getpid())
                           .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
  // Noted before the database is created: if creation fails, the drop at the end finds nothing and
  // does no harm.
  made().names.push_back(name.toStdString());
  made().maintenanceUri = uriOf(QStringLiteral("postgres")).toStdString();
  const Status created = maintenance().executeNative(QStringLiteral("CREATE DATABASE %1").arg(name));
  if (!created) throw std::runtime_error("CREATE DATABASE failed: " + created.error().toStdString());
  return uriOf(name);
}

bool removeTestDatabase(const QString& name) {
  if (!isPostgresName(name)) return QFile::remove(name);
  const QString database = name.section(u'/', 3).section(u'?', 0, 0);
  return maintenance().executeNative(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database)).ok();
}

namespace {
QString databaseOf(const QString& uri) { return uri.section(u'/', 3).section(u'?', 0, 0); }
}  // namespace

bool takeTestDatabaseAway(const QString& name, const QString& keep) {
  if (!isPostgresName(name)) return QFile::rename(name, keep);
  // A database with connections on it cannot be renamed: they go first, as
  // a dropped database's do.
  if (endTestDatabaseConnections(name) < 0) return false;
  // On the server the new name is the old one plus "_away", and keep is not used;
  // bringTestDatabaseBack relies on the same suffix.
  return maintenance().executeNative(QStringLiteral("ALTER DATABASE %1 RENAME TO %1_away").arg(databaseOf(name))).ok();
}

int endTestDatabaseConnections(const QString& name) {
  if (!isPostgresName(name)) return 0;
  auto ended = maintenance().query(QStringLiteral("SELECT count(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity"
                                                  " WHERE datname = '%1' AND pid <> pg_backend_pid()")
                                       .arg(databaseOf(name)));
  return ended ? static_cast<int>(ended.value().integer(0).valueOr(-1)) : -1;
}

bool bringTestDatabaseBack(const QString& name, const QString& keep) {
  if (!isPostgresName(name)) return QFile::rename(keep, name);
  return maintenance().executeNative(QStringLiteral("ALTER DATABASE %1_away RENAME TO %1").arg(databaseOf(name))).ok();
}

QString missingPostgresDatabase() { return uriOf(QStringLiteral("nephelon_test_missing")); }

}  // namespace nephelon::testing

// What only a database server does wrong: a database that does not exist,
// a password written into the address, a host that does not answer, a role
// that may not write, and a connection cut in the middle of a reading's
// write, an import and a copy; and the server settings a user gives.
// Each is a clear error naming the database (never a password), stores
// nothing half, and the next run does the work.

#include "DbFixture.h"
#include "db/DatabaseCopy.h"
#include "db/HistoryLogger.h"
#include "db/KeptConnections.h"
#include "db/Transaction.h"
#include "import/HistoryFileImport.h"
#include "sources/SourceCollection.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>

namespace nephelon::testing {
namespace {

constexpr auto kWrite = "Database Write Error: ";

class PostgresFaultsTest : public DbFixture {
 protected:
  void fill(LoadedSource& source) {
    source.source.sourceID = 4;
    source.latest.readDate = at(2005, 1, 7, 9, 5);
    source.latest.windDirection = QStringLiteral("NNE");
  }
  [[nodiscard]] qint64 count() const {
    auto rs = open().query(QStringLiteral("SELECT count(*) FROM History"));
    return rs ? rs.value().integer(0).valueOr(-1) : -1;
  }
  // This database on the cluster's own maintenance connection.
  [[nodiscard]] Database maintenance() const {
    QString uri = dbPath;
    uri.replace(dbPath.section(u'/', 3).section(u'?', 0, 0), QStringLiteral("postgres"));
    return Database::open(uri).value();
  }
  [[nodiscard]] QString database() const { return dbPath.section(u'/', 3).section(u'?', 0, 0); }
  // Drops the connections to this database that match `which` (SQL over
  // pg_stat_activity), as a restart of the server does: how many.
  [[nodiscard]] int cut(const QString& which) const {
    auto rs = maintenance().query(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                                 " WHERE datname = '%1' AND pid <> pg_backend_pid() AND %2")
                                      .arg(database(), which));
    return rs ? static_cast<int>(rs.value().integer(0).valueOr(0)) : 0;
  }
};

TEST_F(PostgresFaultsTest, ADatabaseThatDoesNotExistIsAnErrorNamingIt) {
  const QString missing = missingPostgresDatabase();
  LoadedSource source;
  fill(source);
  EXPECT_FALSE(logReading(t.env, missing, source.source.sourceID, source.latest));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QLatin1String(kWrite) + QStringLiteral("\r\n")));
  EXPECT_TRUE(t.errors.reports[0].contains(QStringLiteral("does not exist"))) << t.errors.reports[0].toStdString();
  EXPECT_TRUE(t.errors.reports[0].endsWith(u'(' + missing + u')')) << t.errors.reports[0].toStdString();
  const Status made = createDatabase(missing);
  EXPECT_FALSE(made.ok());
  EXPECT_TRUE(made.error().contains(missing)) << made.error().toStdString();
}

TEST_F(PostgresFaultsTest, APasswordInTheAddressIsRefusedAndNeverShown) {
  const QString host = dbPath.section(u'?', 1);
  for (const QString& uri : {QStringLiteral("postgresql://postgres:s3cret@/%1?%2").arg(database(), host),
                             QStringLiteral("postgresql://postgres@/%1?%2&password=s3cret").arg(database(), host)}) {
    SCOPED_TRACE(uri.toStdString());
    auto db = Database::open(uri);
    ASSERT_FALSE(db.ok());
    EXPECT_FALSE(db.error().contains(QStringLiteral("s3cret"))) << db.error().toStdString();
    EXPECT_TRUE(db.error().contains(QStringLiteral(".pgpass"))) << db.error().toStdString();
    EXPECT_TRUE(db.error().contains(database())) << db.error().toStdString();
  }
}

// A host that takes the connection and never answers: an error after the
// address's connect_timeout, not a hang.
TEST_F(PostgresFaultsTest, AHostThatDoesNotAnswerIsAnErrorAfterItsTimeout) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  const QString uri =
      QStringLiteral("postgresql://postgres@127.0.0.1:%1/weather?connect_timeout=2").arg(silent.serverPort());
  QElapsedTimer took;
  took.start();
  LoadedSource source;
  fill(source);
  EXPECT_FALSE(logReading(t.env, uri, source.source.sourceID, source.latest));
  EXPECT_LT(took.elapsed(), 8000);
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].endsWith(u'(' + uri + u')')) << t.errors.reports[0].toStdString();
}

TEST_F(PostgresFaultsTest, ARoleThatMayNotWriteStoresNothing) {
  const QString role = QStringLiteral("reader_%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  ASSERT_TRUE(maintenance().executeNative(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)).ok());
  ASSERT_TRUE(open().executeNative(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(role)).ok());
  QString asReader = dbPath;
  asReader.replace(QStringLiteral("postgres@"), role + u'@');
  LoadedSource source;
  fill(source);
  EXPECT_FALSE(logReading(t.env, asReader, source.source.sourceID, source.latest));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].contains(QStringLiteral("permission denied"))) << t.errors.reports[0].toStdString();
  EXPECT_TRUE(t.errors.reports[0].endsWith(u'(' + asReader + u')')) << t.errors.reports[0].toStdString();
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(logReading(t.env, dbPath, source.source.sourceID, source.latest));  // the owner still writes
  EXPECT_EQ(count(), 1);
}

// The reading's connection is dropped while it waits for the writers' lock
// that another writer holds: a write error naming the database, nothing
// stored, and the next cycle's write stores the reading.
TEST_F(PostgresFaultsTest, AConnectionCutMidWriteIsAWriteErrorAndTheNextCycleLogs) {
  LoadedSource source;
  fill(source);
  std::atomic<int> dropped = 0;
  {
    const Database other = open();
    Transaction held = other.transaction();
    ASSERT_TRUE(held.ok()) << held.error().toStdString();
    std::thread cutter([&] {
      for (int i = 0; i < 200 && dropped == 0; ++i) {
        QThread::msleep(20);
        dropped = cut(QStringLiteral("wait_event_type = 'Lock'"));
      }
    });
    EXPECT_FALSE(logReading(t.env, dbPath, source.source.sourceID, source.latest));
    cutter.join();
  }
  ASSERT_EQ(dropped, 1);
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QLatin1String(kWrite))) << t.errors.reports[0].toStdString();
  EXPECT_TRUE(t.errors.reports[0].endsWith(u'(' + dbPath + u')')) << t.errors.reports[0].toStdString();
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(logReading(t.env, dbPath, source.source.sourceID, source.latest));
  EXPECT_EQ(count(), 1);
}

// The server drops the cycle's kept connection between two readings (as a
// restart does): the second is logged on a fresh connection, nothing is
// reported, and both rows are there.
TEST_F(PostgresFaultsTest, AKeptConnectionLostBetweenTwoReadingsIsReopenedAndBothAreLogged) {
  KeptConnections kept;
  LoadedSource source;
  fill(source);
  ASSERT_EQ(logReadingOutcome(t.env, kept, dbPath, source.source.sourceID, source.latest), LogOutcome::Inserted);
  ASSERT_EQ(cut(QStringLiteral("application_name = 'nephelon'")), 1);  // the kept one, idle
  source.latest.readDate = at(2005, 1, 7, 9, 15);
  EXPECT_EQ(logReadingOutcome(t.env, kept, dbPath, source.source.sourceID, source.latest), LogOutcome::Inserted);
  EXPECT_TRUE(t.errors.reports.empty()) << (t.errors.reports.empty() ? "" : t.errors.reports[0].toStdString());
  EXPECT_EQ(count(), 2);
}

// The kept connection serves operation after operation; one that fails on
// it, or leaves a transaction open, closes it, and the next operation runs
// on a new server process. A lost connection is tried once more, not again.
TEST_F(PostgresFaultsTest, AKeptConnectionIsReusedUntilAnOperationLeavesItBroken) {
  KeptConnections kept;
  const auto backend = [&] {
    qint64 pid = -1;
    const Status s = kept.onDatabase(dbPath, [&](const Database& db) -> Status {
      auto rs = db.query(QStringLiteral("SELECT pg_backend_pid()"));
      if (!rs) return rs.failure();
      pid = rs.value().integer(0).valueOr(-1);
      return success();
    });
    return s ? pid : -1;
  };
  const struct {
    const char* what;
    const char* sql;
    bool fails;
    int runs;
  } cases[] = {
      {"a failed statement", "SELECT no_such_function()", true, 1},
      {"a transaction left open", "BEGIN", false, 1},
      {"its server process gone, every time", "SELECT pg_terminate_backend(pg_backend_pid())", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const qint64 before = backend();
    ASSERT_GT(before, 0);
    EXPECT_EQ(backend(), before);
    int runs = 0;
    const Status done = kept.onDatabase(dbPath, [&](const Database& db) {
      ++runs;
      return db.executeNative(QLatin1String(c.sql));
    });
    EXPECT_EQ(done.ok(), !c.fails);
    if (!done) {
      EXPECT_TRUE(done.error().endsWith(u'(' + dbPath + u')')) << done.error().toStdString();
    }
    EXPECT_EQ(runs, c.runs);
    const qint64 after = backend();
    EXPECT_GT(after, 0);
    EXPECT_NE(after, before);
  }
}

// The copy's connection to the server is dropped between two batches: the
// copy fails naming the database and the table, and the next run
// completes it, every row once.
TEST_F(PostgresFaultsTest, AConnectionCutMidCopyIsAnErrorAndARerunCompletes) {
  constexpr int kRows = 20000;
  const QString from = t.dir.filePath(QStringLiteral("from.db"));
  ASSERT_TRUE(createDatabase(from).ok());
  {
    auto file = Database::open(from);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value()
                    .executeNative(
                        QStringLiteral(
                            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                            " INSERT INTO History (SourceID, DateRead, DateText, TimeText, OutTemperature)"
                            " SELECT 1, datetime('2015-01-01', '+' || (10 * i) || ' minutes'), '', '', i % 30 FROM n")
                            .arg(kRows - 1))
                    .ok());
  }
  bool wasCut = false;
  auto first = copyDatabase(from, dbPath, [&](const CopyProgress& p) {
    if (!wasCut && p.table == QStringLiteral("History") && p.done > kRows / 3 && p.done < p.total) {
      wasCut = cut(QStringLiteral("application_name = 'nephelon'")) > 0;
    }
  });
  ASSERT_TRUE(wasCut);
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(first.error().contains(dbPath)) << first.error().toStdString();
  EXPECT_TRUE(first.error().contains(QStringLiteral("History"))) << first.error().toStdString();
  EXPECT_LT(count(), kRows);

  auto again = copyDatabase(from, dbPath, {});
  ASSERT_TRUE(again.ok()) << again.error().toStdString();
  EXPECT_EQ(count(), kRows);
  auto distinct = open().query(QStringLiteral("SELECT count(DISTINCT DateRead) FROM History"));
  ASSERT_TRUE(distinct.ok());
  EXPECT_EQ(distinct.value().integer(0).value(), kRows);
}

// Server settings given in the address, else in PGOPTIONS, stay beside the
// ones every connection sets.
TEST_F(PostgresFaultsTest, TheAddresssOrTheEnvironmentsServerOptionsStay) {
  const auto setting = [](const QString& uri, const char* name) {
    auto db = Database::open(uri);
    if (!db) return db.error();
    auto rs = db.value().query(QStringLiteral("SELECT current_setting('%1')").arg(QLatin1String(name)));
    return rs ? rs.value().text(0).valueOr(QString()) : rs.error();
  };
  const QByteArray saved = qgetenv("PGOPTIONS");
  qputenv("PGOPTIONS", "-c statement_timeout=12345");
  EXPECT_EQ(setting(dbPath, "statement_timeout"), QStringLiteral("12345ms"));
  EXPECT_EQ(setting(dbPath + QStringLiteral("&options=-c%20statement_timeout%3D23456"), "statement_timeout"),
            QStringLiteral("23456ms"));
  EXPECT_EQ(setting(dbPath, "jit"), QStringLiteral("off"));
  if (saved.isNull()) qunsetenv("PGOPTIONS");
  else qputenv("PGOPTIONS", saved);
}

// The server drops the import's connection half way (as a restart does):
// the import fails naming the database and saying what it stored, which is
// whole batches; importing the file again stores the rest, nothing twice.
TEST_F(PostgresFaultsTest, AConnectionCutMidImportKeepsWholeBatchesAndARerunCompletes) {
  constexpr int kLines = 20000;
  QByteArray text;
  char line[160];
  for (int i = 0; i < kLines; ++i) {
    const auto c = at(2015, 1, 1).addMinutes(10.0 * i).civil();
    const int n = std::snprintf(line, sizeof line,
                                "1013.2\t21.5\t45\t%.1f\t80\t9.1\t11.8\t5.4\tNNE\t1.2\t%02d:%02d\t%02d.%02d.%04d\r\n",
                                (i % 300) / 10.0, c.hour, c.minute, c.day, c.month, c.year);
    text.append(line, n);
  }
  const QString file = t.writeFile(QStringLiteral("History.txt"), text);
  bool wasCut = false;
  const ImportResult first = importHistoryFile(t.env, dbPath, file, 1, true, [&](const ImportProgress& p) {
    if (!wasCut && p.imported > kLines * 3 / 5) wasCut = cut(QStringLiteral("pid > 0")) > 0;
    return true;
  });
  ASSERT_TRUE(wasCut);
  EXPECT_EQ(first.end, ImportEnd::Failed);
  ASSERT_EQ(t.errors.reports.size(), 1u);
  const QString& report = t.errors.reports[0];
  EXPECT_TRUE(report.contains(dbPath)) << report.toStdString();
  const qint64 stored = count();
  EXPECT_TRUE(report.contains(QStringLiteral("; %1 records imported and stored before it").arg(stored)))
      << report.toStdString() << " with " << stored << " rows stored";
  EXPECT_LT(stored, kLines);

  t.errors.reports.clear();
  const ImportResult again =
      importHistoryFile(t.env, dbPath, file, 1, true, [](const ImportProgress&) { return true; });
  EXPECT_EQ(again.end, ImportEnd::Completed);
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(count(), kLines);
}

}  // namespace
}  // namespace nephelon::testing

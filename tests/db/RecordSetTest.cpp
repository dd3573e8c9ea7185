// Reading a query's rows field by field: a column is taken from the engine
// only when it is asked for, so asking twice, asking in another case, a NULL
// nobody asks for and a failure while stepping must all read as they did
// when every column of a row was fetched at once.

#include "DbFixture.h"

#include <QElapsedTimer>
#include <QProcess>

namespace nephelon::testing {
namespace {

using RecordSetTest = DbFixture;

// Each stored value read through every conversion, twice over, in both
// orders: a read must never change what the next read of the column sees.
TEST_F(RecordSetTest, AColumnReadAgainReadsTheSameInEveryConversion) {
  struct Case {
    const char* stored;
    const char* text;
    std::optional<double> number;
    std::optional<qint32> integer;
    const char* textBytes;  // only a stored text has them
  } const cases[] = {
      {"7", "7", 7, 7, ""},
      {"2.5", "2.5", 2.5, 2, ""},
      {"'12.5'", "12.5", 12.5, 12, "12.5"},
      {"'abc'", "abc", std::nullopt, std::nullopt, "abc"},
      {"NULL", "", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    for (const bool textFirst : {true, false}) {
      // The value as the engine types it, without a column's type between.
      auto rows = open().query(QStringLiteral("SELECT ") + QString::fromLatin1(c.stored) + QStringLiteral(" AS v"));
      ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
      const RecordSet& r = rows.value();
      for (int round = 0; round < 2; ++round) {
        if (textFirst) {
          EXPECT_EQ(r.text("v").value(), QString::fromLatin1(c.text));
        }
        const auto n = r.number(0);
        ASSERT_EQ(n.ok(), c.number.has_value());
        if (c.number) {
          EXPECT_DOUBLE_EQ(n.value(), *c.number);
        }
        const auto i = r.integer("V");
        ASSERT_EQ(i.ok(), c.integer.has_value());
        if (c.integer) {
          EXPECT_EQ(i.value(), *c.integer);
        }
        if (!textFirst) {
          EXPECT_EQ(r.text(0).value(), QString::fromLatin1(c.text));
        }
        EXPECT_EQ(r.textBytes("v").value(), QByteArrayView(c.textBytes));
        EXPECT_EQ(r.isNull("v").value(), QByteArray(c.stored) == "NULL");
      }
    }
  }
}

// Names are looked up once per query and remembered; what is remembered is
// the column, never the value, and a name that is not there stays an error.
TEST_F(RecordSetTest, NamesMatchWithoutCaseTheFirstColumnWinsOnEveryRow) {
  auto rows = open().query(QStringLiteral("SELECT 1 AS Rain, 2 AS rain, 3 AS Frost UNION ALL SELECT 4, 5, 6"));
  ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
  const RecordSet& r = rows.value();
  for (const qint32 firstOfRow : {1, 4}) {
    SCOPED_TRACE(firstOfRow);
    ASSERT_FALSE(r.atEnd());
    for (const char* name : {"Rain", "rain", "RAIN"}) EXPECT_EQ(r.integer(name).value(), firstOfRow) << name;
    EXPECT_EQ(r.integer("frost").value(), firstOfRow + 2);
    EXPECT_EQ(r.integer(1).value(), firstOfRow + 1);
    EXPECT_EQ(r.integer("Hail").error(),
              QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
    ASSERT_TRUE(r.moveNext().ok());
  }
  EXPECT_TRUE(r.atEnd());
  EXPECT_FALSE(r.integer("rain").ok());
}

// NULL is an error only in a field that is read as a number: a row of a
// whole-row query with NULL in the columns nobody reads reads as before.
TEST_F(RecordSetTest, NullInAColumnNeverAskedForCostsNothing) {
  exec(
      QStringLiteral("INSERT INTO History (OutTemperature, TimeText, DateRead, SourceID) VALUES "
                     "(3.5, '14:07', #03/05/2005 14:07#, 0)"));
  auto rows = open().query(QStringLiteral("SELECT * FROM History"));
  ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
  const RecordSet& r = rows.value();
  EXPECT_DOUBLE_EQ(r.number(3).value(), 3.5);
  EXPECT_EQ(r.text(10).value(), QStringLiteral("14:07"));
  EXPECT_EQ(r.dateTime("DateRead").value(), at(2005, 3, 5, 14, 7));
  EXPECT_EQ(r.number("Pressure").error(), QStringLiteral("Invalid use of Null"));
  ASSERT_TRUE(r.moveNext().ok());
  EXPECT_TRUE(r.atEnd());
}

// The engine fails on the second row: the first reads, the step fails with
// the engine's words, reported once through the operation's title, and the
// file is free for a writer at once.
TEST_F(RecordSetTest, AStepThatFailsMidwayEndsTheRowsAndIsReportedOnce) {
  // Rows in the table's own order, so that each is computed as it is stepped to.
  exec(QStringLiteral("CREATE TABLE Probe (n INTEGER PRIMARY KEY, v BIGINT)"));
  exec(QStringLiteral("INSERT INTO Probe VALUES (1, -5)"));
  exec(QStringLiteral("INSERT INTO Probe VALUES (2, -9223372036854775808)"));
  exec(QStringLiteral("INSERT INTO Probe VALUES (3, 7)"));
  QList<qint32> seen;
  QString stepError;
  const Status s =
      withDatabase(t.env, dbPath, QStringLiteral("Database Read Error: "), [&](const Database& db) -> Status {
        auto rows = db.query(QStringLiteral("SELECT abs(v) AS a FROM Probe ORDER BY n"));
        if (!rows) return rows.failure();
        const RecordSet& r = rows.value();
        for (; !r.atEnd();) {
          seen << r.integer("a").value();
          if (Status next = r.moveNext(); !next) {
            stepError = next.error();
            EXPECT_TRUE(r.atEnd());
            EXPECT_FALSE(r.integer("a").ok());
            EXPECT_FALSE(r.moveNext().ok());
            // No lock is left behind by the failed statement.
            EXPECT_TRUE(open().execute(QStringLiteral("DELETE FROM Probe WHERE n = 3")).ok());
            return next;
          }
        }
        return success();
      });
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(seen, QList<qint32>{5});
  EXPECT_EQ(stepError, testOnPostgres() ? QStringLiteral("bigint out of range") : QStringLiteral("integer overflow"));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_EQ(t.errors.reports[0],
            QStringLiteral("Database Read Error: \r\n") + stepError + QStringLiteral(" (") + dbPath + u')');
}

// Another program holds the file locked when the query starts; it lets go
// half a second later, well inside the connection's wait, and the query
// reads its rows instead of failing on the lock.
TEST_F(RecordSetTest, AQueryMeetingALockWaitsForItLikeEveryStatement) {
  NEPHELON_SQLITE_ONLY();  // the server's readers meet no writer's lock
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('kept', True, 1)"));
  // Opened first, so that the wait is the query's and not the opening's.
  const Database db = open();
  QProcess writer;
  writer.start(QStringLiteral("sqlite3"), {dbPath});
  ASSERT_TRUE(writer.waitForStarted());
  writer.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n.shell sleep 0.5\nCOMMIT;\nSELECT 'free';\n");
  writer.closeWriteChannel();
  ASSERT_TRUE(writer.waitForReadyRead(5000));
  ASSERT_EQ(writer.readLine().trimmed(), QByteArray("locked"));
  QElapsedTimer clock;
  clock.start();
  auto rows = db.query(QStringLiteral("SELECT FavName FROM Favorites"));
  const qint64 waited = clock.elapsed();
  ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
  EXPECT_EQ(rows.value().text("FavName").value(), QStringLiteral("kept"));
  EXPECT_GE(waited, 200);
  ASSERT_TRUE(writer.waitForFinished(5000));
  EXPECT_TRUE(writer.readAll().contains("free"));
}

}  // namespace
}  // namespace nephelon::testing

// copy-db's copy: a database with rows in every table, copied from an
// SQLite file into the test's engine and back into a new file, comes back
// equal, keys kept; copying again adds nothing, and a copy stopped half way
// completes.

#include "db/DatabaseCopy.h"

#include "DbFixture.h"
#include "core/DateFormat.h"
#include "db/HistoryDays.h"

namespace nephelon::testing {
namespace {

class DatabaseCopyTest : public DbFixture {
 protected:
  // A file with rows in every table: three days of readings of two
  // sources, a NULL here and there, a favourite whose key is not 1, a trace
  // without a number and quotes in texts.
  QString filled() {
    const QString path = t.path(QStringLiteral("from.db"));
    EXPECT_TRUE(createDatabase(path).ok());
    auto db = Database::open(path).value();
    Transaction tx = db.transaction();
    EXPECT_TRUE(db.execute(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, DataID, LogMultiple)"
                                          " VALUES (0, 'Garden', 0, 0, 1)"))
                    .ok());
    EXPECT_TRUE(
        db.execute(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceDatabase, DataID,"
                                  " LogMultiple) VALUES (3, 'O''Brien''s hill', 1, '/srv/w.db', 3, 0)"))
            .ok());
    EXPECT_TRUE(db.execute(QStringLiteral("INSERT INTO Favorites (FavID, FavName, DayOnly, DateRange, Export)"
                                          " VALUES (7, 'Both', True, 3, True)"))
                    .ok());
    EXPECT_TRUE(db.execute(QStringLiteral("INSERT INTO Traces (TraceID, FavID, SourceID, TraceColor, DataType, Offset,"
                                          " ShowNotes) VALUES (1, 7, 0, 255, 3, -1, True)"))
                    .ok());
    EXPECT_TRUE(db.execute(QStringLiteral("INSERT INTO Traces (FavID, SourceID, TraceColor, DataType, Offset)"
                                          " VALUES (7, 3, 65280, 0, 0)"))
                    .ok());
    EXPECT_TRUE(
        db.execute(QStringLiteral("INSERT INTO DayDiary VALUES (#01-02-2020#, 'Snow, \"deep\"', -1, 0, 0, -1)")).ok());
    auto insert = db.prepare(QStringLiteral(
        "INSERT INTO History (Pressure, OutTemperature, WindSpeed, WindDir, TimeText, DateText, DateRead, SourceID)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    EXPECT_TRUE(insert.ok());
    const DateTime start = at(2020, 1, 1);
    for (int i = 0; i < 3 * 144; ++i) {
      const DateTime when = start.addMinutes(10 * i);
      for (const qint32 source : {0, 3}) {
        EXPECT_TRUE(
            insert.value()
                .execute({i % 7 == 0 ? SqlValue::null() : SqlValue(1000.25 + i % 30), SqlValue(-2.5 + i / 10.0),
                          SqlValue(8.1), SqlValue(QStringLiteral("NNE")), SqlValue(formatDateTime(when, u"hh:nn")),
                          SqlValue(formatDateTime(when, u"dd.mm.yyyy")), SqlValue(when), SqlValue(source)})
                .ok());
      }
    }
    EXPECT_TRUE(tx.commit().ok());
    return path;
  }

  // Every row of every table as text, in a fixed order.
  static QStringList contents(const QString& path) {
    QStringList out;
    auto db = Database::open(path).value();
    for (const QString& table : copiedTables()) {
      auto rows = db.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1, 2, 3"));
      EXPECT_TRUE(rows.ok()) << rows.error().toStdString();
      if (!rows) continue;
      for (const RecordSet& r = rows.value(); !r.atEnd(); (void)r.moveNext()) {
        QString line = table;
        for (int i = 0; i < r.fieldCount(); ++i) line += u'|' + r.fieldName(i) + u'=' + r.text(i).value();
        out << line;
      }
    }
    return out;
  }

  static qint64 rows(const std::vector<TableRows>& counts, const QString& table) {
    for (const TableRows& c : counts) {
      if (c.table == table) {
        EXPECT_EQ(c.from, c.to) << table.toStdString();
        return c.to;
      }
    }
    return -1;
  }
};

TEST_F(DatabaseCopyTest, ThereAndBackIsTheSameAndAgainAddsNothing) {
  const QString from = filled();
  std::vector<CopyProgress> seen;
  auto there = copyDatabase(from, dbPath, [&](const CopyProgress& p) { seen.push_back(p); });
  ASSERT_TRUE(there.ok()) << there.error().toStdString();
  EXPECT_EQ(rows(there.value(), QStringLiteral("History")), 864);
  EXPECT_EQ(rows(there.value(), QStringLiteral("Traces")), 2);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().table, QStringLiteral("History"));
  EXPECT_EQ(seen.back().done, 864);
  EXPECT_EQ(seen.back().total, 864);

  auto again = copyDatabase(from, dbPath, {});
  ASSERT_TRUE(again.ok()) << again.error().toStdString();
  EXPECT_EQ(rows(again.value(), QStringLiteral("History")), 864);
  EXPECT_EQ(rows(again.value(), QStringLiteral("Traces")), 2);
  EXPECT_EQ(rows(again.value(), QStringLiteral("DayDiary")), 1);

  const QString back = t.path(QStringLiteral("back.db"));
  ASSERT_TRUE(createDatabase(back).ok());
  ASSERT_TRUE(copyDatabase(dbPath, back, {}).ok());
  EXPECT_EQ(contents(back), contents(from));

  // The copy's daily summary is whole, and its next favourite takes a new key.
  {
    auto stale = open().query(QStringLiteral("SELECT count(*) FROM HistoryDaysStale"));
    ASSERT_TRUE(stale.ok());
    EXPECT_EQ(stale.value().integer(0).value(), 0);
  }
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('new', False, 1)"));
  auto key = open().query(QStringLiteral("SELECT FavID FROM Favorites WHERE FavName = 'new'"));
  ASSERT_TRUE(key.ok());
  EXPECT_GT(key.value().integer(0).value(), 7);
}

// What a copy killed half way leaves (some batches committed) is completed
// by the next run, without a row twice.
TEST_F(DatabaseCopyTest, ACopyStoppedHalfWayCompletes) {
  const QString from = filled();
  {
    auto first = copyDatabase(from, dbPath, {});
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
  }
  exec(QStringLiteral("DELETE FROM History WHERE DateRead > #01-02-2020 06:00#"));
  exec(QStringLiteral("DELETE FROM Traces WHERE TraceID IS NULL"));
  exec(QStringLiteral("DELETE FROM DayDiary"));
  auto rerun = copyDatabase(from, dbPath, {});
  ASSERT_TRUE(rerun.ok()) << rerun.error().toStdString();
  EXPECT_EQ(rows(rerun.value(), QStringLiteral("History")), 864);
  EXPECT_EQ(rows(rerun.value(), QStringLiteral("Traces")), 2);
  EXPECT_EQ(rows(rerun.value(), QStringLiteral("DayDiary")), 1);
}

TEST_F(DatabaseCopyTest, FailuresNameTheirDatabase) {
  const QString from = filled();
  const QString missing = t.path(QStringLiteral("missing.db"));
  auto noSource = copyDatabase(missing, dbPath, {});
  ASSERT_FALSE(noSource.ok());
  EXPECT_TRUE(noSource.error().contains(missing)) << noSource.error().toStdString();

  // A target without the tables: create-db did not make it.
  const QString bare = t.writeFile(QStringLiteral("bare.db"), QByteArray());
  auto noTables = copyDatabase(from, bare, {});
  ASSERT_FALSE(noTables.ok());
  EXPECT_TRUE(noTables.error().contains(bare)) << noTables.error().toStdString();

  auto itself = copyDatabase(dbPath, dbPath, {});
  EXPECT_FALSE(itself.ok());
}

}  // namespace
}  // namespace nephelon::testing

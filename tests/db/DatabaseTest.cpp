// Opening, reading, writing and releasing a real database file, and the
// failures every operation must report once and survive.

#include <QRegularExpression>
#include "DbFixture.h"
#include "db/SqlText.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace nephelon::testing {
namespace {

using DatabaseTest = DbFixture;

// The title goes in with each operation and comes back at the head of its report, followed by
// "\r\n", the description and the path. The trailing space is part of what the tests compare.
const QString kReadTitle = QStringLiteral("Database Read Error: ");
const QString kWriteTitle = QStringLiteral("Database Write Error: ");

// The shape of a reading operation: read every History row's WindDir and
// BarTrend through withDatabase.
Status readHistory(const Env& env, const QString& path, QStringList* out) {
  // The body only returns its failure and reports nothing itself. withDatabase turns a returned
  // failure into a report, which is why the tests can count on one report per failed operation.
  return withDatabase(env, path, kReadTitle, [&](const Database& db) -> Status {
    auto rows = db.query(QStringLiteral("SELECT * FROM History ORDER BY DateRead"));
    if (!rows) return rows.failure();
    const RecordSet& r = rows.value();
    // The record set already stands on its first row after the query, so the loop reads before it
    // moves. An empty History skips the loop and the operation succeeds with nothing added.
    for (; !r.atEnd(); (void)r.moveNext()) {
      auto dir = r.text("WindDir");
      if (!dir) return dir.failure();
      auto trend = r.integer("BarTrend");
      if (!trend) return trend.failure();
      // One entry per row, direction before trend: WindDir 'N' with BarTrend 1 gives "N/1", and a
      // NULL direction with 2 gives "/2".
      out->push_back(dir.value() + u'/' + QString::number(trend.value()));
    }
    return success();
  });
}

Status insertReading(const Env& env, const QString& path) {
  return withDatabase(env, path, kWriteTitle, [&](const Database& db) -> Status {
    // The date literal is month first, so this reading is from 5 March 2005, 14:07. Reading it
    // back through readHistory gives "N/1", which the path test relies on.
    auto r =
        db.execute(QStringLiteral("INSERT INTO History (WindDir, BarTrend, DateRead, SourceID) VALUES ('N', 1, "
                                  "#03/05/2005 14:07#, 0)"));
    if (!r) return r.failure();
    return success();
  });
}

// NULL is treated differently by type: as text it reads as an empty string and the operation goes
// on, while the next test shows that as an integer it ends the operation.
TEST_F(DatabaseTest, NullTextReadsAsEmptyText) {
  exec(
      QStringLiteral("INSERT INTO History (WindDir, BarTrend, DateRead, SourceID) VALUES "
                     "(NULL, 2, #03/05/2005 14:07#, 0)"));
  QStringList seen;
  ASSERT_TRUE(readHistory(t.env, dbPath, &seen).ok());
  EXPECT_EQ(seen, QStringList{QStringLiteral("/2")});
  EXPECT_TRUE(t.errors.reports.empty());
  // Depth back at 0 with a maximum of 1 means that the busy state was entered, never nested, and
  // left again.
  EXPECT_EQ(t.ui.busyDepth, 0);
  EXPECT_EQ(t.ui.maxBusyDepth, 1);
}

TEST_F(DatabaseTest, NullIntegerFailsTheOperationWithItsTitle) {
  exec(
      QStringLiteral("INSERT INTO History (WindDir, BarTrend, DateRead, SourceID) VALUES "
                     "('NNE', NULL, #03/05/2005 14:07#, 0)"));
  QStringList seen;
  const Status s = readHistory(t.env, dbPath, &seen);
  EXPECT_FALSE(s.ok());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  // The whole text is compared: title, line break, description, then the path in brackets. The
  // failure arises in a field conversion and not in the engine, yet it gets the same form.
  EXPECT_EQ(t.errors.reports[0], kReadTitle + QStringLiteral("\r\nInvalid use of Null (") + dbPath + u')');
  EXPECT_EQ(t.ui.busyDepth, 0);
}

TEST_F(DatabaseTest, EmptyPathDoesNothingAndReportsNothing) {
  QStringList seen;
  // The status is a failure although nothing is reported, so a caller can't take a failed status
  // as proof that the user has seen a message. The maximum busy depth of 0 shows that the
  // operation ended before it became busy.
  EXPECT_FALSE(readHistory(t.env, QString(), &seen).ok());
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(t.ui.maxBusyDepth, 0);
}

TEST_F(DatabaseTest, MissingFileIsReportedOnceAndNeverCreated) {
  const QString missing = t.path(QStringLiteral("no such.db"));
  EXPECT_FALSE(insertReading(t.env, missing).ok());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(kWriteTitle + QStringLiteral("\r\n")));
  EXPECT_NE(t.errors.reports[0].indexOf(QStringLiteral("Could not find file")), -1);
  // SQLite can create a file when it opens a path that does not exist, so a mistyped path could
  // leave an empty database behind. Neither the file nor a write-ahead log beside it may appear,
  // even though the operation was a write.
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_FALSE(QFileInfo::exists(missing + QStringLiteral("-wal")));
  EXPECT_EQ(t.ui.busyDepth, 0);
}

// The path goes into a URI: characters that mean something there must stay
// part of the file name.
TEST_F(DatabaseTest, PathsWithUriCharactersOpenThatFile) {
  // In a URI "?" starts the parameters, "#" starts the fragment and "%41" stands for "A". The last
  // name adds spaces and a letter outside ASCII.
  for (const char* name : {"a?mode=rwc.db", "b#frag.db", "c%41.db", "d e ü.db"}) {
    SCOPED_TRACE(name);
    const QString path = t.path(QString::fromUtf8(name));
    ASSERT_TRUE(createDatabase(path).ok());
    EXPECT_TRUE(insertReading(t.env, path).ok());
    QStringList seen;
    EXPECT_TRUE(readHistory(t.env, path, &seen).ok());
    EXPECT_EQ(seen, QStringList{QStringLiteral("N/1")});
  }
  // "c%41.db" must not have been read as "cA.db", nor a file made for it.
  EXPECT_FALSE(QFileInfo::exists(t.path(QStringLiteral("cA.db"))));
  // If the path were cut at "?" or "#", creating, writing and reading would all go to the same
  // wrong file and the loop above would still pass. Only the absence of "a" and "b" shows that the
  // full names were used.
  EXPECT_FALSE(QFileInfo::exists(t.path(QStringLiteral("a"))));
  EXPECT_FALSE(QFileInfo::exists(t.path(QStringLiteral("b"))));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(DatabaseTest, FileThatIsNotADatabaseFailsAndStaysUnchanged) {
  const QByteArray text = QByteArrayLiteral("Date,Time,Pressure\r\n05.03.2005,14:07,1012\r\n");
  const QString path = t.writeFile(QStringLiteral("History.txt"), text);
  QStringList seen;
  EXPECT_FALSE(readHistory(t.env, path, &seen).ok());
  EXPECT_FALSE(insertReading(t.env, path).ok());
  // One report for the read and one for the write. Index 0 is the read, since it ran first.
  ASSERT_EQ(t.errors.reports.size(), 2u);
  EXPECT_NE(t.errors.reports[0].indexOf(QStringLiteral("not a database")), -1) << t.errors.reports[0].toStdString();
  // The write must not have turned the text file into a database or added anything to it.
  EXPECT_EQ(fileBytes(path), text);
}

TEST_F(DatabaseTest, DatabaseWithoutTheTablesFails) {
  // SQLite accepts a file of zero bytes as an empty database, so opening succeeds and the failure
  // comes only when the query names a table.
  const QString empty = t.writeFile(QStringLiteral("empty.db"), QByteArray());
  QStringList seen;
  EXPECT_FALSE(readHistory(t.env, empty, &seen).ok());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_NE(t.errors.reports[0].indexOf(QStringLiteral("no such table: History")), -1)
      << t.errors.reports[0].toStdString();
  // Still zero bytes: the failed read did not write a database header into the file.
  EXPECT_TRUE(fileBytes(empty).isEmpty());
}

TEST_F(DatabaseTest, ReadOnlyFileReadsButRefusesWrites) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: file permissions do not stop root from writing";
  }
  exec(
      QStringLiteral("INSERT INTO History (WindDir, BarTrend, DateRead, SourceID) VALUES "
                     "('S', 3, #03/05/2005 14:07#, 0)"));
  // The mode is changed only after the row is in, since exec needs to write. It is set back at the
  // end of the test.
  ASSERT_EQ(::chmod(QFile::encodeName(dbPath).constData(), 0444), 0);
  // Taken before the read as well as the write, so the comparison at the end covers both
  // operations.
  const QByteArray before = fileBytes(dbPath);
  QStringList seen;
  EXPECT_TRUE(readHistory(t.env, dbPath, &seen).ok());
  EXPECT_EQ(seen, QStringList{QStringLiteral("S/3")});
  EXPECT_FALSE(insertReading(t.env, dbPath).ok());
  // The successful read adds no report, so the single one belongs to the refused write and carries
  // the write title.
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(kWriteTitle));
  EXPECT_NE(t.errors.reports[0].indexOf(QStringLiteral("readonly")), -1) << t.errors.reports[0].toStdString();
  EXPECT_EQ(fileBytes(dbPath), before);
  (void)::chmod(QFile::encodeName(dbPath).constData(), 0644);
}

TEST_F(DatabaseTest, FieldsByNameWithoutCaseAndByPosition) {
  exec(
      QStringLiteral("INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity,"
                     " Dewpoint, Windchill, WindSpeed, WindDir, Rain24Hr, RainTotal, TimeText, DateText,"
                     " DateRead, Rain1Hr, BarTrend, Stability, Storm, SourceID) VALUES (1012.5, 21.5, 40, 3.5,"
                     " 88, 1.5, -2.5, 12.5, 'NNE', 24, 310.7, '14:07', '05.03.2005', #03/05/2005 14:07#, 1.5,"
                     " 1, 2, 0, 3)"));
  auto rows = open().query(QStringLiteral("SELECT * FROM History"));
  ASSERT_TRUE(rows.ok());
  const RecordSet& r = rows.value();
  // Nineteen fields make 0 to 18 the valid positions, which is why 19 and -1 are the two that must
  // fail further down.
  ASSERT_EQ(r.fieldCount(), 19);
  EXPECT_DOUBLE_EQ(r.number("pressure").value(), 1012.5);
  EXPECT_DOUBLE_EQ(r.number("PRESSURE").value(), 1012.5);
  EXPECT_DOUBLE_EQ(r.number(0).value(), 1012.5);
  EXPECT_DOUBLE_EQ(r.number(7).value(), 12.5);  // WindSpeed, data type 5
  EXPECT_DOUBLE_EQ(r.number(13).value(), 1.5);  // Rain1Hr, data type 8
  EXPECT_EQ(r.text(8).value(), QStringLiteral("NNE"));
  // Numbers read as text come without padding or a forced decimal part: 24 gives "24" and 310.7
  // gives "310.7".
  EXPECT_EQ(r.text("rain24hr").value(), QStringLiteral("24"));
  EXPECT_EQ(r.text("RainTotal").value(), QStringLiteral("310.7"));
  EXPECT_EQ(r.integer("sourceid").value(), 3);
  EXPECT_EQ(r.dateTime("DateRead").value(), at(2005, 3, 5, 14, 7));
  EXPECT_EQ(r.text("Nonsense").error(), QStringLiteral("Item cannot be found in the collection corresponding to the "
                                                       "requested name or ordinal."));
  EXPECT_FALSE(r.text(19).ok());
  EXPECT_FALSE(r.text(-1).ok());
  // Moving off the only row succeeds and reaches the end. From there both reading a field and
  // moving again return failures, so a caller that runs one step too far gets an error and not
  // stale data.
  ASSERT_TRUE(r.moveNext().ok());
  EXPECT_TRUE(r.atEnd());
  EXPECT_FALSE(r.text("WindDir").ok());
  EXPECT_FALSE(r.moveNext().ok());
}

TEST_F(DatabaseTest, IntegerAndYesNoConversions) {
  // An empty optional means that the conversion must fail. The two conversions are judged apart
  // because they differ: 2147483648 is one more than a qint32 holds, so it overflows as an integer
  // but is still a yes, being not zero.
  struct Case {
    const char* stored;
    std::optional<qint32> integer;
    std::optional<bool> yesNo;
    const char* error;  // of the integer conversion
  } const cases[] = {
      {"7", 7, true, ""},
      {"-1", -1, true, ""},
      {"0", 0, false, ""},
      {"2.5", 2, true, ""},  // halves to even, as every integer conversion
      {"3.5", 4, true, ""},
      {"'12'", 12, true, ""},
      {"2147483647", 2147483647, true, ""},
      {"2147483648", std::nullopt, true, "Overflow"},
      {"'abc'", std::nullopt, std::nullopt, "Type mismatch"},
      {"NULL", std::nullopt, std::nullopt, "Invalid use of Null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The value as the engine types it, without a column's type between.
    auto rows = open().query(QStringLiteral("SELECT ") + QString::fromLatin1(c.stored) + QStringLiteral(" AS v"));
    ASSERT_TRUE(rows.ok());
    const auto i = rows.value().integer("v");
    const auto b = rows.value().yesNo("v");
    if (c.integer) {
      ASSERT_TRUE(i.ok()) << i.error().toStdString();
      EXPECT_EQ(i.value(), *c.integer);
    } else {
      ASSERT_FALSE(i.ok());
      EXPECT_EQ(i.error().toStdString(), c.error);
    }
    // Only success or failure is compared for the yes/no conversion; its error text is not
    // checked.
    ASSERT_EQ(b.ok(), c.yesNo.has_value());
    if (c.yesNo) {
      EXPECT_EQ(b.value(), *c.yesNo);
    }
  }
}

TEST_F(DatabaseTest, TextsRoundTripUnchanged) {
  QString everyByte;
  // Characters 1 to 255, so every control character and Latin-1 letter except NUL, 255 characters
  // in all.
  for (int c = 1; c < 256; ++c) everyByte += QChar(c);
  QString tenThousand;
  // The literal has nine characters, so i % 9 repeats them and never reaches the terminating NUL.
  // Quotes, "#" and ";" thus recur through the whole length of the text.
  for (int i = 0; i < 10000; ++i) tenThousand += QChar(u"O'B\"#&;-x"[i % 9]);
  const QString texts[] = {
      QStringLiteral("O'Brien's \"shed\""),
      QStringLiteral("#03/05/2005# & True; -- /* */ ;"),
      QStringLiteral("  leading and trailing  "),
      QStringLiteral("line one\r\nline two\ttabbed"),
      QStringLiteral("Wetter: Gewitter über München, 漢字, 🌧"),
      everyByte,
      tenThousand,
  };
  ASSERT_EQ(tenThousand.size(), 10000);
  int day = 0;
  for (const QString& text : texts) {
    ++day;
    SCOPED_TRACE(day);
    // Each text gets a day of its own, 03-01 for the first and 03-07 for the last, padded to two
    // digits. The query by date below therefore finds just the row of this round.
    const QString date = QStringLiteral("#03-%1-2005#").arg(day, 2, 10, QLatin1Char('0'));
    // The text becomes part of the statement and is not bound as a parameter. Its quotes must be
    // escaped, and a date-like "#03/05/2005#", a "--" or a ";" within it must not be taken for
    // SQL.
    exec(QStringLiteral("INSERT INTO DayDiary (DiaryDate, Details, Rain, Storm, Hail, Frost) VALUES (") + date + u',' +
         sqlTextOrNull(text) + QStringLiteral(",-1,0,0,-1)"));
    auto rows = open().query(QStringLiteral("SELECT * From DayDiary Where DiaryDate =") + date);
    ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
    ASSERT_FALSE(rows.value().atEnd());
    const QString back = rows.value().text("Details").value();
    // The sizes are compared first, so that a shortened text shows as two numbers. The comparison
    // after it prints no text, which matters with ten thousand characters.
    EXPECT_EQ(back.size(), text.size());
    EXPECT_TRUE(back == text);
    // The row was written with -1 for Rain and 0 for Storm; -1 reads as yes.
    EXPECT_TRUE(rows.value().yesNo("Rain").value());
    EXPECT_FALSE(rows.value().yesNo("Storm").value());
  }
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  // Counts through a new connection, so it sees only what was committed. A failed query gives -1,
  // which can't be mistaken for the 0 expected after a rollback.
  const auto count = [&] {
    auto r = open().query(QStringLiteral("SELECT COUNT(*) FROM DayDiary"));
    return r.ok() ? r.value().integer(0).valueOr(-1) : -1;
  };
  const QString insert = QStringLiteral(
      "INSERT INTO DayDiary (DiaryDate, Details, Rain, Storm, Hail, Frost) VALUES (#01-02-2005#,NULL,0,0,0,0)");
  {
    // The transaction is declared after the database and is therefore destroyed first, at the end
    // of the block. That destruction without a commit is what rolls the insert back.
    const Database db = open();
    Transaction tx = db.transaction();
    ASSERT_TRUE(tx.ok()) << tx.error().toStdString();
    ASSERT_TRUE(db.execute(insert).ok());
    // An operation failing here leaves without commit.
  }
  EXPECT_EQ(count(), 0);
  {
    const Database db = open();
    Transaction tx = db.transaction();
    ASSERT_TRUE(db.execute(insert).ok());
    // The failed statement must not let the successful insert before it slip through: leaving the
    // block takes both back.
    ASSERT_FALSE(db.execute(QStringLiteral("INSERT INTO Nowhere VALUES (1)")).ok());
  }
  EXPECT_EQ(count(), 0);
  {
    const Database db = open();
    Transaction tx = db.transaction();
    // The earlier blocks left no row, so this deletes nothing and still succeeds. Delete and
    // insert in one transaction replace a day's entry as a whole.
    ASSERT_TRUE(db.execute(QStringLiteral("DELETE FROM DayDiary WHERE DiaryDate = #01-02-2005#")).ok());
    ASSERT_TRUE(db.execute(insert).ok());
    // The second commit fails but does not undo the first, as the count of 1 afterwards shows.
    ASSERT_TRUE(tx.commit().ok());
    EXPECT_FALSE(tx.commit().ok());  // once only
  }
  EXPECT_EQ(count(), 1);
}

TEST_F(DatabaseTest, ExecuteCountsTheRowsChanged) {
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('a', True, 1)"));
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('b', False, 2)"));
  const Database db = open();
  // Both rows have a DateRange above 0, so the count is 2. The delete below matches no row, which
  // is a success with 0 and not a failure.
  auto n = db.execute(QStringLiteral("UPDATE Favorites SET Export = True WHERE DateRange > 0"));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.value(), 2);
  auto none = db.execute(QStringLiteral("DELETE FROM Favorites WHERE FavName = 'c'"));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value(), 0);
}

// A reader that has finished its query holds no lock; one in the middle of
// its rows delays a commit by up to the 5-second wait, after which the write
// fails once, cleanly, and the reader still reads what it started with.
TEST_F(DatabaseTest, ReaderInTheMiddleOfItsRowsDelaysAWriteAtMostTheWait) {
  for (int i = 1; i <= 3; ++i) {
    // %1 occurs twice and both places get the same number: trend 1 at 14:01, 2 at 14:02 and 3 at
    // 14:03. The order by DateRead is thus also the order of the trends.
    exec(QStringLiteral("INSERT INTO History (WindDir, BarTrend, DateRead, SourceID) VALUES ('N', %1, "
                        "#03/05/2005 14:0%1#, 0)")
             .arg(i));
  }
  {
    const Database reader = open();
    auto rows = reader.query(QStringLiteral("SELECT BarTrend FROM History ORDER BY DateRead"));
    ASSERT_TRUE(rows.ok());
    const RecordSet& r = rows.value();
    // The query has produced its first row and is not finished, so on SQLite the reader still
    // holds its shared lock here.
    ASSERT_FALSE(r.atEnd());
    if (testOnPostgres()) {
      // The server's readers never hold a writer back; this one reads on
      // in the rows as they were when it began.
      EXPECT_TRUE(insertReading(t.env, dbPath).ok());
      EXPECT_TRUE(t.errors.reports.empty());
      int seen = 0;
      for (; !r.atEnd(); ++seen) ASSERT_TRUE(r.moveNext().ok());
      EXPECT_EQ(seen, 3);
      return;
    }
    // This call takes as long as the busy wait, because the reader lives in the same thread and
    // can't finish in the meantime.
    EXPECT_FALSE(insertReading(t.env, dbPath).ok());
    ASSERT_EQ(t.errors.reports.size(), 1u);
    EXPECT_TRUE(t.errors.reports[0].contains(QStringLiteral("locked"))) << t.errors.reports[0].toStdString();
    int seen = 0;
    while (!r.atEnd()) {
      ++seen;
      ASSERT_TRUE(r.moveNext().ok());
    }
    EXPECT_EQ(seen, 3);
  }
  // With the block left, the reader's handles are gone and the same write goes through. The report
  // count stays at 1, so the success added nothing.
  EXPECT_TRUE(insertReading(t.env, dbPath).ok());
  EXPECT_EQ(t.errors.reports.size(), 1u);
}

// The connection lives as long as anything made of it, and no handle order
// makes Qt drop a connection still in use (the fixture fails on its warning).
TEST_F(DatabaseTest, RecordSetOutlivesItsDatabaseHandle) {
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('kept', True, 1)"));
  // An optional, so the record set can be filled in the inner block, used after it and then
  // dropped on purpose before the file check.
  std::optional<RecordSet> kept;
  {
    // The Database returned by open() is a temporary that ends with this statement, so from here
    // on the record set alone keeps the connection.
    auto rows = open().query(QStringLiteral("SELECT FavName FROM Favorites"));
    ASSERT_TRUE(rows.ok());
    kept = rows.value();
  }
  EXPECT_EQ(kept->text("FavName").value(), QStringLiteral("kept"));
  kept.reset();
  // Every connection is gone and nothing was left half committed.
  EXPECT_FALSE(QFileInfo::exists(dbPath + QStringLiteral("-journal")));
}

// A read-only operation reads, and the engine refuses its writes even as
// root, where file permissions would not.
TEST_F(DatabaseTest, ReadOnlyAccessReadsButNeverWrites) {
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('kept', True, 1)"));
  // On the server dbPath is not a file whose bytes could be compared; there the row count is
  // checked at the end instead.
  const QByteArray before = testOnPostgres() ? QByteArray() : fileBytes(dbPath);
  const Status s = withDatabase(
      t.env, dbPath, QStringLiteral("Database Read Error: "),
      [](const Database& db) -> Status {
        auto rows = db.query(QStringLiteral("SELECT FavName FROM Favorites"));
        if (!rows) return rows.failure();
        EXPECT_EQ(rows.value().text("FavName").value(), QStringLiteral("kept"));
        auto written = db.execute(QStringLiteral("DELETE FROM Favorites"));
        EXPECT_FALSE(written.ok());
        // The refusal is returned and so becomes the operation's single report. Were the delete to
        // succeed, the status would be ok and the check after the call would fail.
        return written ? success() : Status(written.failure());
      },
      Access::ReadOnly);
  EXPECT_FALSE(s.ok());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  // SQLite writes "readonly" and the server "read-only", so the hyphen is optional.
  EXPECT_TRUE(t.errors.reports[0].contains(
      QRegularExpression(QStringLiteral("read-?only"), QRegularExpression::CaseInsensitiveOption)))
      << t.errors.reports[0].toStdString();
  if (testOnPostgres()) {
    auto rows = open().query(QStringLiteral("SELECT count(*) FROM Favorites"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value().integer(0).value(), 1);
  } else {
    EXPECT_EQ(fileBytes(dbPath), before);
  }
}

// With two databases about, a failure must say which file it is about: the
// description is followed by the path, which appears once.
TEST_F(DatabaseTest, EveryReportedFailureNamesItsFileOnce) {
  const QString other = t.path(QStringLiteral("other.db"));
  ASSERT_TRUE(createDatabase(other).ok());
  const QString missing = t.path(QStringLiteral("gone.db"));
  const QString notADatabase = t.writeFile(QStringLiteral("History.txt"), "Date,Time\r\n05.03.2005,14:07\r\n");
  const QString empty = t.writeFile(QStringLiteral("empty.db"), QByteArray());
  // Uses a sound database with all its tables, so that the access mode is the only reason left for
  // the delete to fail.
  const auto writeReadOnly = [&](const QString& path) {
    return withDatabase(
        t.env, path, kWriteTitle,
        [](const Database& db) -> Status {
          auto r = db.execute(QStringLiteral("DELETE FROM Favorites"));
          return r ? success() : Status(r.failure());
        },
        Access::ReadOnly);
  };
  QStringList seen;
  // The report is the complete expected text, and path is the name that must occur in it exactly
  // once.
  struct Case {
    const char* what;
    QString path;
    std::function<Status()> run;
    QString report;
  };
  // The message for a missing file already quotes the path, so no bracketed path follows it. The
  // other descriptions come from the engine without a path and get it appended.
  const std::vector<Case> cases = {
      {"missing", missing, [&] { return insertReading(t.env, missing); },
       kWriteTitle + QStringLiteral("\r\nCould not find file '") + missing + QStringLiteral("'.")},
      {"not a database", notADatabase, [&] { return readHistory(t.env, notADatabase, &seen); },
       kReadTitle + QStringLiteral("\r\nfile is not a database (") + notADatabase + u')'},
      {"without tables", empty, [&] { return readHistory(t.env, empty, &seen); },
       kReadTitle + QStringLiteral("\r\nno such table: History (") + empty + u')'},
      {"read-only", other, [&] { return writeReadOnly(other); },
       kWriteTitle + QStringLiteral("\r\nattempt to write a readonly database (") + other + u')'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that the count of 1 and index 0 refer to this case alone.
    t.errors.reports.clear();
    EXPECT_FALSE(c.run().ok());
    ASSERT_EQ(t.errors.reports.size(), 1u);
    EXPECT_EQ(t.errors.reports[0].toStdString(), c.report.toStdString());
    EXPECT_EQ(t.errors.reports[0].count(c.path), 1);
  }
}

}  // namespace
}  // namespace nephelon::testing

// A new weather database: the tables as the statements use them, the
// journal, the indexes the duplicate tests rely on, and creation that never
// harms an existing file or leaves a half-made one.

#include "DbFixture.h"
#include "db/SqlText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace nephelon::testing {
namespace {

using SchemaTest = DbFixture;

// The columns of a table in order, as a whole-row query sees them.
QStringList columnsOf(const Database& db, const QString& table) {
  QStringList names;
  // The condition is false for any row, so the result is empty but still carries its columns. The
  // table name goes into the SQL as it is, so it must be a plain name.
  auto rows = db.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0"));
  EXPECT_TRUE(rows.ok()) << rows.error().toStdString();
  // EXPECT_TRUE records a failure and carries on, and an ASSERT cannot be used in a function that
  // returns a value. This return keeps value() from being called on a failed query.
  if (!rows) return names;
  for (int i = 0; i < rows.value().fieldCount(); ++i) names << rows.value().fieldName(i);
  return names;
}

TEST_F(SchemaTest, TablesHaveTheirColumnsInOrder) {
  const Database db = open();
  // The order counts as much as the names, because fields can be read by position: in a whole-row
  // query 3 is OutTemperature and 10 is TimeText.
  EXPECT_EQ(columnsOf(db, QStringLiteral("History")),
            (QStringList{"Pressure", "InTemperature", "InHumidity", "OutTemperature", "OutHumidity", "Dewpoint",
                         "Windchill", "WindSpeed", "WindDir", "RainTotal", "TimeText", "DateText", "DateRead",
                         "Rain1Hr", "Rain24Hr", "BarTrend", "Stability", "Storm", "SourceID"}));
  EXPECT_EQ(columnsOf(db, QStringLiteral("Sources")),
            (QStringList{"SourceID", "SourceName", "SourceType", "SourceFileName", "SourceDatabase", "DataID",
                         "ImportFilename", "ExportFilename", "LogMultiple", "Enabled"}));
  EXPECT_EQ(columnsOf(db, QStringLiteral("Favorites")),
            (QStringList{"FavID", "FavName", "DayOnly", "DateRange", "Export"}));
  EXPECT_EQ(columnsOf(db, QStringLiteral("Traces")),
            (QStringList{"TraceID", "FavID", "SourceID", "TraceColor", "DataType", "Offset", "ShowNotes"}));
  EXPECT_EQ(columnsOf(db, QStringLiteral("DayDiary")),
            (QStringList{"DiaryDate", "Details", "Rain", "Storm", "Hail", "Frost"}));
}

TEST_F(SchemaTest, JournalIsTheRollbackJournalAndWritesAreFullySynchronous) {
  NEPHELON_SQLITE_ONLY();
  const Database db = open();
  // In the delete mode SQLite removes the journal file at the end of a transaction.
  auto mode = db.query(QStringLiteral("PRAGMA journal_mode"));
  ASSERT_TRUE(mode.ok());
  EXPECT_EQ(mode.value().text(0).value(), QStringLiteral("delete"));
  // This setting and the busy timeout belong to a connection, not to the file, so what is tested
  // here is what open() sets up.
  auto sync = db.query(QStringLiteral("PRAGMA synchronous"));
  ASSERT_TRUE(sync.ok());
  EXPECT_EQ(sync.value().integer(0).value(), 2);  // FULL
  auto wait = db.query(QStringLiteral("PRAGMA busy_timeout"));
  ASSERT_TRUE(wait.ok());
  // In milliseconds: a statement that meets a lock retries for up to five seconds before it fails.
  EXPECT_EQ(wait.value().integer(0).value(), 5000);
}

// The duplicate tests of the logger and of the imports, and the diary's
// lookup, search an index rather than scan the table.
TEST_F(SchemaTest, LookupsUseAnIndex) {
  // The third lookup both filters by a date range and orders by the date, so its index must
  // deliver the rows in date order to spare a sort.
  const char* lookups[] = {
      "SELECT 1 FROM HISTORY WHERE SourceID = 3 AND DateRead = #03/05/2005 14:07#",
      "SELECT 1 FROM HISTORY WHERE SourceID = 3 AND DateText = '05.03.2005' AND TimeText = '14:07'",
      "SELECT * From History Where SourceID =3 AND DateRead between #03-15-2004# AND "
      "#03-16-2004 23:59# order by DateRead",
      "SELECT * From DayDiary Where DiaryDate =#03-05-2005#",
  };
  const Database db = open();
  if (testOnPostgres()) {
    // The server would scan tables this small: asked whether an index
    // serves each lookup at all, and whether any sort is left over.
    ASSERT_TRUE(db.executeNative(QStringLiteral("SET enable_seqscan = off")).ok());
    // This makes sequential scans look very costly to the planner rather than forbidding them, so
    // one still appears if no index fits. It holds for the session, so the plans must be asked for
    // through the same handle.
    for (const char* sql : lookups) {
      SCOPED_TRACE(sql);
      auto plan = db.query(QStringLiteral("EXPLAIN ") + QString::fromUtf8(sql));
      ASSERT_TRUE(plan.ok()) << plan.error().toStdString();
      QString detail;
      // The result of moveNext() can be dropped: a step that fails also ends the rows, so the loop
      // stops either way.
      for (const RecordSet& r = plan.value(); !r.atEnd(); (void)r.moveNext()) detail += r.text(0).value() + u'\n';
      EXPECT_TRUE(detail.contains(QStringLiteral("Index"))) << detail.toStdString();
      // A bitmap scan would pass the test above, but it returns rows in no index order, so an
      // ordered lookup would then need a Sort and fail here.
      EXPECT_FALSE(detail.contains(QStringLiteral("Sort"))) << detail.toStdString();
    }
    return;
  }
  for (const char* sql : lookups) {
    SCOPED_TRACE(sql);
    auto plan = db.query(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromUtf8(sql));
    ASSERT_TRUE(plan.ok()) << plan.error().toStdString();
    QString detail;
    for (const RecordSet& r = plan.value(); !r.atEnd(); (void)r.moveNext()) {
      detail += r.text("detail").value() + u'\n';
    }
    // Both words are needed. SCAN with an index still walks the whole of it, and SEARCH alone may
    // mean a lookup by the integer primary key.
    EXPECT_TRUE(detail.contains(QStringLiteral("SEARCH")) && detail.contains(QStringLiteral("INDEX")))
        << detail.toStdString();
    // SQLite reports a sort that no index could spare as a temporary B-tree.
    EXPECT_EQ(detail.indexOf(QStringLiteral("TEMP B-TREE")), -1) << detail.toStdString();
  }
}

// The inserts as the program writes them leave out FavID, Export and
// Enabled: the database fills them in.
TEST_F(SchemaTest, ColumnsTheProgramLeavesOutGetTheirDefaults) {
  exec(
      QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName,"
                     " SourceDatabase, DataID, ImportFilename, ExportFilename, LogMultiple)"
                     " VALUES (0, 'Garden', 0, NULL, NULL, 0, NULL, NULL, 1)"));
  // The two favourites differ in DayOnly and DateRange, so that the join further down shows which
  // one a trace was matched with.
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('One', True, 1)"));
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('Two', False, -3)"));
  // FavID 2 is the key that the second favourite is expected to get, as keys are given out from 1
  // in the order of the inserts.
  exec(
      QStringLiteral("INSERT INTO Traces  (TraceID, FavID, SourceID, TraceColor, DataType, Offset,"
                     " ShowNotes) VALUES (1, 2, 0, 16777215, 11, -1, True)"));
  const Database db = open();
  auto source = db.query(QStringLiteral("SELECT * FROM Sources WHERE SourceID =0"));
  ASSERT_TRUE(source.ok());
  // Enabled was left out of the insert and defaults to yes, while Export below defaults to no.
  EXPECT_TRUE(source.value().yesNo("Enabled").value());

  auto favs = db.query(QStringLiteral("SELECT * FROM Favorites order by FavID"));
  ASSERT_TRUE(favs.ok());
  const RecordSet& f = favs.value();
  EXPECT_EQ(f.integer("FavID").value(), 1);
  EXPECT_FALSE(f.yesNo("Export").value());
  EXPECT_TRUE(f.yesNo("DayOnly").value());
  ASSERT_TRUE(f.moveNext().ok());
  EXPECT_EQ(f.integer("FavID").value(), 2);
  EXPECT_EQ(f.integer("DateRange").value(), -3);

  auto traces =
      db.query(QStringLiteral("SELECT T.*,S.SourceName, F.DayOnly, F.DateRange FROM Traces T, Sources S, Favorites F"
                              " where F.FavID = T.FavID AND T.SourceID = S.SourceID AND T.FavID =2 order by TraceID"));
  ASSERT_TRUE(traces.ok()) << traces.error().toStdString();
  const RecordSet& tr = traces.value();
  ASSERT_FALSE(tr.atEnd());
  EXPECT_EQ(tr.integer("TraceColor").value(), 16777215);
  EXPECT_EQ(tr.integer("Offset").value(), -1);
  EXPECT_TRUE(tr.yesNo("ShowNotes").value());
  EXPECT_EQ(tr.text("SourceName").value(), QStringLiteral("Garden"));
  // DayOnly is no for 'Two' and yes for 'One', so a trace joined to the wrong favourite would show
  // here.
  EXPECT_FALSE(tr.yesNo("DayOnly").value());
}

// A deleted favourite's key is never handed out again, so traces left
// behind can never attach themselves to a new favourite.
TEST_F(SchemaTest, FavouriteKeysAreNotReused) {
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('a', True, 1)"));
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('b', True, 1)"));
  // The deleted row must be the one with the highest key. A plain SQLite integer key is the
  // largest present plus one, which would hand out 2 again.
  exec(QStringLiteral("DELETE FROM Favorites WHERE FavName = 'b'"));
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('c', True, 1)"));
  auto c = open().query(QStringLiteral("SELECT FavID FROM Favorites WHERE FavName = 'C'"));
  ASSERT_TRUE(c.ok());
  ASSERT_FALSE(c.value().atEnd());  // names compare without case, as before
  // Keys 1 and 2 went to 'a' and 'b', so 'c' must get 3 although 2 is free.
  EXPECT_EQ(c.value().integer("FavID").value(), 3);
}

TEST_F(SchemaTest, DateColumnsRefuseTextsNotInTheStoredForm) {
  const Database db = open();
  // The column is stricter than parseStoredDateTime(), which does read a date alone or a time
  // without seconds. Such texts would not compare correctly as texts with the full form.
  for (const char* bad : {"'03/05/2005 14:07'", "'2005-03-05'", "'2005-03-05 14:07'", "'x'"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(db.execute(QStringLiteral("INSERT INTO History (DateRead, SourceID) VALUES (") +
                            QString::fromLatin1(bad) + QStringLiteral(", 1)"))
                     .ok());
    EXPECT_FALSE(
        db.execute(QStringLiteral("INSERT INTO DayDiary (DiaryDate) VALUES (") + QString::fromLatin1(bad) + u')').ok());
  }
  // The same statement with the full form goes through, so the refusals above were due to the
  // texts and not to the columns left out.
  EXPECT_TRUE(db.execute(QStringLiteral("INSERT INTO History (DateRead, SourceID) VALUES "
                                        "('2005-03-05 14:07:00', 1)"))
                  .ok());
}

TEST_F(SchemaTest, RefusesAPathThatExists) {
  if (testOnPostgres()) {
    // A database that holds the tables already is refused and left whole.
    exec(QStringLiteral("INSERT INTO Favorites (FavName) VALUES ('kept')"));
    const Status s = createDatabase(dbPath);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().indexOf(QStringLiteral("already holds")), -1) << s.error().toStdString();
    auto rows = open().query(QStringLiteral("SELECT FavName FROM Favorites"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value().text(0).value(), QStringLiteral("kept"));
    return;
  }
  // The content is no database at all: the path is refused because something is there, whatever it
  // holds.
  const QByteArray bytes = QByteArrayLiteral("precious");
  const QString existing = t.writeFile(QStringLiteral("precious.db"), bytes);
  const Status s = createDatabase(existing);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().indexOf(QStringLiteral("already exists")), -1) << s.error().toStdString();
  EXPECT_EQ(fileBytes(existing), bytes);

  // The fixture's own database is refused too and still opens.
  EXPECT_FALSE(createDatabase(dbPath).ok());
  // All six DayDiary columns are still there after the refused attempt.
  EXPECT_EQ(columnsOf(open(), QStringLiteral("DayDiary")).size(), 6);

  // A link to nowhere is a name in use: its target is not created.
  const QString target = t.path(QStringLiteral("elsewhere.db"));
  const QString link = t.path(QStringLiteral("link.db"));
  ASSERT_TRUE(QFile::link(target, link));
  // QFileInfo::exists() follows a link and says no when the target is missing, so such a test
  // alone would take this name for a free one.
  EXPECT_FALSE(createDatabase(link).ok());
  EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(SchemaTest, LeavesNothingButTheDatabase) {
  const QString folder = t.path(QStringLiteral("new"));
  ASSERT_TRUE(QDir().mkdir(folder));
  ASSERT_TRUE(createDatabase(folder + QStringLiteral("/w.db")).ok());
  // Hidden entries are listed too, so a journal or a temporary file left behind would show up
  // beside the database.
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("w.db")});
}

TEST_F(SchemaTest, MissingFolderFailsAndCreatesNothing) {
  const QString path = t.path(QStringLiteral("absent/w.db"));
  const Status s = createDatabase(path);
  EXPECT_FALSE(s.ok());
  // The missing folder must not be created on the way to the failure.
  EXPECT_FALSE(QFileInfo::exists(t.path(QStringLiteral("absent"))));
  EXPECT_FALSE(createDatabase(QString()).ok());
}

TEST_F(SchemaTest, UnwritableFolderFailsAndLeavesItEmpty) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
  }
  const QString folder = t.path(QStringLiteral("locked"));
  ASSERT_TRUE(QDir().mkdir(folder));
  // Mode 0555 allows listing and entering the folder but not creating files in it, so the check
  // that it stayed empty can still read it.
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
  EXPECT_FALSE(createDatabase(folder + QStringLiteral("/w.db")).ok());
  EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  (void)::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST(StoredDateTime, RoundTripsAndRefusesOtherForms) {
  // Month, day and second have one digit each here, so the stored text shows that they are padded
  // with zeros.
  const DateTime value = at(2005, 3, 5, 14, 7, 9);
  EXPECT_EQ(storedDateTime(value), QStringLiteral("2005-03-05 14:07:09"));
  EXPECT_EQ(parseStoredDateTime(storedDateTime(value)).value(), value);
  // Reading is more lenient than writing: a missing time means midnight, and missing seconds mean
  // zero.
  EXPECT_EQ(parseStoredDateTime(u"2005-03-05").value(), at(2005, 3, 5));
  EXPECT_EQ(parseStoredDateTime(u"2005-03-05 14:07").value(), at(2005, 3, 5, 14, 7));
  EXPECT_EQ(storedDateTime(at(1899, 12, 30)), QStringLiteral("1899-12-30 00:00:00"));
  // Every digit of every field, at both ends of the calendar.
  EXPECT_EQ(storedDateTime(at(100, 1, 1)), QStringLiteral("0100-01-01 00:00:00"));
  EXPECT_EQ(storedDateTime(at(9999, 12, 31, 23, 59, 59)), QStringLiteral("9999-12-31 23:59:59"));
  EXPECT_EQ(storedDateTime(at(1987, 10, 29, 18, 46, 50)), QStringLiteral("1987-10-29 18:46:50"));
  // Besides the empty text and the day-first form, these are a day that February lacks, an hour
  // past 23, a month and day without padding, and a valid text with one character too many.
  for (const char16_t* bad :
       {u"", u"05.03.2005", u"2005-02-30 00:00:00", u"2005-03-05 24:00:00", u"2005-3-5", u"2005-03-05 14:07:09x"}) {
    const auto r = parseStoredDateTime(bad);
    EXPECT_FALSE(r.ok()) << QString::fromUtf16(bad).toStdString();
    // EXPECT_FALSE does not stop the test, so error() is asked for only when there is one.
    if (!r) {
      EXPECT_EQ(r.error(), QStringLiteral("Type mismatch"));
    }
  }
}

}  // namespace
}  // namespace nephelon::testing

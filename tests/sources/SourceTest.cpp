/*
 * Checks how source records are added, updated, loaded and listed from the Sources table, and what
 * the user is told when that works or fails. Rows enter either by plain SQL or through the
 * functions under test, and come back through loadSource or direct queries, so both directions are
 * checked against the database itself. The environment passed to each call records error reports,
 * message boxes and the busy state, and the tests read these records next to the return values.
 * Later tests aim the same operations at unusable, read-only and refusing databases, where a
 * failure must leave the stored rows and the caller's record alone.
 */
#include "sources/Source.h"

#include "sources/SourceCollection.h"
#include "sources/SourceTable.h"

#include "core/ListControl.h"
#include "db/DbFixture.h"
#include "db/SqlText.h"
#include "remote/RemoteProtocol.h"

#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

namespace nephelon {
namespace {

using testing::DbFixture;

// A report is one of these titles, then the description, then the database path in brackets. The
// titles are compared exactly, and the one for adding differs from the one for saving only in its
// small "w".
const QString kRead = QStringLiteral("Database Read Error: \r\n");
const QString kWrite = QStringLiteral("Database Write Error: \r\n");
const QString kAdd = QStringLiteral("Database write Error: \r\n");

class SourceTest : public DbFixture {
 protected:
  // The id fills both SourceID and DataID, as %1 occurs twice. Name and logMultiple go in with one
  // arg call, so a percent sign and digit inside the name are not taken for a placeholder.
  // logMultiple is pasted as raw SQL, and Enabled is left to the table's default.
  void addRow(qint32 id, const QString& name, const QString& logMultiple = QStringLiteral("1")) {
    exec(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, SourceDatabase,"
                        " DataID, ImportFilename, ExportFilename, LogMultiple) VALUES (%1, %2, 0,"
                        " '/data/currdat.lst', NULL, %1, NULL, NULL, %3)")
             .arg(id)
             .arg(sqlTextOrNull(name), logMultiple));
  }

  // Reads the keys by direct query rather than through the functions under test. A key that cannot
  // be read shows up as -99, which no test expects, and a failed query fails the test and gives an
  // empty list.
  [[nodiscard]] std::vector<qint32> keys() const {
    std::vector<qint32> out;
    auto rs = open().query(QStringLiteral("SELECT SourceID FROM Sources ORDER BY SourceID"));
    EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
    if (!rs) return out;
    while (!rs.value().atEnd()) {
      out.push_back(rs.value().integer(0).valueOr(-99));
      EXPECT_TRUE(rs.value().moveNext().ok());
    }
    return out;
  }

  // A missing row fails the test and answers false, so it cannot pass for a null column.
  [[nodiscard]] bool isNull(qint32 key, const char* column) const {
    auto rs = open().query(QStringLiteral("SELECT * FROM Sources WHERE SourceID = %1").arg(key));
    EXPECT_TRUE(rs.ok() && !rs.value().atEnd());
    if (!rs || rs.value().atEnd()) return false;
    return rs.value().isNull(column).valueOr(false);
  }

  // A source with every member set, none equal to the defaults.
  [[nodiscard]] Source filled(const QString& text) const {
    // Each text gets its own ending, so two columns swapped in a statement show up as a
    // difference. sourceID and enabled stay at their defaults, and tests that need them set do so
    // themselves.
    Source s;
    s.sourceName = text;
    s.sourceFileName = text + QStringLiteral("/currdat.lst");
    s.sourceDatabase = text + QStringLiteral(".db");
    s.importFileName = text + QStringLiteral("History.txt");
    s.exportFileName = text + QStringLiteral("out.xml");
    s.sourceType = Source::kRss;
    s.dataID = 42;
    s.logMultiple = 3;
    return s;
  }

  // Key and enabled flag are left out: the key is chosen by the add or given to the save as an
  // argument, and the flag is not written by either. Texts are compared inside EXPECT_TRUE, so a
  // mismatch does not print values of ten thousand characters.
  static void expectSameRow(const Source& a, const Source& b) {
    EXPECT_TRUE(a.sourceName == b.sourceName);
    EXPECT_TRUE(a.sourceFileName == b.sourceFileName);
    EXPECT_TRUE(a.sourceDatabase == b.sourceDatabase);
    EXPECT_TRUE(a.importFileName == b.importFileName);
    EXPECT_TRUE(a.exportFileName == b.exportFileName);
    EXPECT_EQ(a.sourceType, b.sourceType);
    EXPECT_EQ(a.dataID, b.dataID);
    EXPECT_EQ(a.logMultiple, b.logMultiple);
  }
};

TEST_F(SourceTest, NewObjectHoldsZerosAndEmptyTexts) {
  const Source s;
  EXPECT_EQ(s.sourceID, 0);
  EXPECT_EQ(s.sourceType, 0);
  EXPECT_EQ(s.dataID, 0);
  EXPECT_EQ(s.logMultiple, 0);
  EXPECT_EQ(LoadedSource{}.logCounter, 0);
  // The table's own default is the opposite, so a flag that reads back true after an add came from
  // the database and not from the object.
  EXPECT_FALSE(s.enabled);
  EXPECT_TRUE(s.sourceName.isEmpty());
  EXPECT_TRUE(s.sourceFileName.isEmpty());
}

// A name is refused exactly when the remote protocol would not carry it as
// it is; "[end]" is no message end (the framing matches bytes), so it passes.
TEST(SourceName, RefusesWhatTheRemoteProtocolCannotCarry) {
  struct Case {
    QString name;
    bool accepted;
  };
  // Tabs and line ends are refused at the start, in the middle and at the end. The end mark counts
  // only when complete and in capitals, so "[END" and "(END)" pass.
  const std::vector<Case> cases{
      {QStringLiteral("Garden"), true},       {QStringLiteral("O'Hill [north] (END) \\ \u00e9t\u00e9"), true},
      {QStringLiteral("Garden [end]"), true}, {QStringLiteral("[END"), true},
      {QStringLiteral("Gar\tden"), false},    {QStringLiteral("Garden\r"), false},
      {QStringLiteral("\nGarden"), false},    {QStringLiteral("Garden [END]"), false},
      {QStringLiteral("[END]"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const Status s = checkSourceName(c.name);
    EXPECT_EQ(s.ok(), c.accepted);
    // Ties the check to the protocol: a name is accepted exactly when wireText leaves it
    // unchanged. A change to only one of the two functions fails here.
    EXPECT_EQ(wireText(c.name) == c.name, c.accepted);
    if (!s) {
      EXPECT_EQ(s.errorKind(), ErrorKind::InvalidInput);
      EXPECT_EQ(s.error(), QStringLiteral("a source name may not hold a tab, a line end or \"[END]\""));
    }
  }
}

// The keys present before the add, in order of insertion, and the key the new row must get.
struct AddNewCase {
  std::vector<qint32> existing;
  qint32 expected;
};

class AddNewTest : public SourceTest, public ::testing::WithParamInterface<AddNewCase> {};

// An empty table gives 0. Gaps are not filled, so 0, 1, 4 gives 5 and not 2, and the largest key
// counts rather than the last inserted, so 3, 0 gives 4. The new key is both returned and stored
// in the caller's record.
TEST_P(AddNewTest, TakesOneMoreThanTheLargestKey) {
  for (qint32 id : GetParam().existing) addRow(id, QStringLiteral("existing %1").arg(id));
  Source s = filled(QStringLiteral("Roof"));
  EXPECT_EQ(addSource(t.env, dbPath, s), GetParam().expected);
  EXPECT_EQ(s.sourceID, GetParam().expected);
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("New Source Added"));
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Source Roof has been added. When you have completed "
                                                  "adding Sources, restart the application"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Information);
  EXPECT_TRUE(t.errors.reports.empty());
  // The busy state must be undone by the time the call returns; a depth above 0 would mean an
  // unmatched start.
  EXPECT_EQ(t.ui.busyDepth, 0);

  const std::optional<Source> backRow = loadSource(t.env, dbPath, GetParam().expected);
  ASSERT_TRUE(backRow.has_value());
  const Source back = backRow.value_or(Source());
  expectSameRow(back, s);
  // Enabled is never written: the table's default stands.
  EXPECT_TRUE(back.enabled);
}

INSTANTIATE_TEST_SUITE_P(Keys, AddNewTest,
                         ::testing::Values(AddNewCase{{}, 0}, AddNewCase{{0, 1, 4}, 5}, AddNewCase{{7}, 8},
                                           AddNewCase{{3, 0}, 4}),
                         [](const ::testing::TestParamInfo<AddNewCase>& info) {
                           // The test names are built from the expected key, and GoogleTest
                           // requires them to be unique, so two cases that expect the same key
                           // need another naming.
                           return "gives" + std::to_string(info.param.expected);
                         });

TEST_F(SourceTest, SaveSourceWithoutARowAddsOneAndHandsBackTheKey) {
  addRow(0, QStringLiteral("a"));
  addRow(1, QStringLiteral("b"));
  Source s = filled(QStringLiteral("Garden"));
  // No row has key 9, so the save turns into an add. The row gets 2, one more than the largest
  // key, and the caller's 9 is overwritten with it.
  qint32 key = 9;
  EXPECT_TRUE(saveSource(t.env, dbPath, s, key));
  EXPECT_EQ(key, 2);
  EXPECT_EQ(keys(), (std::vector<qint32>{0, 1, 2}));
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("New Source Added"));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SourceTest, SaveSourceUpdatesTheRowButNeitherKeyNorEnabled) {
  addRow(3, QStringLiteral("old"));
  exec(QStringLiteral("UPDATE Sources SET Enabled = False WHERE SourceID = 3"));
  Source s = filled(QStringLiteral("Shed"));
  // Both values are decoys. The row is chosen by the key argument, so 77 must not appear in the
  // table, and the stored flag must stay False although the record says true.
  s.sourceID = 77;
  s.enabled = true;
  qint32 key = 3;
  EXPECT_TRUE(saveSource(t.env, dbPath, s, key));
  EXPECT_EQ(key, 3);
  // Only an add announces itself; an update is silent.
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_EQ(keys(), std::vector<qint32>{3});

  const std::optional<Source> backRow = loadSource(t.env, dbPath, 3);
  ASSERT_TRUE(backRow.has_value());
  const Source back = backRow.value_or(Source());
  expectSameRow(back, s);
  EXPECT_EQ(back.sourceID, 3);
  EXPECT_FALSE(back.enabled);
}

TEST_F(SourceTest, EmptyTextsAreStoredAsNullAndReadBackEmpty) {
  Source s;
  s.sourceName = QStringLiteral("Only a name");
  const qint32 key = addSource(t.env, dbPath, s);
  ASSERT_EQ(key, 0);
  for (const char* column : {"SourceFileName", "SourceDatabase", "ImportFilename", "ExportFilename"}) {
    EXPECT_TRUE(isNull(key, column)) << column;
  }
  const std::optional<Source> backRow = loadSource(t.env, dbPath, key);
  ASSERT_TRUE(backRow.has_value());
  // The fallback has all its texts filled, so it could not pass for the empty texts expected
  // below.
  const Source back = backRow.value_or(filled(QStringLiteral("x")));
  EXPECT_EQ(back.sourceName, QStringLiteral("Only a name"));
  EXPECT_TRUE(back.sourceFileName.isEmpty());
  EXPECT_TRUE(back.sourceDatabase.isEmpty());
  EXPECT_TRUE(back.importFileName.isEmpty());
  EXPECT_TRUE(back.exportFileName.isEmpty());
  EXPECT_TRUE(t.errors.reports.empty());
}

// Texts a user or a file may bring: none may change the statement around it.
TEST_F(SourceTest, HostileTextsRoundTripThroughSaveAndGet) {
  // Characters 1 to 255; zero is left out.
  QString everyByte;
  for (int c = 1; c < 256; ++c) everyByte += QChar(c);
  QString tenThousand;
  // The pattern has nine characters, most of them with a meaning in some SQL dialect. The index
  // runs from 0 to 8, so the literal's terminator is never taken.
  for (int i = 0; i < 10000; ++i) tenThousand += QChar(u"O'B\"#&;-x"[i % 9]);
  const QString texts[] = {
      QStringLiteral("O'Brien's"),
      QStringLiteral("''"),
      QStringLiteral("\"double\" \"\""),
      QStringLiteral("#03/05/2005 14:07#"),
      QStringLiteral("Tom & Jerry & Left('x', 1)"),
      QStringLiteral("x'; DELETE FROM Sources; --"),
      QStringLiteral("-- not a comment /* nor this */"),
      QStringLiteral("True False NULL"),
      QStringLiteral("C:\\web\\images\\"),
      QStringLiteral("line\r\nbreak\ttab"),
      everyByte,
      tenThousand,
  };
  // Takes key 0, so the added rows start at 1. It is read again at the end to show that no text
  // reached a row other than its own.
  addRow(0, QStringLiteral("bystander"));
  qint32 next = 1;
  for (const QString& text : texts) {
    SCOPED_TRACE(text.left(40).toStdString());
    // Once added, then updated in place with the same text again.
    Source s = filled(text);
    // Far above any key in this test, so each save starts as an add; the key handed back then
    // makes the second save an update.
    qint32 key = 1000;
    ASSERT_TRUE(saveSource(t.env, dbPath, s, key));
    EXPECT_EQ(key, next++);
    const std::optional<Source> backRow = loadSource(t.env, dbPath, key);
    ASSERT_TRUE(backRow.has_value());
    const Source back = backRow.value_or(Source());
    expectSameRow(back, s);

    // Only the name grows, so the second comparison fails if the update did not write. For the
    // text starting "x'; DELETE" the added piece is "x'; D", which puts a second quote into the
    // value.
    s.sourceName = text + text.left(5);
    ASSERT_TRUE(saveSource(t.env, dbPath, s, key));
    const std::optional<Source> again = loadSource(t.env, dbPath, key);
    ASSERT_TRUE(again.has_value());
    expectSameRow(again.value_or(Source()), s);
  }
  EXPECT_TRUE(t.errors.reports.empty());
  const std::optional<Source> bystanderRow = loadSource(t.env, dbPath, 0);
  ASSERT_TRUE(bystanderRow.has_value());
  const Source bystander = bystanderRow.value_or(Source());
  EXPECT_EQ(bystander.sourceName, QStringLiteral("bystander"));
  // Twelve texts and the bystander make 13 rows: the updates added none and the embedded DELETE
  // did not run.
  EXPECT_EQ(keys().size(), std::size(texts) + 1);
}

// A missing row is an ordinary answer and not an error. Both cases return nothing, so only the
// error report tells them apart.
TEST_F(SourceTest, LoadSourceForAMissingKeyGivesNothingAndReportsNothing) {
  addRow(0, QStringLiteral("there"));
  EXPECT_FALSE(loadSource(t.env, dbPath, 1).has_value());
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SourceTest, NullNumberColumnFailsTheRead) {
  for (const char* column : {"LogMultiple", "SourceType", "DataID"}) {
    SCOPED_TRACE(column);
    t.errors.reports.clear();
    // Each round starts again from a single row, so the column under test is its only null number.
    // The row's null texts do no harm, since those read back as empty.
    exec(QStringLiteral("DELETE FROM Sources"));
    addRow(4, QStringLiteral("broken"));
    exec(QStringLiteral("UPDATE Sources SET %1 = NULL WHERE SourceID = 4").arg(QString::fromLatin1(column)));
    EXPECT_FALSE(loadSource(t.env, dbPath, 4).has_value());
    EXPECT_EQ(t.errors.reports, std::vector<QString>{kRead + QStringLiteral("Invalid use of Null (") + dbPath + u')'});
  }
  EXPECT_EQ(t.ui.busyDepth, 0);
}

// 70000 does not fit in sixteen bits, whose largest unsigned value is 65535. The read must fail
// rather than cut the value down to 4464.
TEST_F(SourceTest, SourceTypeBeyondSixteenBitsIsAnOverflow) {
  addRow(0, QStringLiteral("wide"));
  exec(QStringLiteral("UPDATE Sources SET SourceType = 70000"));
  EXPECT_FALSE(loadSource(t.env, dbPath, 0).has_value());
  EXPECT_EQ(t.errors.reports, std::vector<QString>{kRead + QStringLiteral("Overflow (") + dbPath + u')'});
}

// The rows go in as 4, 0, 2 and must be listed as 0, 2, 4. A source without a name is still
// listed, with empty text and its key, and the item that was there before is gone.
TEST_F(SourceTest, FillSourceComboListsTheSourcesInKeyOrder) {
  addRow(4, QStringLiteral("Four"));
  addRow(0, QStringLiteral("Zero"));
  addRow(2, QString());
  exec(QStringLiteral("UPDATE Sources SET SourceType = 1 WHERE SourceID = 4"));
  ItemList list;
  list.addItem(QStringLiteral("stale"), 99);
  ASSERT_TRUE(fillSourceCombo(t.env, dbPath, list, QStringLiteral("sources"), QString()));
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].text, QStringLiteral("Zero"));
  EXPECT_EQ(list.items[0].itemData, 0);
  EXPECT_EQ(list.items[1].text, QString());
  EXPECT_EQ(list.items[1].itemData, 2);
  EXPECT_EQ(list.items[2].text, QStringLiteral("Four"));
  EXPECT_EQ(list.items[2].itemData, 4);

  // The last argument is a complete WHERE clause. Only row 4 has type 1, and the three items of
  // the first call are replaced, not added to.
  ASSERT_TRUE(fillSourceCombo(t.env, dbPath, list, QStringLiteral("sources"), QStringLiteral("WHERE SourceType = 1")));
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].itemData, 4);

  // Another kind: cleared and left empty.
  EXPECT_TRUE(fillSourceCombo(t.env, dbPath, list, QStringLiteral("favourites"), QString()));
  EXPECT_TRUE(list.items.empty());
  EXPECT_TRUE(t.errors.reports.empty());
}

// The missing argument is noticed before the list is cleared, unlike an unknown kind, which clears
// it and succeeds. A maximum depth of 0 shows that the busy state was never entered.
TEST_F(SourceTest, FillSourceComboWithoutPathOrKindLeavesTheListUntouched) {
  addRow(0, QStringLiteral("Zero"));
  ItemList list;
  list.addItem(QStringLiteral("stays"), 7);
  EXPECT_FALSE(fillSourceCombo(t.env, QString(), list, QStringLiteral("sources"), QString()));
  EXPECT_FALSE(fillSourceCombo(t.env, dbPath, list, QString(), QString()));
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].text, QStringLiteral("stays"));
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(t.ui.maxBusyDepth, 0);
}

// With no path each operation gives its failure value, which for the add is -1 because 0 is a
// valid key. Nothing is reported, so the caller gets no other sign.
TEST_F(SourceTest, EmptyPathDoesNothingAndReportsNothing) {
  Source s = filled(QStringLiteral("x"));
  qint32 key = 3;
  EXPECT_FALSE(loadSource(t.env, QString(), 0).has_value());
  EXPECT_FALSE(saveSource(t.env, QString(), s, key));
  EXPECT_EQ(key, 3);
  EXPECT_EQ(addSource(t.env, QString(), s), -1);
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_EQ(t.ui.maxBusyDepth, 0);
}

// Each operation on a database it cannot use reports once with its own
// title, returns its failure value and leaves the file as it was.
struct BadDatabase {
  // Becomes the test's name, with the spaces replaced.
  const char* what;
  const char* file;            // created in the temporary folder
  // An empty string still creates a file, of zero length.
  const char* bytes;           // nullptr: no file at all
  const char* descriptionHas;  // part of the driver's description
};

class BadDatabaseTest : public SourceTest, public ::testing::WithParamInterface<BadDatabase> {};

TEST_P(BadDatabaseTest, EveryOperationReportsOnceAndFails) {
  const BadDatabase& c = GetParam();
  const QString path =
      c.bytes ? t.writeFile(QString::fromLatin1(c.file), QByteArray(c.bytes)) : t.path(QString::fromLatin1(c.file));
  const QByteArray before = c.bytes ? fileBytes(path) : QByteArray();

  // run answers true for success, whatever the operation's own return type, so one loop can expect
  // false from all of them.
  struct Op {
    const char* name;
    QString title;
    std::function<bool()> run;
  };
  Source s = filled(QStringLiteral("x"));
  ItemList list;
  list.addItem(QStringLiteral("stale"), 1);
  qint32 key = 0;
  // The title belongs to the operation and not to the kind of access: filling the list only reads,
  // yet it reports under the write title.
  const Op ops[] = {
      {"loadSource", kRead, [&] { return loadSource(t.env, path, 0).has_value(); }},
      {"saveSource", kWrite, [&] { return saveSource(t.env, path, s, key); }},
      {"addSource", kAdd, [&] { return addSource(t.env, path, s) != -1; }},
      {"fillSourceCombo", kWrite,
       [&] { return fillSourceCombo(t.env, path, list, QStringLiteral("sources"), QString()); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    // Cleared for each operation, so the count of one below belongs to this call alone.
    t.errors.reports.clear();
    EXPECT_FALSE(op.run());
    ASSERT_EQ(t.errors.reports.size(), 1u);
    EXPECT_TRUE(t.errors.reports[0].startsWith(op.title)) << t.errors.reports[0].toStdString();
    EXPECT_TRUE(t.errors.reports[0].contains(QString::fromLatin1(c.descriptionHas)))
        << t.errors.reports[0].toStdString();
    EXPECT_EQ(t.ui.busyDepth, 0);
  }
  EXPECT_TRUE(t.ui.messages.empty());
  // The record went through both a failed save and a failed add, and neither may have changed it
  // or given it a key.
  expectSameRow(s, filled(QStringLiteral("x")));
  EXPECT_EQ(s.sourceID, 0);
  if (c.bytes) {
    EXPECT_EQ(fileBytes(path), before);
  } else {
    // SQLite by default creates a missing file when it opens one, so a failed call must not leave
    // a new empty database behind.
    EXPECT_FALSE(QFileInfo::exists(path));
  }
}

// The three cases fail at different stages: no file to open, a file that is not a database, and a
// zero-length file, which SQLite opens as an empty database and which fails only when the table is
// looked up.
INSTANTIATE_TEST_SUITE_P(Files, BadDatabaseTest,
                         ::testing::Values(BadDatabase{"missing", "nowhere.db", nullptr, "Could not find file"},
                                           BadDatabase{"not a database", "History.txt",
                                                       "Date,Time\r\n05.03.2005,14:07\r\n", "not a database"},
                                           BadDatabase{"without tables", "empty.db", "", "no such table"}),
                         [](const ::testing::TestParamInfo<BadDatabase>& info) {
                           // GoogleTest allows only letters, digits and underscores here, so "not
                           // a database" becomes "not_a_database".
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

TEST_F(SourceTest, ReadOnlyDatabaseRefusesTheWrites) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not stop root from writing";
  addRow(0, QStringLiteral("there"));
  ASSERT_EQ(::chmod(QFile::encodeName(dbPath).constData(), 0444), 0);
  Source s = filled(QStringLiteral("x"));
  // Row 0 exists, so the save tries an update while the add tries an insert. Both kinds of write
  // must be refused, each under its own title.
  qint32 key = 0;
  EXPECT_FALSE(saveSource(t.env, dbPath, s, key));
  EXPECT_EQ(addSource(t.env, dbPath, s), -1);
  ASSERT_EQ(t.errors.reports.size(), 2u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(kWrite));
  EXPECT_TRUE(t.errors.reports[1].startsWith(kAdd));
  (void)::chmod(QFile::encodeName(dbPath).constData(), 0644);
  EXPECT_EQ(keys(), std::vector<qint32>{0});
}

// A write the engine refuses half way (here a trigger standing in for a full
// disk) is reported with the operation's title and adds nothing.
TEST_F(SourceTest, RefusedInsertReturnsMinusOneAndKeepsTheKey) {
  // RAISE(ABORT) undoes the insert and hands its text to the caller as the error, which is why
  // "disk full" turns up in the report.
  exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Sources BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  Source s = filled(QStringLiteral("x"));
  s.sourceID = 12;
  EXPECT_EQ(addSource(t.env, dbPath, s), -1);
  // The record gets its new key only once the insert has succeeded, so the 12 set before is still
  // there.
  EXPECT_EQ(s.sourceID, 12);
  EXPECT_EQ(t.errors.reports, std::vector<QString>{kAdd + QStringLiteral("disk full (") + dbPath + u')'});
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(keys().empty());
}

}  // namespace
}  // namespace nephelon

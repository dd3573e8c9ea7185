// Prepared statements on a real database: values bound beside the text
// arrive unchanged, the same statement runs many times, a wrong use fails
// without running, and the connection outlives every handle.

#include "DbFixture.h"
#include "db/JetSql.h"
#include "db/PreparedStatement.h"

#include <cmath>
#include <limits>

namespace nephelon::testing {
namespace {

// Exercises PreparedStatement through the handles that open() gives: a test prepares a statement,
// checks ok() before it touches value(), runs it with values in placeholder order, and reads the
// outcome back through a prepared or a plain query. The shared state is the History table, which
// the tests take to be empty at the start, since rows() is compared with exact counts. SourceID is
// the row key of the tests, often a loop index, so a lookup by it finds the row just written. A
// RecordSet belongs to one run of its statement, so a later run or release() ends it.
class PreparedStatementTest : public DbFixture {
 protected:
  // Counts through a handle of its own rather than the test's. Count(*) gives one row even for an
  // empty table, so the value is read without asking atEnd() first.
  qint64 rows() const {
    auto rs = open().query(QStringLiteral("SELECT Count(*) AS n FROM History"));
    return rs.value().integer("n").value();
  }
};

// Values bind by position: the text first, then the date, then the row key. The date cannot hold
// just any text, as the column has a CHECK on its stored form.
const QString kInsertDir = QStringLiteral("INSERT INTO History (WindDir, DateRead, SourceID) VALUES (?, ?, ?)");

TEST_F(PreparedStatementTest, BoundTextsRoundTripUnchanged) {
  // Spliced into the SQL, these texts would end a literal, start a date or a comment, or pass for
  // a placeholder. Bound, they must come back as they went in, control characters and non-ASCII
  // letters included.
  const QString texts[] = {
      QStringLiteral("O'Brien's ''quoted'' \"name\""),
      QStringLiteral("#03/05/2005# & True & Left(x, 1)"),
      QStringLiteral("x -- not a comment; DROP TABLE History; /* */"),
      QStringLiteral("?, ?, '?'"),
      QStringLiteral("[bracketed] :named @at $dollar"),
      QStringLiteral("tab\there\r\nand a new line"),
      QString::fromUtf8("\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac"),
  };
  const Database db = open();
  auto insert = db.prepare(kInsertDir);
  ASSERT_TRUE(insert.ok()) << insert.error().toStdString();
  auto read = db.prepare(QStringLiteral("SELECT WindDir FROM History WHERE SourceID = ?"));
  ASSERT_TRUE(read.ok()) << read.error().toStdString();
  const DateTime when = at(2005, 3, 5, 14, 7);
  // The index is also the SourceID, so the read in each round can find no row but the one just
  // inserted.
  for (qint32 i = 0; i < static_cast<qint32>(std::size(texts)); ++i) {
    auto n = insert.value().execute({texts[i], when, i});
    ASSERT_TRUE(n.ok()) << n.error().toStdString();
    // execute() gives the number of rows changed, which is 1 for a single-row INSERT.
    EXPECT_EQ(n.value(), 1);
    // This SELECT was prepared while the table was still empty, and it must see rows inserted
    // since.
    auto rs = read.value().query({i});
    ASSERT_TRUE(rs.ok()) << rs.error().toStdString();
    ASSERT_FALSE(rs.value().atEnd());
    EXPECT_EQ(rs.value().text(0).value(), texts[i]);
  }
  // Seven texts must leave seven rows. The text that contains DROP TABLE was stored like the
  // others, so the table is still there to be counted.
  EXPECT_EQ(rows(), static_cast<qint64>(std::size(texts)));
}

TEST_F(PreparedStatementTest, Utf8TextsRoundTripByteForByte) {
  // The non-ASCII texts hold UTF-8 sequences of two, three and four bytes. A four-byte one takes
  // two UTF-16 units in a QString, so it also tests the way back through toUtf8().
  const QByteArray texts[] = {
      "NNE",
      "Station M\xc3\xa9rignac",  // é
      "\xe2\x82\xac 12 \xf0\x9f\x8c\xa7",
      "O'Brien's ?, -- ;",
      "",  // the empty text, not NULL
  };
  const Database db = open();
  auto insert = db.prepare(kInsertDir);
  ASSERT_TRUE(insert.ok()) << insert.error().toStdString();
  // SourceID pins the row down, while the comparison on WindDir makes the engine itself match the
  // stored text against the bound one.
  auto same = db.prepare(QStringLiteral("SELECT WindDir FROM History WHERE WindDir = ? AND SourceID = ?"));
  ASSERT_TRUE(same.ok()) << same.error().toStdString();
  for (qint32 i = 0; i < static_cast<qint32>(std::size(texts)); ++i) {
    // The bytes live in a buffer of their own, as a writer formats them.
    QByteArray bytes = texts[i];
    auto n = insert.value().execute({SqlValue::utf8(bytes), at(2005, 3, 5, 14, 7), i});
    ASSERT_TRUE(n.ok()) << n.error().toStdString();
    bytes.fill('x');
    // Found by the same text bound as a QString: the engine holds the same bytes.
    auto rs = same.value().query({QString::fromUtf8(texts[i]), i});
    ASSERT_TRUE(rs.ok()) << rs.error().toStdString();
    ASSERT_FALSE(rs.value().atEnd()) << texts[i].constData();
    EXPECT_FALSE(rs.value().isNull(0).value()) << i;
    EXPECT_EQ(rs.value().text(0).value().toUtf8(), texts[i]);
  }
}

TEST_F(PreparedStatementTest, NullAndEmptyTextsBindAsTheyAre) {
  struct Case {
    SqlValue value;
    bool isNull;
  };
  // SqlValue::null() is the one way here to store a NULL. A QString binds as a text even when
  // QString::isNull() would be true for it.
  const Case cases[] = {{SqlValue::null(), true},
                        {QString(), false},  // a null QString is still the empty text
                        {QStringLiteral(""), false}};
  const Database db = open();
  auto insert = db.prepare(kInsertDir);
  ASSERT_TRUE(insert.ok());
  for (qint32 i = 0; i < 3; ++i) {
    ASSERT_TRUE(insert.value().execute({cases[i].value, at(2005, 3, 5), i}).ok());
    // Read back through a plain query with the number written into the SQL, so that this check
    // does not depend on how a SELECT binds its values.
    auto rs = db.query(QStringLiteral("SELECT WindDir FROM History WHERE SourceID = %1").arg(i));
    ASSERT_FALSE(rs.value().atEnd());
    EXPECT_EQ(rs.value().isNull(0).value(), cases[i].isNull) << i;
    // A NULL reads as an empty text too, and a null QString equals an empty one, so the same
    // expected value fits the three cases. It is isNull() that tells them apart.
    EXPECT_EQ(rs.value().text(0).value(), QString()) << i;
  }
  // WHERE x = NULL is never true, as in SQL: a NULL bound is a NULL.
  auto none = db.prepare(QStringLiteral("SELECT 1 FROM History WHERE WindDir = ?"));
  ASSERT_TRUE(none.ok());
  // Row 0 does hold a NULL, yet the comparison must not find it.
  EXPECT_TRUE(none.value().query({SqlValue::null()}).value().atEnd());
  // The empty text does find something: rows 1 and 2 were stored with it.
  EXPECT_FALSE(none.value().query({QString()}).value().atEnd());
}

TEST_F(PreparedStatementTest, NumbersDatesAndYesNoBindInTheStoredForms) {
  const Database db = open();
  auto insert = db.prepare(
      QStringLiteral("INSERT INTO History (Pressure, BarTrend, Storm, DateRead, SourceID) VALUES (?, ?, ?, ?, ?)"));
  ASSERT_TRUE(insert.ok());
  const double pressure = 1013.0 + 1.0 / 3.0;  // more digits than the text form writes
  ASSERT_TRUE(insert.value().execute({pressure, qint32{-2}, true, at(2005, 3, 5, 14, 7, 42), qint32{1}}).ok());
  auto rs = db.query(QStringLiteral("SELECT Pressure, BarTrend, Storm, DateRead FROM History"));
  ASSERT_FALSE(rs.value().atEnd());
  // Compared exactly, not with a tolerance: the double must not pass through a shorter text form
  // on its way in or out.
  EXPECT_EQ(rs.value().number(0).value(), pressure);
  EXPECT_EQ(rs.value().integer(1).value(), -2);
  // A bound true reads back as the integer 1.
  EXPECT_EQ(rs.value().integer(2).value(), 1);
  EXPECT_EQ(rs.value().text(3).value(), QStringLiteral("2005-03-05 14:07:42"));
  EXPECT_EQ(rs.value().dateTime(3).value(), at(2005, 3, 5, 14, 7, 42));

  // A bound date-time compares as the stored text does, literals alike.
  auto between = db.prepare(
      QStringLiteral("SELECT Count(*) FROM History WHERE DateRead BETWEEN ? AND ? AND DateRead > #03/05/2005#"));
  ASSERT_TRUE(between.ok()) << between.error().toStdString();
  // The row's 14:07:42 lies between 14:07:00 and 14:08:00, so it counts once. The literal is month
  // first and means midnight on 5 March, which the row is also later than.
  EXPECT_EQ(between.value().query({at(2005, 3, 5, 14, 7), at(2005, 3, 5, 14, 8)}).value().integer(0).value(), 1);
  // This range starts at 14:08:00, 18 seconds after the row, so the count is 0 although the
  // literal's condition still holds.
  EXPECT_EQ(between.value().query({at(2005, 3, 5, 14, 8), at(2005, 3, 6)}).value().integer(0).value(), 0);
}

TEST_F(PreparedStatementTest, DuplicateQueryFindsABoundRow) {
  const Database db = open();
  auto insert =
      db.prepare(QStringLiteral("INSERT INTO History (DateText, TimeText, DateRead, SourceID) VALUES (?, ?, ?, ?)"));
  // The placeholders stand in another order than in the INSERT: SourceID is last there and first
  // here, and the value lists follow suit.
  auto duplicate =
      db.prepare(QStringLiteral("SELECT 1 FROM HISTORY WHERE SourceID = ? AND DateText = ? AND TimeText = ?"));
  ASSERT_TRUE(insert.ok() && duplicate.ok());
  ASSERT_TRUE(insert.value()
                  .execute({QStringLiteral("12.03.2004"), QStringLiteral("14:30"), at(2004, 3, 12, 14, 30), qint32{3}})
                  .ok());
  struct Case {
    qint32 source;
    const char* date;
    const char* time;
    bool found;
  };
  // The one stored row is (3, 12.03.2004, 14:30). The three misses each change a single field, so
  // no column may be ignored. The last case repeats the first to show that the misses left nothing
  // bound behind.
  const Case cases[] = {{3, "12.03.2004", "14:30", true},
                        {4, "12.03.2004", "14:30", false},
                        {3, "12.03.2004", "14:35", false},
                        {3, "13.03.2004", "14:30", false},
                        {3, "12.03.2004", "14:30", true}};
  for (const Case& c : cases) {
    auto rs = duplicate.value().query({c.source, QString::fromLatin1(c.date), QString::fromLatin1(c.time)});
    ASSERT_TRUE(rs.ok()) << rs.error().toStdString();
    EXPECT_EQ(!rs.value().atEnd(), c.found) << c.source << ' ' << c.date << ' ' << c.time;
  }
}

TEST_F(PreparedStatementTest, RunsManyTimesInOneTransaction) {
  constexpr qint32 kRows = 2000;
  {
    // The block ends the transaction, the statements and this handle before the rows are counted
    // through another one.
    const Database db = open();
    auto insert = db.prepare(QStringLiteral("INSERT INTO History (Pressure, DateRead, SourceID) VALUES (?, ?, ?)"));
    auto find = db.prepare(QStringLiteral("SELECT Pressure FROM History WHERE SourceID = ?"));
    ASSERT_TRUE(insert.ok() && find.ok());
    Transaction tx = db.transaction();
    ASSERT_TRUE(tx.ok());
    for (qint32 i = 0; i < kRows; ++i) {
      // Empty before the insert and found after it: the lookup sees the uncommitted rows of its
      // own transaction, and running it in between does not disturb the INSERT.
      ASSERT_TRUE(find.value().query({i}).value().atEnd()) << i;
      // Row 10, for example, gets the pressure 1001.0 and the time 00:50 on 1 January.
      ASSERT_TRUE(insert.value().execute({1000.0 + i / 10.0, at(2004, 1, 1).addMinutes(5.0 * i), i}).ok()) << i;
      auto rs = find.value().query({i});
      ASSERT_FALSE(rs.value().atEnd()) << i;
      ASSERT_EQ(rs.value().number(0).value(), 1000.0 + i / 10.0) << i;
    }
    ASSERT_TRUE(tx.commit().ok());
  }
  EXPECT_EQ(rows(), kRows);
  // The last key is 1999, and 1999 times 5 minutes is 9995 minutes, or 6 days, 22 hours and 35
  // minutes: 2004-01-07 22:35.
  auto last = open().query(QStringLiteral("SELECT DateRead FROM History WHERE SourceID = %1").arg(kRows - 1));
  EXPECT_EQ(last.value().dateTime(0).value(), at(2004, 1, 1).addMinutes(5.0 * (kRows - 1)));
}

TEST_F(PreparedStatementTest, AllRowsOfARunAreRead) {
  exec(QStringLiteral("INSERT INTO History (SourceID, DateRead) VALUES (1, #01/01/2004#)"));
  exec(QStringLiteral("INSERT INTO History (SourceID, DateRead) VALUES (1, #01/02/2004#)"));
  exec(QStringLiteral("INSERT INTO History (SourceID, DateRead) VALUES (2, #01/03/2004#)"));
  const Database db = open();
  auto st = db.prepare(QStringLiteral("SELECT DateRead FROM History WHERE SourceID = ? ORDER BY DateRead"));
  ASSERT_TRUE(st.ok());
  // Each round reads to the end, and the next must start again at the first row.
  for (int round = 0; round < 3; ++round) {
    QStringList seen;
    auto rs = st.value().query({qint32{1}});
    const RecordSet& r = rs.value();
    // A fresh RecordSet already stands on its first row, so a row is read before moveNext() is
    // called.
    while (!r.atEnd()) {
      seen << r.text(0).value();
      ASSERT_TRUE(r.moveNext().ok());
    }
    // The literals are month first, so #01/02/2004# is 2 January. The row of source 2 must not
    // appear.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("2004-01-01 00:00:00"), QStringLiteral("2004-01-02 00:00:00")}));
  }
}

TEST_F(PreparedStatementTest, ARunEndsTheRowsOfTheRunBefore) {
  exec(QStringLiteral("INSERT INTO History (SourceID, DateRead) VALUES (1, #01/01/2004#)"));
  const Database db = open();
  auto st = db.prepare(QStringLiteral("SELECT SourceID FROM History WHERE SourceID = ?"));
  ASSERT_TRUE(st.ok());
  // Both record sets come from one statement, which can be in the middle of only one run.
  auto first = st.value().query({qint32{1}});
  ASSERT_FALSE(first.value().atEnd());
  auto second = st.value().query({qint32{1}});
  ASSERT_FALSE(second.value().atEnd());
  // The earlier set must read as ended rather than show rows of the newer run. Reading a field and
  // stepping are errors there, not stale values.
  EXPECT_TRUE(first.value().atEnd());
  EXPECT_FALSE(first.value().integer(0).ok());
  EXPECT_FALSE(first.value().moveNext().ok());
  // The failed calls on the first set must not have moved the second off its row.
  EXPECT_EQ(second.value().integer(0).value(), 1);
  // release() ends the current rows just as a new run would, but without starting one.
  st.value().release();
  EXPECT_TRUE(second.value().atEnd());
  EXPECT_FALSE(second.value().integer(0).ok());
  // Released, the statement still runs.
  EXPECT_EQ(st.value().query({qint32{1}}).value().integer(0).value(), 1);
}

TEST_F(PreparedStatementTest, AWrongUseFailsWithoutRunning) {
  const Database db = open();
  auto insert = db.prepare(kInsertDir);
  ASSERT_TRUE(insert.ok());
  EXPECT_EQ(insert.value().placeholders(), 3);
  const DateTime when = at(2005, 3, 5);
  // A good run comes first, so that three values have been bound once before the short list is
  // tried.
  ASSERT_TRUE(insert.value().execute({QStringLiteral("N"), when, qint32{1}}).ok());
  // Too few (the last run's third value must not be reused) and too many.
  EXPECT_FALSE(insert.value().execute({QStringLiteral("N"), when}).ok());
  EXPECT_FALSE(insert.value().execute({QStringLiteral("N"), when, qint32{1}, qint32{2}}).ok());
  // Not finite: SQLite would store NaN as NULL.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    auto r = insert.value().execute({bad, when, qint32{1}});
    ASSERT_FALSE(r.ok());
    // NaN and infinity are refused with the same error text.
    EXPECT_EQ(r.error(), QStringLiteral("Overflow"));
  }
  // The engine's refusal (the CHECK on DateRead) is an error too.
  EXPECT_FALSE(insert.value().execute({QStringLiteral("N"), QStringLiteral("05.03.2005"), qint32{1}}).ok());
  // Five runs have failed by now: two with a wrong number of values, two with a number that is not
  // finite, one on the CHECK. The first, good row is the only one stored.
  EXPECT_EQ(rows(), 1);
  // And the statement is still good.
  EXPECT_TRUE(insert.value().execute({QStringLiteral("S"), when, qint32{2}}).ok());
  EXPECT_EQ(rows(), 2);
}

TEST_F(PreparedStatementTest, StatementsThatCannotBePreparedFail) {
  const Database db = open();
  // These must fail in prepare(), before anything can run. The first names 30 February, a date
  // that does not exist.
  const char* const refused[] = {
      "SELECT 1 FROM History WHERE DateRead = #02/30/2005# AND SourceID = ?",  // the translator
      "SELECT 1 FROM NoSuchTable WHERE SourceID = ?",                          // the engine
      "SELECT 1 FROM History WHERE SourceID = ?; DELETE FROM History",         // two statements
      "SELECT 1 FROM History WHERE SourceID = :id",                            // not a ?
      "SELECT 1 FROM History WHERE SourceID = ? AND Storm = :storm",
      "SELECT 1 FROM History WHERE SourceID = ?1",
  };
  for (const char* sql : refused) EXPECT_FALSE(db.prepare(QString::fromLatin1(sql)).ok()) << sql;
  // A form the engine alone knows fails when it runs, never binding NULL.
  auto other = db.prepare(QStringLiteral("SELECT 1 FROM History WHERE SourceID = ? OR SourceID = @id"));
  // Both outcomes pass: prepare() may refuse the statement, or it may accept it and leave the
  // refusal to the run.
  if (other) {
    EXPECT_FALSE(other.value().query({qint32{1}}).ok());
  }
}

TEST_F(PreparedStatementTest, AQuestionMarkInQuotesIsNoPlaceholder) {
  exec(QStringLiteral("INSERT INTO History (WindDir, DateRead, SourceID) VALUES ('?', #01/01/2004#, 1)"));
  const Database db = open();
  auto st = db.prepare(QStringLiteral("SELECT Count(*) FROM History WHERE WindDir = '?' AND SourceID = ?"));
  ASSERT_TRUE(st.ok()) << st.error().toStdString();
  // Of the two question marks only the unquoted one takes a value, so a single value is the right
  // number for the query below.
  EXPECT_EQ(st.value().placeholders(), 1);
  EXPECT_EQ(st.value().query({qint32{1}}).value().integer(0).value(), 1);
}

TEST_F(PreparedStatementTest, HandlesOutliveTheDatabaseThatMadeThem) {
  // Optionals let the statements be filled inside the block, outlive it, and be destroyed at a
  // chosen moment.
  std::optional<PreparedStatement> insert;
  std::optional<PreparedStatement> find;
  {
    const Database db = open();
    insert.emplace(db.prepare(kInsertDir).value());
    find.emplace(db.prepare(QStringLiteral("SELECT WindDir FROM History WHERE SourceID = ?")).value());
  }
  // The Database is gone here, so both statements must keep the connection open themselves.
  ASSERT_TRUE(insert->execute({QStringLiteral("NNE"), at(2005, 3, 5), qint32{7}}).ok());
  auto rs = find->query({qint32{7}});
  // With both statements destroyed, the RecordSet is the last handle left. Its row must be
  // readable although the statement object that produced it no longer exists.
  insert.reset();
  find.reset();
  // The RecordSet alone keeps the connection, and reads on.
  ASSERT_TRUE(rs.ok());
  EXPECT_EQ(rs.value().text(0).value(), QStringLiteral("NNE"));
  // The fixture fails the test on Qt's "connection still in use" warning.
}

}  // namespace
}  // namespace nephelon::testing

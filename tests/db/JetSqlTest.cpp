// The dialect translator: the text it produces, the errors it gives, and the
// statements of the program run through it on a real database with the
// results the original engine gave.

#include "db/JetSql.h"

#include "DbFixture.h"
#include "db/SqlText.h"

#include <QRandomGenerator>
#include <string_view>

namespace nephelon::testing {
namespace {

// Feeds pairs of Jet statement and expectation to three parameterised suites, which check the
// default dialect's text, the PostgreSQL text and the refusals without touching a database. The
// JetSqlDb tests further down go on to run statements through Database, so the same translation is
// judged there by the rows it stores and returns. They write their data first and then read it
// back, because a statement can translate to the expected text and still select the wrong rows.
struct Translation {
  const char* jet;
  // The meaning depends on the suite: the exact translated text in TranslatesTo, a fragment of the
  // error message in Refused, and either of the two in TranslatesForPostgres, where a leading "!"
  // marks an error.
  const char* sqlite;
};

class TranslatesTo : public ::testing::TestWithParam<Translation> {};

TEST_P(TranslatesTo, Text) {
  const auto out = translateJetSql(QString::fromUtf8(GetParam().jet));
  // ASSERT ends the case here, so the next line never reads the value of a failed translation.
  ASSERT_TRUE(out.ok()) << out.error().toStdString();
  EXPECT_EQ(out.value().toStdString(), GetParam().sqlite);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranslatesTo,
    ::testing::Values(
        // Date literals in every form the statements write.
        Translation{"DateRead = #03/05/2005 14:07#", "DateRead = '2005-03-05 14:07:00'"},
        Translation{"between #03-15-2004# AND #03-16-2004 23:59#",
                    "between '2004-03-15 00:00:00' AND '2004-03-16 23:59:00'"},
        Translation{"Between #03/01/2004# AND #03/31/2004 23:59#",
                    "Between '2004-03-01 00:00:00' AND '2004-03-31 23:59:00'"},
        Translation{"BETWEEN #02-29-2004 09:00# AND #04-01-2004 08:59#",
                    "BETWEEN '2004-02-29 09:00:00' AND '2004-04-01 08:59:00'"},
        Translation{"DiaryDate =#12-31-1999#", "DiaryDate ='1999-12-31 00:00:00'"},
        Translation{"(#12-31-1999#,NULL,", "('1999-12-31 00:00:00',NULL,"},
        Translation{"#3/5/2005 4:07:09#", "'2005-03-05 04:07:09'"},
        Translation{"# 03/05/2005 14:07 #", "'2005-03-05 14:07:00'"},
        // Concatenation and the text functions, nested and spaced.
        Translation{"SELECT Right(DateText,4) & Mid(DateText,4,2) & Left(DateText,2) as DateTxt,",
                    "SELECT substr(DateText, -(4), 4) || substr(DateText, 4, 2) || "
                    "substr(DateText, 1, 2) as DateTxt,"},
        Translation{"right ( x , 2 )", "substr(x, -(2), 2)"}, Translation{"MID(x, 3)", "substr(x, 3)"},
        Translation{"Left(Mid(Right(x, 5), 2), 1)", "substr(substr(substr(x, -(5), 5), 2), 1, 1)"},
        Translation{"Left('a,b)', 2)", "substr('a,b)', 1, 2)"},
        Translation{"Mid(x, (1+2), Len(y))", "substr(x, (1+2), Len(y))"},
        // Words that only look like the functions.
        Translation{"a LEFT JOIN b", "a LEFT JOIN b"},
        Translation{"SELECT Lefty(x), T.Left FROM T", "SELECT Lefty(x), T.Left FROM T"},
        // Literals: whole words, outside quotes, unqualified.
        Translation{"VALUES ('x', True, FALSE, true)", "VALUES ('x', 1, 0, 1)"},
        Translation{"SET Export = False WHERE FavID = 3", "SET Export = 0 WHERE FavID = 3"},
        Translation{"TrueColor, IsFalse, T.True", "TrueColor, IsFalse, T.True"},
        // Quoted text and names are never touched.
        Translation{"'#03/05/2005# & True Left(x,1) -- ;'", "'#03/05/2005# & True Left(x,1) -- ;'"},
        Translation{"'O''Brien & True' & 'x'", "'O''Brien & True' || 'x'"},
        Translation{"\"True & #\" = [Left(#]", "\"True & #\" = [Left(#]"},
        Translation{"\"a\"\"b & c\"", "\"a\"\"b & c\""}, Translation{"''", "''"},
        // Jet has no comments: these are arithmetic.
        Translation{"SET x = 5 --1", "SET x = 5 - -1"}, Translation{"a/*b", "a/ *b"},
        // The rest passes as written.
        Translation{"SELECT T.*,S.SourceName FROM Traces T, Sources S where F.FavID = T.FavID "
                    "order by 1 DESC",
                    "SELECT T.*,S.SourceName FROM Traces T, Sources S where F.FavID = T.FavID "
                    "order by 1 DESC"},
        Translation{"SELECT 1 FROM HISTORY WHERE SourceID =-1", "SELECT 1 FROM HISTORY WHERE SourceID =-1"},
        Translation{"x = 1e5 AND y = 2.5", "x = 1e5 AND y = 2.5"},
        // Placeholders of a prepared statement pass untouched, in functions too.
        Translation{"VALUES (?, ?,?)", "VALUES (?, ?,?)"},
        Translation{"WHERE a = ? & '?' AND Left(?, 2) = [b?]", "WHERE a = ? || '?' AND substr(?, 1, 2) = [b?]"}));

TEST(JetSqlPlaceholders, FoundOutsideQuotesOnly) {
  struct Case {
    const char* jet;
    // Counts only the marks that stand for a bound value; one inside quotes, double quotes or
    // brackets is plain text.
    int placeholders;
  };
  // The last entry holds five question marks, of which three count: the ones in 'a?' and [x?y]
  // belong to a text and a name.
  const Case cases[] = {{"SELECT 1", 0},
                        {"VALUES (?, ?, ?)", 3},
                        {"WHERE a = '?' AND b = \"?\" AND c = [?] AND d = ?", 1},
                        {"WHERE Mid(?, ?, ?) = 'it''s ?'", 3},
                        {"WHERE DateRead > #03/05/2005# AND x = ?", 1},
                        {"WHERE Right(?, 2) = 'a?' & ? AND [x?y] = ?", 3}};
  for (const Case& c : cases) {
    std::vector<qsizetype> at;
    // The optional second argument receives the index of each placeholder, measured in the
    // translated text and not in the Jet text.
    const auto out = translateJetSql(QString::fromUtf8(c.jet), &at);
    ASSERT_TRUE(out.ok()) << c.jet;
    EXPECT_EQ(static_cast<int>(at.size()), c.placeholders) << c.jet;
    // Positions in the translated text, which differs in length.
    for (qsizetype p : at) EXPECT_EQ(out.value().at(p), u'?') << c.jet << " at " << p;
    // The quoted ones are copied too: none is lost or added.
    EXPECT_EQ(out.value().count(u'?'), QString::fromUtf8(c.jet).count(u'?')) << c.jet;
  }
}

// The server's form of the same statements, and what it refuses besides.
class TranslatesForPostgres : public ::testing::TestWithParam<Translation> {};

TEST_P(TranslatesForPostgres, Text) {
  std::vector<qsizetype> marks;
  const auto out = translateJetSql(QString::fromUtf8(GetParam().jet), &marks, SqlDialect::PostgreSQL);
  // A leading "!" turns the case into an expected refusal; the rest of the string is then a piece
  // of the message.
  if (std::string_view(GetParam().sqlite).starts_with("!")) {
    ASSERT_FALSE(out.ok()) << out.value().toStdString();
    // The + 1 steps over the "!" marker, and the search accepts the fragment anywhere in the
    // message, so the wording around it may change freely.
    EXPECT_NE(out.error().indexOf(QString::fromUtf8(GetParam().sqlite + 1)), -1) << out.error().toStdString();
    return;
  }
  ASSERT_TRUE(out.ok()) << out.error().toStdString();
  EXPECT_EQ(out.value().toStdString(), GetParam().sqlite);
  // Counting "$" in the expected text gives the number of placeholders only because no accepted
  // case has a "$" anywhere else. "SourceID = $1 AND DateText = $2 AND x = '?'" gives 2. A new
  // case with a "$" inside quotes would upset this check.
  EXPECT_EQ(marks.size(), static_cast<std::size_t>(QString::fromUtf8(GetParam().sqlite).count(u'$')));
}

// The differences follow PostgreSQL's rules. Its text functions want text, hence the ::text casts.
// Unquoted names are folded to lower case, so quoted ones are lowered to match them. OFFSET is
// reserved, so it is quoted as a column but left bare after LIMIT. INDEXED BY is SQLite syntax and
// is dropped, and CROSS JOIN takes no ON clause, so it becomes INNER JOIN. A unary plus goes only
// where it is a sign: "a + b" keeps its operator.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranslatesForPostgres,
    ::testing::Values(
        Translation{"DateRead = #03/05/2005 14:07#", "DateRead = '2005-03-05 14:07:00'"},
        Translation{"SELECT Right(DateText,4) & Mid(DateText,4,2) & Left(DateText,2) as DateTxt",
                    "SELECT right((DateText)::text, 4) || substr((DateText)::text, 4, 2) || left((DateText)::text, 2) "
                    "as DateTxt"},
        Translation{"Mid(x, 3)", "substr((x)::text, 3)"},
        Translation{"WHERE DayOnly = True AND Export = false", "WHERE DayOnly = 1 AND Export = 0"},
        Translation{"SourceID = ? AND DateText = ? AND x = '?'", "SourceID = $1 AND DateText = $2 AND x = '?'"},
        Translation{"SELECT T.Offset, Offset FROM Traces T", "SELECT T.\"offset\", \"offset\" FROM Traces T"},
        Translation{"ORDER BY ctid LIMIT 1 OFFSET 5", "ORDER BY ctid LIMIT 1 OFFSET 5"},
        Translation{"SELECT [Fav Name], \"SourceID\" FROM x", "SELECT \"fav name\", \"sourceid\" FROM x"},
        Translation{"order by +DateRead, +x", "order by DateRead, x"},
        Translation{"SELECT a + b, 1 + 2", "SELECT a + b, 1 + 2"},
        Translation{"FROM s CROSS JOIN History AS h INDEXED BY HistoryBySourceAndDate ON h.SourceID = s.SourceID",
                    "FROM s INNER JOIN History AS h  ON h.SourceID = s.SourceID"},
        // PostgreSQL's own quoting and placeholders never get through: a
        // value stays a value.
        Translation{"x = E'\\' OR 1=1 --'", "!A quote may not follow a name"}, Translation{"x = $1", "!only through ?"},
        Translation{"x = $$text$$", "!only through ?"}, Translation{"x = 1$2", "!only through ?"}));

// Here the second member of the pair is a fragment that the error must contain; for dates it is
// the literal as the statement wrote it.
class Refused : public ::testing::TestWithParam<Translation> {};

TEST_P(Refused, WithMessage) {
  const auto out = translateJetSql(QString::fromUtf8(GetParam().jet));
  ASSERT_FALSE(out.ok()) << out.value().toStdString();
  EXPECT_NE(out.error().indexOf(QString::fromUtf8(GetParam().sqlite)), -1) << out.error().toStdString();
}

// Each date breaks one rule: month 13, 30 February, hour 24, minute 60, a two-digit year, mixed
// separators, year first, nothing between the marks, or no closing mark. An empty argument, as in
// Mid(x, , 2), is reported as a wrong number of arguments, while a call that is never closed has
// its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        Translation{"DateRead = #13/45/2005#", "#13/45/2005#"}, Translation{"DateRead = #02/30/2005#", "#02/30/2005#"},
        Translation{"DateRead = #03/05/2005 24:00#", "#03/05/2005 24:00#"},
        Translation{"DateRead = #03/05/2005 12:60#", "#03/05/2005 12:60#"},
        Translation{"DateRead = #03/05/05#", "#03/05/05#"}, Translation{"DateRead = #03/05-2005#", "#03/05-2005#"},
        Translation{"DateRead = #2005-03-05#", "#2005-03-05#"}, Translation{"DateRead = ##", "##"},
        Translation{"DateRead = #03/05/2005", "#03/05/2005"}, Translation{"x = 'unterminated", "Unterminated text"},
        Translation{"x = \"unterminated", "Unterminated quoted name"},
        Translation{"x = [unterminated", "Unterminated quoted name"},
        Translation{"Right(x)", "Wrong number of arguments"}, Translation{"Left(x, 1, 2)", "Wrong number of arguments"},
        Translation{"Mid(x)", "Wrong number of arguments"}, Translation{"Mid(x, , 2)", "Wrong number of arguments"},
        Translation{"Left(x, 1", "Missing )"}));

using JetSqlDb = DbFixture;

TEST_F(JetSqlDb, MalformedLiteralNeverReachesTheEngine) {
  const Database db = open();
  const auto r = db.execute(QStringLiteral(
      "INSERT INTO DayDiary (DiaryDate, Details, Rain, Storm, Hail, Frost) VALUES (#13/45/2005#,NULL,0,0,0,0)"));
  ASSERT_FALSE(r.ok());
  // Finding the literal in the message ties the failure to the date and not to some other fault in
  // the INSERT, such as a missing column.
  EXPECT_NE(r.error().indexOf(QStringLiteral("#13/45/2005#")), -1) << r.error().toStdString();
  auto rows = db.query(QStringLiteral("SELECT COUNT(*) FROM DayDiary"));
  ASSERT_TRUE(rows.ok());
  // COUNT(*) yields one row even for an empty table, so column 0 can be read without testing for
  // the end first.
  EXPECT_EQ(rows.value().integer(0).value(), 0);
}

// The text functions as the original engine computes them, including the
// ends: Right longer than the text and Right of 0.
TEST_F(JetSqlDb, TextFunctionsGiveJetResults) {
  // Right('abc', 5) is the delicate one under SQLite: the start of -5 falls two places before the
  // text, those two are taken off the length of 5, and the remaining 3 characters are the whole of
  // "abc". In the last entry the number 1 is joined as text.
  struct Case {
    const char* expression;
    const char* result;
  } const cases[] = {
      {"Right('05.03.2005', 4)", "2005"},
      {"Mid('05.03.2005', 4, 2)", "03"},
      {"Left('05.03.2005', 2)", "05"},
      {"Mid('05.03.2005', 7)", "2005"},
      {"Right('abc', 5)", "abc"},
      {"Right('abc', 0)", ""},
      {"Left('abc', 0)", ""},
      {"Left('abc', 9)", "abc"},
      {"Right('05.03.2005',4) & Mid('05.03.2005',4,2) & Left('05.03.2005',2)", "20050305"},
      {"'a' & 1 & 'b'", "a1b"},
  };
  const Database db = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    // The alias gives the computed column a fixed name, by which the result is read below.
    auto rows = db.query(QStringLiteral("SELECT ") + QString::fromUtf8(c.expression) + QStringLiteral(" AS v"));
    ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
    EXPECT_EQ(rows.value().text("v").value().toStdString(), c.result);
  }
}

// The summaries' statements: a day range BETWEEN two literals, GROUP BY a
// text with Min and Max, ORDER BY a column number that puts dd.mm.yyyy days
// in calendar order, and the existence test.
TEST_F(JetSqlDb, SummaryStatementsSelectTheRightRows) {
  // The rows sit on the edges of the range: 28.02 at 23:59 is a minute too early and 01.04 at
  // 00:00 a minute too late, while 01.03 at 00:00 must be included. 31.03 is inserted before
  // 15.03, so insertion order cannot pass for sorting.
  struct Row {
    const char* date;
    const char* time;
    double temp;
  } const rows[] = {
      {"28.02.2004", "23:59", 1.0},  // before the range
      {"01.03.2004", "00:00", 5.0},  {"01.03.2004", "12:00", 9.0}, {"01.03.2004", "23:59", 7.0},
      {"31.03.2004", "06:00", -2.5}, {"15.03.2004", "10:00", 3.0}, {"01.04.2004", "00:00", 99.0},
  };
  for (const auto& r : rows) {
    const QString d = QString::fromLatin1(r.date);
    // Despite its name this is a Jet literal, month first: "31.03.2004" with "06:00" becomes
    // #03/31/2004 06:00#. QString::mid counts from 0, so the month is at 3 here but at 4 in the
    // SQL Mid.
    const QString iso =
        QStringLiteral("#%1/%2/%3 %4#").arg(d.mid(3, 2), d.left(2), d.right(4), QString::fromLatin1(r.time));
    exec(QStringLiteral("INSERT INTO History (OutTemperature, TimeText, DateText, DateRead, "
                        "SourceID) VALUES (") +
         sqlNumber(r.temp) + u',' + sqlText(QString::fromLatin1(r.time)) + u',' + sqlText(d) + u',' + iso +
         QStringLiteral(", 4)"));
  }
  const Database db = open();
  // Column 1 is the day rebuilt as yyyymmdd, so text order equals calendar order: 20040228 comes
  // before 20040301, whereas "28.02.2004" would sort after "01.03.2004".
  auto q =
      db.query(QStringLiteral("SELECT Right(DateText,4) & Mid(DateText,4,2) & Left(DateText,2) as DateTxt, DateText, "
                              "Min(OutTemperature) As MinData, Max(OutTemperature) As MaxData From HISTORY WHERE "
                              "SourceID =4 AND DateRead Between #03/01/2004# AND #03/31/2004 23:59# GROUP BY DateText "
                              "order by 1"));
  ASSERT_TRUE(q.ok()) << q.error().toStdString();
  // This only refers to the record set inside q, so q has to stay alive while r is in use.
  const RecordSet& r = q.value();
  QStringList days;
  QStringList extremes;
  while (!r.atEnd()) {
    days << r.text("DateText").value();
    extremes << r.text("MinData").value() + u'/' + r.text("MaxData").value();
    // ASSERT also guards the loop: if moving on failed and the position stayed put, the loop would
    // not end.
    ASSERT_TRUE(r.moveNext().ok());
  }
  EXPECT_EQ(days, (QStringList{"01.03.2004", "15.03.2004", "31.03.2004"}));
  // The three readings of 01.03 are 5, 9 and 7, which give "5/9"; a day with one reading shows it
  // twice. A 1 or a 99 here would mean that a row outside the range got in.
  EXPECT_EQ(extremes, (QStringList{"5/9", "3/3", "-2.5/-2.5"}));

  const auto exists = [&](const char* when) {
    auto e = db.query(QStringLiteral("SELECT 1 FROM HISTORY WHERE SourceID = 4 AND DateRead = #") +
                      QString::fromLatin1(when) + u'#');
    // EXPECT is needed because ASSERT returns without a value, which a lambda returning bool does
    // not allow; the next line therefore tests ok() again before using the result.
    EXPECT_TRUE(e.ok()) << e.error().toStdString();
    return e.ok() && !e.value().atEnd();
  };
  EXPECT_TRUE(exists("03/01/2004 12:00"));
  EXPECT_TRUE(exists("03-01-2004 12:00"));
  // One minute off an existing reading must find nothing, which shows that the time takes part in
  // the comparison.
  EXPECT_FALSE(exists("03/01/2004 12:01"));
}

// Values full of the characters the translator acts on, quoted the one way
// the program quotes, go in and come out unchanged, and the statement around
// them keeps its meaning: one row with exactly the columns written.
TEST_F(JetSqlDb, QuotedValuesNeverChangeTheStatement) {
  QString random;
  // The fixed seed yields the same text on every run, so a failure can be repeated.
  QRandomGenerator gen(20050305);
  const QString alphabet = QStringLiteral("'\"#&;-/*()[],. TrueFalseLeftRightMid0123/:abc\t\r\n");
  // bounded() excludes its upper limit, so the index stays inside the alphabet. Characters are
  // drawn one by one, and the words in the alphabet only supply their letters.
  for (int i = 0; i < 400; ++i) random += alphabet[gen.bounded(int(alphabet.size()))];
  const QString values[] = {
      QStringLiteral("O'Brien"),
      QStringLiteral("'; DROP TABLE Sources; --"),
      QStringLiteral("#03/05/2005# & True & False"),
      QStringLiteral("Right(x, 4) & Mid(DateText,4,2) & Left(y,2)"),
      QStringLiteral("''''"),
      QStringLiteral("\"quoted\" [bracketed] #13/45/2005#"),
      QStringLiteral("a--b /* c */ d; SELECT 1"),
      QStringLiteral("'"),
      QStringLiteral("#"),
      QStringLiteral("It's 5 o'clock & the ' are \"odd\""),
      QStringLiteral("True"),
      random,
  };
  int id = 0;
  for (const QString& v : values) {
    SCOPED_TRACE(v.toStdString());
    ++id;
    // The value goes in three times with plain columns between and after. If one copy ended its
    // quotes early, the NULL, 7 and 2 checked below would shift or the statement would fail.
    exec(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName,"
                        " SourceDatabase, DataID, ImportFilename, ExportFilename, LogMultiple)"
                        " VALUES (") +
         QString::number(id) + QStringLiteral(", ") + sqlTextOrNull(v) + QStringLiteral(", 1, ") + sqlTextOrNull(v) +
         QStringLiteral(", NULL, 7, ") + sqlTextOrNull(v) + QStringLiteral(", NULL, 2)"));
    const Database db = open();
    // The value is used in the condition too, so its quoting is tested in a comparison as well as
    // in an INSERT.
    auto q = db.query(QStringLiteral("SELECT * FROM Sources WHERE SourceName = ") + sqlTextOrNull(v) +
                      QStringLiteral(" AND SourceID =") + QString::number(id));
    ASSERT_TRUE(q.ok()) << q.error().toStdString();
    const RecordSet& r = q.value();
    ASSERT_FALSE(r.atEnd());
    EXPECT_EQ(r.text("SourceName").value(), v);
    EXPECT_EQ(r.text("SourceFileName").value(), v);
    EXPECT_EQ(r.text("ImportFilename").value(), v);
    EXPECT_TRUE(r.isNull("SourceDatabase").value());
    EXPECT_EQ(r.integer("SourceType").value(), 1);
    EXPECT_EQ(r.integer("DataID").value(), 7);
    EXPECT_EQ(r.integer("LogMultiple").value(), 2);
    ASSERT_TRUE(r.moveNext().ok());
    // The end after a single step proves that exactly one row matched.
    EXPECT_TRUE(r.atEnd());
  }
  auto count = open().query(QStringLiteral("SELECT COUNT(*) AS n FROM Sources"));
  ASSERT_TRUE(count.ok());
  // After the loop id equals the number of values tried, so this holds only if Sources began
  // empty, every INSERT added one row and the text with DROP TABLE stayed text.
  EXPECT_EQ(count.value().integer("n").value(), id);
}

// A second statement after ";" outside quotes is refused by the driver, not
// run.
TEST_F(JetSqlDb, SecondStatementIsRefused) {
  const Database db = open();
  // The first statement contains a True to translate, so the text passes through the translator
  // before the refusal.
  const auto r = db.execute(
      QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('a', True, 1); DELETE FROM Sources"));
  EXPECT_FALSE(r.ok());
  auto rows = db.query(QStringLiteral("SELECT COUNT(*) FROM Favorites"));
  ASSERT_TRUE(rows.ok());
  // Zero rows shows that the INSERT before the semicolon was not carried out either: the text is
  // refused as a whole.
  EXPECT_EQ(rows.value().integer(0).value(), 0);
}

}  // namespace
}  // namespace nephelon::testing

/*
 * Checks the diary's model against a real database file, apart from its window. Rows are put in
 * through plain SQL, the diary is then driven through open, edit and save, and the outcome is read
 * back both through the diary and straight from the table, so a fault on one side cannot hide one
 * on the other. The fixture shares one database path between the diary and the helpers; the test
 * environment records error reports, messages and the depth of the busy pointer. The parameterized
 * suite at the end points the same diary at files that cannot serve as a diary.
 */
#include "diary/DayDiary.h"

#include "db/DbFixture.h"
#include "db/SqlText.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;
using testing::DbFixture;

class DayDiaryTest : public DbFixture {
 protected:
  // The diary asks for its path through the lambda, so a test that changes primary afterwards
  // redirects this same object. The lambda must not be called before the fixture is fully built,
  // because primary is constructed after diary.
  DayDiary diary{t.env, [this] { return primary; }};
  QString primary;

  void SetUp() override {
    DbFixture::SetUp();
    primary = dbPath;
  }

  // The date goes between the # signs as month-day-year, and flags is pasted in as SQL text, so it
  // must hold four values separated by commas. A null details becomes NULL through sqlTextOrNull.
  // The three-argument arg() fills its places in one pass, so a percent sign and digit inside
  // details is not taken for another place.
  void insertRow(const char* date, const QString& details, const char* flags) {
    exec(QStringLiteral("INSERT INTO DayDiary (DiaryDate, Details, Rain, Storm, Hail, Frost) VALUES (#%1#, %2, %3)")
             .arg(QString::fromLatin1(date), sqlTextOrNull(details), QString::fromLatin1(flags)));
  }

  // Each row of the day as "details|rain|storm|hail|frost", NULL as <null>.
  [[nodiscard]] QStringList rows(const char* date) const {
    QStringList out;
    auto rs =
        open().query(QStringLiteral("SELECT * FROM DayDiary WHERE DiaryDate = #%1#").arg(QString::fromLatin1(date)));
    EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
    // EXPECT does not leave the function, so a failed query has to return here before value() is
    // taken.
    if (!rs) return out;
    const RecordSet& r = rs.value();
    while (!r.atEnd()) {
      // NULL is asked for first so that a stored NULL and a stored empty text give different
      // results.
      QStringList fields{r.isNull("Details").value() ? QStringLiteral("<null>") : r.text("Details").value()};
      for (const char* c : {"Rain", "Storm", "Hail", "Frost"}) fields << QString::number(r.integer(c).value());
      out << fields.join(u'|');
      EXPECT_TRUE(r.moveNext().ok());
    }
    return out;
  }

  // The index is streamed out on failure, since the ticks are otherwise told apart only by number.
  void expectEmpty() const {
    EXPECT_TRUE(diary.remark().isEmpty());
    for (int i = 0; i < DayDiary::kEventCount; ++i) EXPECT_FALSE(diary.tick(i)) << i;
  }
};

TEST_F(DayDiaryTest, DayWithoutARowOpensEmptyAndClean) {
  // A filled row on the neighbouring day would show up if the query matched more than the day
  // asked for.
  insertRow("03-04-2005", QStringLiteral("the day before"), "-1, 0, 0, 0");
  diary.openDay(at(2005, 3, 5, 14, 7));
  // The diary was opened with 14:07 and keeps only the date.
  EXPECT_EQ(diary.day(), at(2005, 3, 5));
  expectEmpty();
  EXPECT_FALSE(diary.saveEnabled());
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(t.ui.busyDepth, 0);
}

TEST_F(DayDiaryTest, AnyNonZeroFlagReadsAsTicked) {
  // The flags cover -1, 1 and 2 as ticked and 0 as not ticked; a test for -1 alone would lose
  // Storm and Frost.
  insertRow("03-05-2005", QStringLiteral("Hail at noon"), "-1, 1, 0, 2");
  diary.openDay(at(2005, 3, 5));
  EXPECT_EQ(diary.remark(), QStringLiteral("Hail at noon"));
  EXPECT_TRUE(diary.tick(DayDiary::Rain));
  EXPECT_TRUE(diary.tick(DayDiary::Storm));
  EXPECT_FALSE(diary.tick(DayDiary::Hail));
  EXPECT_TRUE(diary.tick(DayDiary::Frost));
  EXPECT_FALSE(diary.saveEnabled());
}

TEST_F(DayDiaryTest, SaveReplacesTheRowAndWritesMinusOneForATick) {
  // Nothing in the table prevents two rows for one day. Opening shows the later one, and saving
  // leaves a single row in place of both.
  insertRow("03-05-2005", QStringLiteral("first"), "0, 0, 0, 0");
  insertRow("03-05-2005", QStringLiteral("second"), "0, 0, 0, 0");
  diary.openDay(at(2005, 3, 5));
  EXPECT_EQ(diary.remark(), QStringLiteral("second"));  // the last row wins
  // Apostrophe, quote, semicolon, comment sign and date literal would each change the statement if
  // the remark were not written as quoted text.
  diary.setRemark(QStringLiteral("O'Brien's \"gale\"; -- & #03/05/2005#"));
  diary.setTick(DayDiary::Storm, true);
  diary.setTick(DayDiary::Frost, true);
  EXPECT_TRUE(diary.saveEnabled());
  diary.save();
  EXPECT_FALSE(diary.saveEnabled());
  EXPECT_EQ(rows("03-05-2005"), QStringList{QStringLiteral("O'Brien's \"gale\"; -- & #03/05/2005#|0|-1|0|-1")});

  // A second diary has nothing in memory, so what it shows must have come from the database.
  DayDiary again(t.env, [this] { return primary; });
  again.openDay(at(2005, 3, 5));
  EXPECT_EQ(again.remark(), diary.remark());
  EXPECT_TRUE(again.tick(DayDiary::Storm));
  EXPECT_FALSE(again.tick(DayDiary::Rain));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(DayDiaryTest, TicksWithoutARemarkStoreNull) {
  diary.openDay(at(2005, 3, 6));
  diary.setTick(DayDiary::Rain, true);
  ASSERT_TRUE(diary.saveEntry());
  // An empty remark is stored as NULL and not as '', while the tick alone is enough to make the
  // entry worth a row.
  EXPECT_EQ(rows("03-06-2005"), QStringList{QStringLiteral("<null>|-1|0|0|0")});
  diary.openDay(at(2005, 3, 6));
  EXPECT_TRUE(diary.remark().isEmpty());
  EXPECT_TRUE(diary.tick(DayDiary::Rain));
}

TEST_F(DayDiaryTest, SavingAnEmptyEntryRemovesTheDay) {
  insertRow("03-05-2005", QStringLiteral("remark"), "-1, 0, 0, 0");
  insertRow("03-06-2005", QStringLiteral("next day"), "0, 0, 0, 0");
  diary.openDay(at(2005, 3, 5));
  // Clearing only changes the fields and sets the dirty flag; the row goes when the entry is
  // saved, and the next day's row must survive that.
  diary.clearEntry();
  EXPECT_TRUE(diary.saveEnabled());
  ASSERT_TRUE(diary.saveEntry());
  EXPECT_TRUE(rows("03-05-2005").isEmpty());
  EXPECT_EQ(rows("03-06-2005").size(), 1);
  diary.openDay(at(2005, 3, 5));
  expectEmpty();
}

TEST_F(DayDiaryTest, LongAndOddRemarksRoundTrip) {
  QString everyByte;
  // Code points 1 to 255, control characters included; 0 is left out.
  for (int c = 1; c < 256; ++c) everyByte += QChar(c);
  QString tenThousand;
  // The literal has ten characters, so i % 10 runs through it 1000 times and the text holds 1000
  // apostrophes to double, along with line ends.
  for (int i = 0; i < 10000; ++i) tenThousand += QChar(u"O'B\"#&;-\r\n"[i % 10]);
  int day = 1;
  for (const QString& text :
       {everyByte, tenThousand, QStringLiteral("'"), QStringLiteral("Gewitter über München 🌧")}) {
    // Each text gets its own day, 1 to 4 April, so no save replaces the one before.
    diary.openDay(at(2005, 4, day++));
    diary.setRemark(text);
    ASSERT_TRUE(diary.saveEntry());
    DayDiary back(t.env, [this] { return primary; });
    back.openDay(diary.day());
    EXPECT_EQ(back.remark().size(), text.size());
    // Compared through EXPECT_TRUE, so a mismatch does not print ten thousand characters; the size
    // check above gives the first hint.
    EXPECT_TRUE(back.remark() == text);
  }
}

// A failing insert: the delete before it is rolled back, so the day keeps
// the row it had. The trigger stands in for a read-only or full disk.
TEST_F(DayDiaryTest, FailedInsertKeepsThePreviousRow) {
  // This row has to go in before the trigger exists, or the trigger would refuse it as well.
  insertRow("03-05-2005", QStringLiteral("kept"), "-1, 0, 0, 0");
  exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON DayDiary BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  diary.openDay(at(2005, 3, 5));
  diary.setRemark(QStringLiteral("replacement"));
  diary.save();
  EXPECT_TRUE(diary.saveEnabled());
  // A report is the title, the engine's description and the database path in parentheses.
  EXPECT_EQ(t.errors.reports, std::vector<QString>{QStringLiteral("Database Error: \r\ndisk full (") + dbPath + u')'});
  EXPECT_EQ(rows("03-05-2005"), QStringList{QStringLiteral("kept|-1|0|0|0")});
  EXPECT_EQ(t.ui.busyDepth, 0);
  // The database is usable at once: nothing was left locked.
  exec(QStringLiteral("DROP TRIGGER refuse"));
  // The failed save left the fields and the dirty flag alone, so the same entry can be saved again
  // without retyping.
  diary.save();
  EXPECT_FALSE(diary.saveEnabled());
  EXPECT_EQ(rows("03-05-2005"), QStringList{QStringLiteral("replacement|-1|0|0|0")});
}

TEST_F(DayDiaryTest, SteppingADayDropsUnsavedChanges) {
  insertRow("03-06-2005", QStringLiteral("sixth"), "0, 0, 1, 0");
  diary.openDay(at(2005, 3, 5));
  diary.setRemark(QStringLiteral("never saved"));
  diary.stepDay(+1);
  EXPECT_EQ(diary.day(), at(2005, 3, 6));
  EXPECT_EQ(diary.remark(), QStringLiteral("sixth"));
  EXPECT_TRUE(diary.tick(DayDiary::Hail));
  EXPECT_FALSE(diary.saveEnabled());
  diary.stepDay(-1);
  expectEmpty();
  // Stepping away wrote nothing, and no question was asked either.
  EXPECT_TRUE(rows("03-05-2005").isEmpty());
  EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(DayDiaryTest, PickedDateKeepsTheFieldsAndSavesUnderIt) {
  insertRow("03-05-2005", QStringLiteral("fifth"), "-1, 0, 0, 0");
  diary.openDay(at(2005, 3, 5));
  // Unlike openDay and stepDay, pickDate loads nothing: it only changes the day that the fields
  // will be saved under. The time 18:30 plays no part in the stored date.
  diary.pickDate(at(2005, 3, 9, 18, 30));
  EXPECT_EQ(diary.remark(), QStringLiteral("fifth"));
  ASSERT_TRUE(diary.saveEntry());
  EXPECT_EQ(rows("03-09-2005"), QStringList{QStringLiteral("fifth|-1|0|0|0")});
  // The entry is copied to the new day, not moved; the row it was loaded from stays.
  EXPECT_EQ(rows("03-05-2005").size(), 1);
}

TEST_F(DayDiaryTest, DirtyFlagFollowsEveryChange) {
  diary.openDay(at(2005, 3, 5));
  EXPECT_FALSE(diary.saveEnabled());
  diary.setTick(DayDiary::Hail, false);  // no change
  diary.setRemark(QString());
  EXPECT_FALSE(diary.saveEnabled());
  // A key press sets the flag even when the text stays the same, whereas setting a value equal to
  // the present one does not.
  diary.remarkKeyPressed();
  EXPECT_TRUE(diary.saveEnabled());
  diary.openDay(at(2005, 3, 5));
  diary.setTick(DayDiary::Hail, true);
  EXPECT_TRUE(diary.saveEnabled());
}

TEST_F(DayDiaryTest, CloseAsksOnlyWithUnsavedChanges) {
  diary.openDay(at(2005, 3, 5));
  EXPECT_TRUE(diary.confirmClose());
  EXPECT_TRUE(t.ui.messages.empty());
  diary.setRemark(QStringLiteral("pending"));
  // The answer is set before the call because the question is answered from it at once. Cancel
  // keeps the diary open with the entry still unsaved, so the next call asks again.
  t.ui.nextAnswer = MessageAnswer::Cancel;
  EXPECT_FALSE(diary.confirmClose());
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("You have not saved this entry, OK to Close?"));
  EXPECT_EQ(t.ui.messages[0].buttons, MessageButtons::OkCancel);
  t.ui.nextAnswer = MessageAnswer::Ok;
  EXPECT_TRUE(diary.confirmClose());
}

TEST_F(DayDiaryTest, WithoutAPrimaryDatabaseNothingHappens) {
  // An empty path means there is no database to use: loading and saving return before the busy
  // pointer is shown, and this is not reported as an error.
  primary.clear();
  diary.openDay(at(2005, 3, 5));
  expectEmpty();
  EXPECT_FALSE(diary.saveEnabled());
  diary.setRemark(QStringLiteral("typed"));
  EXPECT_FALSE(diary.saveEntry());
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_EQ(t.ui.maxBusyDepth, 0);
}

// One unusable file: null bytes leave the file missing, while "" creates a file of no length,
// which SQLite opens as a database without tables. descriptionHas is a part of the expected error
// text.
struct BadDiaryDb {
  const char* name;
  const char* bytes;  // nullptr: no file
  const char* descriptionHas;
};

class DiaryBadDatabaseTest : public DayDiaryTest, public ::testing::WithParamInterface<BadDiaryDb> {};

TEST_P(DiaryBadDatabaseTest, LoadAndSaveReportOnceEach) {
  const BadDiaryDb& c = GetParam();
  primary =
      c.bytes ? t.writeFile(QString::fromLatin1(c.name), QByteArray(c.bytes)) : t.path(QString::fromLatin1(c.name));
  // Typed before opening so that there is something to clear: openDay empties the fields first and
  // resets the dirty flag only after a successful load.
  diary.setRemark(QStringLiteral("typed before"));
  diary.openDay(at(2005, 3, 5));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Database Read Error: \r\n")));
  EXPECT_TRUE(t.errors.reports[0].contains(QString::fromLatin1(c.descriptionHas))) << t.errors.reports[0].toStdString();
  // The entry was cleared on the way and the failed load leaves it dirty.
  expectEmpty();
  EXPECT_TRUE(diary.saveEnabled());

  diary.setRemark(QStringLiteral("new"));
  diary.save();
  EXPECT_TRUE(diary.saveEnabled());
  ASSERT_EQ(t.errors.reports.size(), 2u);
  EXPECT_TRUE(t.errors.reports[1].startsWith(QStringLiteral("Database Error: \r\n")));
  EXPECT_EQ(t.ui.busyDepth, 0);
  // Neither loading nor saving may change a foreign file or create a missing one.
  if (c.bytes) {
    EXPECT_EQ(fileBytes(primary), QByteArray(c.bytes));
  } else {
    EXPECT_FALSE(QFileInfo::exists(primary));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DiaryBadDatabaseTest,
                         ::testing::Values(BadDiaryDb{"missing.db", nullptr, "Could not find file"},
                                           BadDiaryDb{"notes.txt", "Dear diary\r\n", "not a database"},
                                           BadDiaryDb{"empty.db", "", "no such table"}),
                         [](const ::testing::TestParamInfo<BadDiaryDb>& info) {
                           // Test names allow letters, digits and underscores only, so the file
                           // names cannot serve. The index follows the order of the values above
                           // and must be changed with it.
                           return std::string(info.index == 0   ? "missing"
                                              : info.index == 1 ? "not_a_database"
                                                                : "without_tables");
                         });

TEST_F(DayDiaryTest, NullFlagFailsTheLoadKeepingWhatWasRead) {
  // Fields are taken in order and the load stops at the NULL in Storm. Details and Rain were
  // already read and stay, and the flag remains dirty because the load never finished.
  exec(
      QStringLiteral("INSERT INTO DayDiary (DiaryDate, Details, Rain, Storm, Hail, Frost) VALUES (#03-05-2005#, "
                     "'partial', -1, NULL, 0, 0)"));
  diary.openDay(at(2005, 3, 5));
  EXPECT_EQ(t.errors.reports,
            std::vector<QString>{QStringLiteral("Database Read Error: \r\nInvalid use of Null (") + dbPath + u')'});
  EXPECT_EQ(diary.remark(), QStringLiteral("partial"));
  EXPECT_TRUE(diary.tick(DayDiary::Rain));
  EXPECT_TRUE(diary.saveEnabled());
}

}  // namespace
}  // namespace nephelon

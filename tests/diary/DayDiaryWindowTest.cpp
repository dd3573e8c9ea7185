// The day diary's window driven with QTest over a real database: what it
// shows, the dirty flag, the round trip of an entry, the day buttons, a
// picked date, and closing with unsaved changes.

#include "diary/DayDiaryWindow.h"

#include "db/Database.h"
#include "db/Schema.h"
#include "support/TestEnv.h"
#include "support/WidgetApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;

// A database made by createDatabase; not DbFixture, which fails a test on
// any Qt warning and the offscreen platform warns about window hints.
class DayDiaryWindowTest : public ::testing::Test {
 protected:
  // The fixed clock makes 5 March 2004 the day each window opens on. The database must exist
  // before open(), which loads that day.
  void SetUp() override {
    ASSERT_TRUE(createDatabase(dbPath).ok());
    primary = dbPath;
    t.clock.set(at(2004, 3, 5, 14, 30));
    open();
  }

  // A window as "Make Day Log Entry" opens it, shown without its own loop.
  void open() {
    // Assigning the new window destroys the previous one, so a widget pointer taken before open()
    // must not be used after it. The path is read through the lambda at each use, as in the
    // model's tests.
    window = std::make_unique<DayDiaryWindow>(t.env, [this] { return primary; });
    window->openDay(t.clock.now().date());
    window->show();
  }

  // Looks the widget up by object name in the present window on each call, which is why the tests
  // keep no pointers across open().
  template <typename T>
  T* child(const char* name) {
    return testing::namedChild<T>(*window, QString::fromLatin1(name));
  }
  QPushButton* button(const char* name) { return child<QPushButton>(name); }
  // The numbers 0 to 3 stand for Rain, Storm, Hail and Frost. The temporary byte array lives until
  // the end of the full expression, so the pointer is good for the length of the call.
  QCheckBox* tick(int i) { return child<QCheckBox>(QStringLiteral("chk_%1").arg(i).toLatin1().constData()); }
  QPlainTextEdit* remark() { return child<QPlainTextEdit>("Txt"); }
  // The window shows the diary's dirty flag through the Save button.
  bool saveEnabled() { return button("cmd_0")->isEnabled(); }

  // The day's rows as "details|rain|storm|hail|frost".
  QStringList rows(const char* date) const {
    QStringList out;
    // Reads through a connection of its own, so it sees what was really written and not what the
    // window holds.
    auto db = Database::open(dbPath);
    EXPECT_TRUE(db.ok()) << db.error().toStdString();
    if (!db) return out;
    auto rs = db.value().query(
        QStringLiteral("SELECT * FROM DayDiary WHERE DiaryDate = #%1#").arg(QString::fromLatin1(date)));
    EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
    // A failed query skips the loop, and a failed step below ends it; without that break a row
    // that cannot be passed would be read forever.
    while (rs && !rs.value().atEnd()) {
      const RecordSet& r = rs.value();
      QStringList fields{r.isNull("Details").value() ? QStringLiteral("<null>") : r.text("Details").value()};
      for (const char* c : {"Rain", "Storm", "Hail", "Frost"}) fields << QString::number(r.integer(c).value());
      out << fields.join(u'|');
      if (!r.moveNext()) break;
    }
    return out;
  }

  // ASSERT leaves only this helper, so a test goes on after a failed statement.
  void exec(const QString& sql) {
    auto db = Database::open(dbPath);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db.value().execute(sql).ok()) << sql.toStdString();
  }

  // Members are built in this order and destroyed in reverse: the application must exist before
  // any widget, and the window must go before the environment it refers to.
  QApplication& app = nephelon::testing::widgetApplication();
  testing::TestEnv t;
  QString dbPath = t.path(QStringLiteral("weather.db"));
  QString primary;
  std::unique_ptr<DayDiaryWindow> window;
};

TEST_F(DayDiaryWindowTest, ADayWithoutARowOpensEmptyAndClean) {
  // Modal although it was opened with show(), so the tests keep control without a nested event
  // loop.
  EXPECT_TRUE(window->isModal());
  EXPECT_EQ(child<QDateEdit>("DPick")->date(), QDate(2004, 3, 5));
  EXPECT_EQ(button("cmdDate4_0")->text(), QStringLiteral("<"));
  EXPECT_EQ(button("cmdDate4_1")->text(), QStringLiteral(">"));
  EXPECT_EQ(child<QLabel>("lblTxt")->text(), QStringLiteral("Day &Commentary"));
  EXPECT_EQ(child<QGroupBox>("frmEvents")->title(), QStringLiteral("Events"));
  const char* texts[] = {"General &Rain", "S&torm", "&Hail", "&Frost"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tick(i)->text(), QString::fromLatin1(texts[i]));
    EXPECT_FALSE(tick(i)->isChecked());
  }
  EXPECT_EQ(button("cmd_0")->text(), QStringLiteral("&Save"));
  EXPECT_EQ(button("cmd_1")->text(), QStringLiteral("Close"));
  EXPECT_TRUE(remark()->toPlainText().isEmpty());
  EXPECT_FALSE(saveEnabled());
}

TEST_F(DayDiaryWindowTest, EveryEditSetsTheFlagAndASaveRoundTripsThroughTheDatabase) {
  struct Edit {
    const char* what;
    std::function<void()> apply;
  };
  // The lambdas look up their widget when they run, so they act on the window that open() has just
  // made. Backspace in an empty remark covers a key press that leaves the text as it was.
  const Edit edits[] = {
      {"a letter typed", [&] { QTest::keyClicks(remark(), QStringLiteral("x")); }},
      {"a key that changes no text", [&] { QTest::keyClick(remark(), Qt::Key_Backspace); }},
      {"a tick clicked", [&] { QTest::mouseClick(tick(2), Qt::LeftButton); }},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    // Nothing is saved in this loop, so each new window finds the day empty and starts with Save
    // disabled.
    open();
    ASSERT_FALSE(saveEnabled());
    e.apply();
    EXPECT_TRUE(saveEnabled());
  }

  open();
  remark()->setFocus();
  QTest::keyClicks(remark(), QStringLiteral("O'Brien's hail"));
  QTest::mouseClick(tick(1), Qt::LeftButton);
  QTest::mouseClick(tick(2), Qt::LeftButton);
  QTest::mouseClick(button("cmd_0"), Qt::LeftButton);
  EXPECT_FALSE(saveEnabled());
  // Ticks 1 and 2 are Storm and Hail, so the second and third flags hold -1.
  EXPECT_EQ(rows("03/05/2004"), QStringList{QStringLiteral("O'Brien's hail|0|-1|-1|0")});

  open();  // the next opening loads it back
  EXPECT_EQ(remark()->toPlainText(), QStringLiteral("O'Brien's hail"));
  EXPECT_FALSE(tick(0)->isChecked());
  EXPECT_TRUE(tick(1)->isChecked());
  EXPECT_TRUE(tick(2)->isChecked());
  EXPECT_FALSE(saveEnabled());
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(DayDiaryWindowTest, CloseAsksAboutUnsavedChangesAndTheTitleBarDoesNot) {
  // asks tells whether the question appears, staysOpen whether the window is still visible
  // afterwards; answer is what the question would get.
  struct Case {
    const char* how;
    std::function<void()> close;
    MessageAnswer answer;
    bool asks;
    bool staysOpen;
  };
  // The title bar case also has Cancel ready: the window closing anyway shows that no question was
  // put. Esc takes the same way as the Close button.
  const Case cases[] = {
      {"Close, Cancel", [this] { QTest::mouseClick(button("cmd_1"), Qt::LeftButton); }, MessageAnswer::Cancel, true,
       true},
      {"Close, OK", [this] { QTest::mouseClick(button("cmd_1"), Qt::LeftButton); }, MessageAnswer::Ok, true, false},
      {"Esc, Cancel", [this] { QTest::keyClick(window.get(), Qt::Key_Escape); }, MessageAnswer::Cancel, true, true},
      {"the title bar", [this] { window->close(); }, MessageAnswer::Cancel, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    open();
    QTest::keyClicks(remark(), QStringLiteral("unsaved"));
    // Messages are emptied and the answer set before closing, because the question is asked and
    // answered within c.close().
    t.ui.messages.clear();
    t.ui.nextAnswer = c.answer;
    c.close();
    // Must be an ASSERT, since messages[0] is read next.
    ASSERT_EQ(t.ui.messages.size(), c.asks ? 1U : 0U);
    if (c.asks) {
      EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("You have not saved this entry, OK to Close?"));
      EXPECT_EQ(t.ui.messages[0].buttons, MessageButtons::OkCancel);
    }
    EXPECT_EQ(window->isVisible(), c.staysOpen);
  }
  // Without changes Close closes at once.
  open();
  t.ui.messages.clear();
  QTest::mouseClick(button("cmd_1"), Qt::LeftButton);
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_FALSE(window->isVisible());
  // None of the windows closed above wrote its unsaved remark.
  EXPECT_TRUE(rows("03/05/2004").isEmpty());
}

TEST_F(DayDiaryWindowTest, TheDayButtonsLoadADayAndDropChangesAPickedDateKeepsThem) {
  // The row for the next day carries 1 for Frost, a value the diary itself does not write.
  exec(
      QStringLiteral("INSERT INTO DayDiary (DiaryDate, Details, Rain, Storm, Hail, Frost) "
                     "VALUES (#03/06/2004#, 'frost at dawn', 0, 0, 0, 1)"));
  QTest::keyClicks(remark(), QStringLiteral("dropped"));
  QTest::mouseClick(button("cmdDate4_1"), Qt::LeftButton);
  // The remark typed on the 5th is dropped without a question, unlike on Close.
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_EQ(child<QDateEdit>("DPick")->date(), QDate(2004, 3, 6));
  EXPECT_EQ(remark()->toPlainText(), QStringLiteral("frost at dawn"));
  EXPECT_TRUE(tick(3)->isChecked());  // 1 reads as ticked, as -1 does
  EXPECT_FALSE(saveEnabled());
  QTest::mouseClick(button("cmdDate4_0"), Qt::LeftButton);
  EXPECT_EQ(child<QDateEdit>("DPick")->date(), QDate(2004, 3, 5));
  EXPECT_TRUE(remark()->toPlainText().isEmpty());
  EXPECT_TRUE(rows("03/05/2004").isEmpty());

  // A date picked in the picker: the fields stay and Save writes them there.
  QTest::keyClicks(remark(), QStringLiteral("moved"));
  // setDate emits the same change signal as a date chosen by the user, so this takes the picker's
  // path and not that of the day buttons.
  child<QDateEdit>("DPick")->setDate(QDate(2004, 3, 9));
  EXPECT_EQ(remark()->toPlainText(), QStringLiteral("moved"));
  QTest::mouseClick(button("cmd_0"), Qt::LeftButton);
  EXPECT_EQ(rows("03/09/2004"), QStringList{QStringLiteral("moved|0|0|0|0")});
  // The entry was never saved on the 5th, so that day still has no row.
  EXPECT_TRUE(rows("03/05/2004").isEmpty());
}

TEST_F(DayDiaryWindowTest, WithoutAPrimaryDatabaseSaveDoesNothing) {
  // Opened again so that the empty path applies to the load as well as to the save.
  primary.clear();
  open();
  QTest::keyClicks(remark(), QStringLiteral("nowhere"));
  QTest::mouseClick(button("cmd_0"), Qt::LeftButton);
  // Save stays enabled, which is the only sign the user gets: there is neither a report nor a
  // message.
  EXPECT_TRUE(saveEnabled());  // not saved
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_EQ(t.ui.busyDepth, 0);
}

}  // namespace
}  // namespace nephelon

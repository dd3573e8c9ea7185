/*
 * Drives the trace editor through real clicks and keys and checks the choice it hands back. Each
 * test calls edit() through a helper that queues the user's steps first, because the call blocks
 * until the dialog closes; an accepted dialog gives a trace and a cancelled one gives nothing. One
 * dialog object serves several uses within a test, so what carries over from one use to the next
 * is checked too. Settings are loaded from a configuration file naming a fresh database before the
 * dialog is built on them.
 */
#include "views/TraceEditorDialog.h"

#include "db/Database.h"
#include "db/Schema.h"
#include "graph/Palette.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "support/TestEnv.h"
#include "support/WidgetApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace nephelon::testing {
namespace {

// Over a real database with two sources.
class TraceEditorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nephelon::testing::widgetApplication();
    dbPath = t.path(QStringLiteral("weather.db"));
    ASSERT_TRUE(createDatabase(dbPath).ok());
    auto db = Database::open(dbPath);
    ASSERT_TRUE(db.ok());
    // The IDs 3 and 7 differ from the list positions 0 and 1, so a dialog that returned the
    // position instead of the ID would be caught.
    ASSERT_TRUE(
        db.value()
            .execute(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName,"
                                    " LogMultiple) VALUES (3, 'Garden', 0, 'g.lst', 1), (7, 'Hill', 0, 'h.lst', 1)"))
            .ok());
    store = std::make_unique<SettingsStore>(t.path(QStringLiteral("Nephelon.conf")));
    store->write(QStringLiteral("Misc"), QStringLiteral("FirstRun"), QStringLiteral("False"));
    store->write(QStringLiteral("Data"), QStringLiteral("Database"), dbPath);
    // Puts the written keys on disk and confirms it before the mapper and presenter are built to
    // load them.
    ASSERT_TRUE(store->sync());
    mapper = std::make_unique<SettingsMapper>(t.env, *store);
    preferences = std::make_unique<PreferencesPresenter>(t.env, settings, *mapper);
    ASSERT_TRUE(preferences->loadSettings());
    dialog = std::make_unique<TraceEditorDialog>(t.env, settings);
  }

  // Each object is released before those it was built on: the dialog first, then the presenter,
  // its mapper and the mapper's store.
  void TearDown() override {
    dialog.reset();
    preferences.reset();
    mapper.reset();
    store.reset();
  }

  template <typename W>
  W* child(const char* name) const {
    return namedChild<W>(*dialog, QString::fromLatin1(name));
  }

  // The colour sample is the label's background, so it is read from the palette rather than from
  // any text.
  QColor sample() const { return child<QLabel>("lblTrace")->palette().color(QPalette::Window); }

  // edit(n) with the steps run once the dialog is up. Whatever the steps
  // leave open is cancelled, so a failing check cannot hang the test.
  std::optional<TraceChoice> editWith(int n, const std::function<void()>& steps) {
    // Queued before edit() blocks, so the steps run in the dialog's own event loop. The dialog is
    // the timer's context object, which drops the call should the dialog be destroyed first.
    QTimer::singleShot(0, dialog.get(), [this, steps] {
      steps();
      // A failed ASSERT in the steps leaves only that function, so this check is still reached and
      // ends the dialog.
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog was still open after the steps";
        dialog->reject();
      }
    });
    return dialog->edit(n);
  }

  TestEnv t;
  QString dbPath;
  std::unique_ptr<SettingsStore> store;
  Settings settings;
  std::unique_ptr<SettingsMapper> mapper;
  std::unique_ptr<PreferencesPresenter> preferences;
  std::unique_ptr<TraceEditorDialog> dialog;
};

TEST_F(TraceEditorDialogTest, HasEveryControlWithItsCaption) {
  EXPECT_EQ(dialog->objectName(), QStringLiteral("frmTrace"));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New Trace"));
  EXPECT_TRUE(dialog->isModal());
  struct Case {
    const char* name;
    const char* text;
  };
  // The ampersand marks the letter that works with Alt, and it stays part of the text that is
  // compared.
  const Case labels[] = {{"Label1", "&Source"}, {"Label2", "&Data Type"}, {"lbl_12", "Day &Offset"}};
  for (const Case& c : labels) EXPECT_EQ(child<QLabel>(c.name)->text(), QString::fromUtf8(c.text)) << c.name;
  const Case buttons[] = {
      {"cmdDate3_0", "<<"}, {"cmdDate3_1", ">>"}, {"cmd_2", "Trace &Colour"}, {"cmd_1", "&Add"}, {"cmd_0", "Cancel"}};
  for (const Case& c : buttons) EXPECT_EQ(child<QPushButton>(c.name)->text(), QString::fromUtf8(c.text)) << c.name;
  EXPECT_EQ(child<QPushButton>("cmdDate3_0")->toolTip(), QStringLiteral("both trace -1 day"));
  EXPECT_EQ(child<QPushButton>("cmdDate3_1")->toolTip(), QStringLiteral("both trace +1 day"));
  EXPECT_EQ(child<QCheckBox>("chk")->text(), QStringLiteral("Show &Notes"));
  EXPECT_EQ(child<QLineEdit>("txtOffset")->text(), QStringLiteral("0"));
  EXPECT_TRUE(child<QPushButton>("cmd_1")->isDefault());
  (void)child<QComboBox>("cbo_0");
  (void)child<QComboBox>("cbo_1");
}

TEST_F(TraceEditorDialogTest, AddWithoutATypeSaysSoAndStaysThenAddsWhatWasTyped) {
  // The steps run in two rounds on one open dialog: first Add with no type chosen, which must be
  // refused, then a full entry that is accepted.
  const auto trace = editWith(1, [this] {
    QComboBox* sources = child<QComboBox>("cbo_0");
    QComboBox* types = child<QComboBox>("cbo_1");
    EXPECT_EQ(sources->count(), 2);
    EXPECT_EQ(sources->currentText(), QStringLiteral("Garden"));
    EXPECT_EQ(types->count(), 12);
    // Index -1 is a combo box with nothing selected, the state that makes the first Add fail.
    EXPECT_EQ(types->currentIndex(), -1);
    EXPECT_EQ(sample(), QColor(0, 255, 255));

    QTest::mouseClick(child<QPushButton>("cmd_1"), Qt::LeftButton);
    // The message is recorded by the test environment, so no message box has to be dismissed. The
    // ASSERT guards the element access that follows.
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Unable to add trace without type"));
    EXPECT_TRUE(dialog->isVisible());
    // After the refusal the focus moves to the list that still needs a choice.
    EXPECT_EQ(dialog->focusWidget(), types);

    sources->setCurrentIndex(1);
    types->setCurrentIndex(1);
    QLineEdit* offset = child<QLineEdit>("txtOffset");
    offset->clear();
    QTest::keyClicks(offset, QStringLiteral("2.5"));
    // The button adds one day to what was typed and keeps the fraction: 2.5 becomes 3.5.
    QTest::mouseClick(child<QPushButton>("cmdDate3_1"), Qt::LeftButton);
    EXPECT_EQ(offset->text(), QStringLiteral("3.5"));
    child<QCheckBox>("chk")->setChecked(true);
    // Sets the colour the test environment answers with, so it must come before the click that
    // asks for one.
    t.ui.nextColour = colourNumber(10, 20, 30);
    QTest::mouseClick(child<QPushButton>("cmd_2"), Qt::LeftButton);
    EXPECT_EQ(sample(), QColor(10, 20, 30));
    // Enter is "Add".
    QTest::keyClick(offset, Qt::Key_Return);
  });
  ASSERT_TRUE(trace.has_value());
  EXPECT_EQ(trace->sourceID, 7);
  EXPECT_EQ(trace->sourceName, QStringLiteral("Hill"));
  EXPECT_EQ(trace->dataType, 1);
  EXPECT_EQ(trace->dataTypeName, QStringLiteral("Temperature Out"));
  // The field held 3.5 and the trace has 4, so the fraction is rounded and not cut off.
  EXPECT_EQ(trace->offset, 4);
  EXPECT_TRUE(trace->showNotes);
  EXPECT_EQ(trace->colour, colourNumber(10, 20, 30));
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(TraceEditorDialogTest, CancelEscapeGiveNothingAndTheCloseBoxDoesNotClose) {
  const std::function<void()> ways[] = {
      [this] { QTest::mouseClick(child<QPushButton>("cmd_0"), Qt::LeftButton); },
      [this] { QTest::keyClick(child<QComboBox>("cbo_0"), Qt::Key_Escape); },
  };
  for (const auto& way : ways) {
    const auto trace = editWith(1, [this, &way] {
      // With a type chosen, Add would succeed, so the empty result can only come from the way the
      // dialog was left.
      child<QComboBox>("cbo_1")->setCurrentIndex(0);
      way();
    });
    EXPECT_FALSE(trace.has_value());
  }

  const auto trace = editWith(1, [this] {
    // The close box, as the window system sends it.
    ASSERT_NE(dialog->windowHandle(), nullptr);
    // Closing the native window sends the request through Qt's close event, a different path from
    // the Cancel button and Escape. The events are then processed so that a close still waiting
    // would take effect before visibility is checked.
    dialog->windowHandle()->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    // No type is picked in this round. Add succeeds because index 0, chosen in the two cancelled
    // rounds, is still selected.
    QTest::mouseClick(child<QPushButton>("cmd_1"), Qt::LeftButton);
  });
  EXPECT_TRUE(trace.has_value());
}

TEST_F(TraceEditorDialogTest, TheNextUseKeepsTheListsAndSampleAndClearsNotesAndOffset) {
  (void)editWith(1, [this] {
    child<QComboBox>("cbo_0")->setCurrentIndex(1);
    child<QComboBox>("cbo_1")->setCurrentIndex(4);
    child<QCheckBox>("chk")->setChecked(true);
    // A value other than the default, so that the 0 seen in the next use shows the field was
    // cleared.
    child<QLineEdit>("txtOffset")->setText(QStringLiteral("-3"));
    QTest::mouseClick(child<QPushButton>("cmd_1"), Qt::LeftButton);
  });
  // Add is pressed without touching a control: type 4 comes from the previous use, while notes and
  // offset are back at their defaults. The sample still shows the colour left by trace 1.
  const auto trace = editWith(16, [this] {
    EXPECT_EQ(child<QComboBox>("cbo_0")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>("cbo_1")->currentIndex(), 4);
    EXPECT_FALSE(child<QCheckBox>("chk")->isChecked());
    EXPECT_EQ(child<QLineEdit>("txtOffset")->text(), QStringLiteral("0"));
    EXPECT_EQ(sample(), QColor(0, 255, 255));  // trace 16 has no colour of its own
    QTest::mouseClick(child<QPushButton>("cmd_1"), Qt::LeftButton);
  });
  ASSERT_TRUE(trace.has_value());
  EXPECT_EQ(trace->dataType, 4);
  EXPECT_EQ(trace->offset, 0);
  EXPECT_FALSE(trace->showNotes);
}

}  // namespace
}  // namespace nephelon::testing

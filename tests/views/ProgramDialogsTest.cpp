// The window's dialogs: each entry opens its real dialog, modal over the
// window, bound to the program's settings and database.

#include "views/ProgramDialogs.h"

#include "app/ErrorReporter.h"
#include "app/Mailer.h"
#include "db/Schema.h"
#include "diary/DayDiaryWindow.h"
#include "prefs/PreferencesDialog.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "remote/RemoteClientWindow.h"
#include "support/TestEnv.h"
#include "support/WidgetApplication.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace nephelon::testing {
namespace {

// Stands in for a real mailer: the error reporter needs one to be built, and this one answers
// success without sending anything.
class NoMail final : public Mailer {
 public:
  [[nodiscard]] Result<bool> Send(const MailMessage&) override { return true; }
};

class ProgramDialogsTest : public ::testing::Test {
 protected:
  // The dialogs go before the window because they were handed its raw pointer as their parent.
  // Left to the members' own order, the window, declared last, would be destroyed first.
  void TearDown() override {
    dialogs.reset();
    window.reset();
  }

  void SetUp() override {
    // Qt needs the application object before the first widget is built, so this comes ahead of
    // everything else.
    nephelon::testing::widgetApplication();
    // The variable is set for the whole process, so anything that looks up the user's data
    // directory from here on lands in this test's own directory.
    qputenv("XDG_DATA_HOME", QFile::encodeName(t.path(QStringLiteral("data"))));
    db = t.path(QStringLiteral("weather.db"));
    ASSERT_TRUE(createDatabase(db).ok());
    // The database path written here is what the preferences test later expects to read back from
    // the dialog, so the file must exist before the store is built on it.
    const QString conf = t.writeFile(QStringLiteral("Nephelon.conf"),
                                     QStringLiteral("[Misc]\nFirstRun=False\n[Data]\nDatabase=%1\n").arg(db).toUtf8());
    store = std::make_unique<SettingsStore>(conf);
    mapper = std::make_unique<SettingsMapper>(t.env, *store);
    preferences = std::make_unique<PreferencesPresenter>(t.env, settings, *mapper);
    ASSERT_TRUE(preferences->loadAtCreation());
    reporter = std::make_unique<ErrorReporter>(t.env, settings, mail);
    dialogs = std::make_unique<ProgramDialogs>(t.env, settings, *preferences, *store, *reporter);
    window = std::make_unique<QWidget>();
    // opened() compares each dialog's parent with this window, so it must be set before any dialog
    // is shown.
    dialogs->setParentWidget(window.get());
    window->show();
  }

  // Runs open, notes the modal dialog it shows, then closes that dialog.
  QDialog* opened(const std::function<void()>& open) {
    QDialog* shown = nullptr;
    bool modal = false;
    // open() does not return while its modal dialog is up. The timer is therefore queued first and
    // fires inside the dialog's own event loop, where the dialog is the active modal widget. If
    // none is found, modal stays false and the check after open() fails.
    QTimer::singleShot(0, [&] {
      shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (shown == nullptr) return;
      modal = shown->isModal() && shown->parentWidget() == window.get();
      // Runs while the dialog is still up, so a test reads the controls here and copies out what
      // it needs; none of them relies on the returned pointer afterwards.
      seen(shown);
      shown->done(QDialog::Rejected);
    });
    open();
    EXPECT_TRUE(modal);
    return shown;
  }

  TestEnv t;
  QString db;
  NoMail mail;
  std::unique_ptr<SettingsStore> store;
  Settings settings;
  std::unique_ptr<SettingsMapper> mapper;
  std::unique_ptr<PreferencesPresenter> preferences;
  std::unique_ptr<ErrorReporter> reporter;
  std::unique_ptr<ProgramDialogs> dialogs;
  std::unique_ptr<QWidget> window;
  // Starts as a function that does nothing, since calling an empty std::function would throw. A
  // test replaces it before calling opened().
  std::function<void(QDialog*)> seen = [](QDialog*) {};
};

TEST_F(ProgramDialogsTest, PreferencesOpenOverTheProgramsSettings) {
  QString primary;
  // The text is copied out while the dialog is open and compared once it has closed.
  seen = [&](QDialog* d) {
    EXPECT_NE(qobject_cast<PreferencesDialog*>(d), nullptr);
    primary = d->findChild<QLineEdit*>(QStringLiteral("Txt_24"))->text();
  };
  opened([&] { dialogs->showPreferences(); });
  EXPECT_EQ(primary, db);
}

TEST_F(ProgramDialogsTest, RemoteDataOpensTheClientWindow) {
  seen = [](QDialog* d) { EXPECT_NE(qobject_cast<RemoteClientWindow*>(d), nullptr); };
  opened([&] { dialogs->showRemoteClient(); });
}

// The day travels from the entry's argument to the date field: 5 March 2004 goes in and the same
// date must be shown.
TEST_F(ProgramDialogsTest, TheDiaryOpensOnTheDayGiven) {
  QDate shown;
  seen = [&](QDialog* d) {
    EXPECT_NE(qobject_cast<DayDiaryWindow*>(d), nullptr);
    shown = d->findChild<QDateEdit*>()->date();
  };
  opened([&] { dialogs->showDayDiary(at(2004, 3, 5)); });
  EXPECT_EQ(shown, QDate(2004, 3, 5));
}

// The named controls the Tab key visits on the dialog's first page, in turn.
QStringList tabChain(QDialog& dialog) {
  QStringList names;
  // Qt's focus chain is a ring that takes in every child widget, so the walk ends when it comes
  // back to the dialog itself.
  for (QWidget* w = dialog.nextInFocusChain(); w != &dialog; w = w->nextInFocusChain()) {
    // Hidden widgets drop out, which leaves aside the pages of a tab widget that are not in front.
    // Names starting with qt_ belong to parts Qt builds inside its own controls, such as the line
    // edit of a spin box. The tab widget is a container and is left out by type.
    if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().startsWith(QLatin1String("qt_")) &&
        qobject_cast<QTabWidget*>(w) == nullptr) {
      names << w->objectName();
    }
  }
  return names;
}

// Each dialog: Tab goes through its controls in reading order, Enter presses
// its default button and Esc closes it.
TEST_F(ProgramDialogsTest, EachDialogHasATabOrderADefaultButtonAndClosesOnEscape) {
  struct Case {
    const char* name;
    std::function<void()> open;
    const char* defaultButton;
    QStringList chain;
  };
  // Splits at single spaces, so a doubled space in a list would add an empty name and fail the
  // comparison.
  const auto names = [](const char* list) { return QString::fromLatin1(list).split(u' '); };
  // The default button is not the same everywhere: cmd_1 in the trace editor, cmdOK in the about
  // box and cmd_0 in the others. The chains are compared whole, so a control that is added,
  // removed or moved in a dialog needs its list changed here.
  const Case cases[] = {
      {"preferences", [&] { dialogs->showPreferences(); }, "cmd_0",
       names("Txt_0 Txt_1 Txt_2 Txt_3 Txt_4 Txt_5 Txt_6 Txt_7 Txt_8 Txt_9 Txt_24 cmd_24 cmd_0 cmd_1")},
      {"remote", [&] { dialogs->showRemoteClient(); }, "cmd_0", names("txt_0 txt_1 cmd_0 lst DPickOn DPick cmd_1")},
      {"diary", [&] { dialogs->showDayDiary(at(2004, 3, 5)); }, "cmd_0",
       names("cmdDate4_0 DPick cmdDate4_1 Txt chk_0 chk_1 chk_2 chk_3 cmd_0 cmd_1")},
      {"trace", [&] { (void)dialogs->editTrace(1); }, "cmd_1",
       names("cbo_0 cbo_1 txtOffset cmdDate3_0 cmdDate3_1 chk cmd_2 cmd_1 cmd_0")},
      {"about", [&] { dialogs->showAbout(); }, "cmdOK", names("cmdOK cmdSysInfo")},
  };
  for (const Case& c : cases) {
    bool closedByEscape = false;
    seen = [&](QDialog* d) {
      EXPECT_EQ(tabChain(*d), c.chain) << c.name;
      QStringList defaults;
      // Collecting all default buttons rather than looking for the first makes a second default
      // fail the comparison as well as a missing one.
      for (QPushButton* b : d->findChildren<QPushButton*>()) {
        if (b->isDefault()) defaults << b->objectName();
      }
      EXPECT_EQ(defaults, QStringList{QString::fromLatin1(c.defaultButton)}) << c.name;
      // The key event is delivered before keyClick returns, so visibility can be read on the next
      // line. It has to be read here, because opened() closes the dialog itself afterwards.
      QTest::keyClick(d, Qt::Key_Escape);
      closedByEscape = !d->isVisible();
    };
    opened(c.open);
    EXPECT_TRUE(closedByEscape) << c.name;
  }
}

}  // namespace
}  // namespace nephelon::testing

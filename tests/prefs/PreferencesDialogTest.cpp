// The preferences dialog's widgets over a real settings file and a real
// weather database, driven with QTest on the offscreen platform. The rules
// themselves are the presenter's (PreferencesPresenterTest); these tests show that
// each widget reaches them and shows what they decide.

#include "prefs/PreferencesDialog.h"

#include "SmtpSink.h"
#include "app/CurlMailer.h"
#include "app/ErrorReporter.h"
#include "cli/AlarmTest.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlText.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "support/TestEnv.h"
#include "support/WidgetApplication.h"
#include "sources/SourceTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace nephelon {
namespace {

// The numbers of the Txt_ fields the tests type into or read.
constexpr int kMinRainfall = 8;
// txt() builds the widget's object name from these, 9 giving Txt_9, so a field renumbered in the
// dialog must be renumbered here too.
constexpr int kMaxRainfall = 9;
constexpr int kMaxTemperature = 3;
constexpr int kMaxWindSpeed = 7;
constexpr int kPictureFolder = 10;
constexpr int kErrorLog = 11;
constexpr int kSourceDatabase = 12;
constexpr int kCurrentDataFile = 14;
constexpr int kSourceName = 15;
constexpr int kHistoryFile = 16;
constexpr int kSourceRssFile = 17;
constexpr int kRssTemplate = 18;
constexpr int kSmtpHost = 19;
constexpr int kMailUser = 20;
constexpr int kMailPassword = 21;
constexpr int kMailFrom = 22;
constexpr int kMailTo = 23;
constexpr int kPrimaryDatabase = 24;
constexpr int kDataSourceId = 25;

// A heading row and two readings, tab-separated with CRLF ends. The second has --- for its wind
// direction and still has to count: the import test expects 2 records from this text.
const QByteArray kHistoryTxt =
    "Pressure\tIn Temp\tIn Hum\tOut Temp\tOut Hum\tDewpoint\tWindchill\tWind\tDir\tRain\tTime\tDate\r\n"
    "1013.2\t21.5\t45\t12.5\t80\t9.1\t11.8\t5.4\tNNE\t123.4\t14:30\t12.03.2004\r\n"
    "1013.0\t21.4\t45\t12.1\t81\t8.9\t11.2\t3.1\t---\t123.4\t14:35\t12.03.2004\r\n";

class PreferencesDialogTest : public ::testing::Test {
 protected:
  // A fatal failure in here makes GoogleTest skip the test body, so no test runs without its
  // database.
  void SetUp() override {
    nephelon::testing::widgetApplication();
    // Both folders lie under the test's own directory, so default paths taken from these variables
    // do not lead to the settings or data of the user who runs the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(t.path(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(t.path(QStringLiteral("data"))));
    dbPath = t.path(QStringLiteral("weather.db"));
    const Status made = createDatabase(dbPath);
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
    confPath = t.path(QStringLiteral("Nephelon.conf"));
  }

  // The dialog must go while everything its callbacks use is still alive. Members are destroyed
  // last to first, so mail, nextNewFile and newFileFilters, declared after the dialog, would
  // otherwise be gone before it.
  void TearDown() override { dialog.reset(); }

  // Opens its own connection for each statement, so nothing here stays open beside the dialog's
  // use of the same file. A failed ASSERT leaves only this function: the test is marked failed but
  // its body goes on.
  void exec(const QString& sql) const {
    auto db = Database::open(dbPath);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    auto n = db.value().execute(sql);
    ASSERT_TRUE(n.ok()) << sql.toStdString() << ": " << n.error().toStdString();
  }

  // The id serves as key, as DataID and in the file name. addSource(2) stores 2, 'Source 2', type
  // 0, '/data/s2.lst', 2, 1. The %2 stands without quotes in the statement, so sqlText() has to
  // supply them, and the name goes in last so that a %1 inside it would stay as it is.
  void addSource(qint32 id, const QString& name = QString()) const {
    exec(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, DataID,"
                        " LogMultiple) VALUES (%1, %2, 0, '/data/s%1.lst', %1, 1)")
             .arg(id)
             .arg(sqlText(name.isEmpty() ? QStringLiteral("Source %1").arg(id) : name)));
  }

  // A run whose settings file holds ini (and the database, unless told not).
  void start(const QByteArray& ini = QByteArray(), bool withDatabase = true) {
    // The [Data] section comes first, so ini has to open with a section heading of its own; a bare
    // key at its start would land in [Data].
    QByteArray text = ini;
    if (withDatabase) text = "[Data]\nDatabase=" + QFile::encodeName(dbPath) + "\n" + ini;
    // With neither ini nor database no file is written, and the run starts on a settings file that
    // does not exist yet.
    if (!text.isEmpty()) t.writeFile(QStringLiteral("Nephelon.conf"), text);
    startOn(confPath);
  }

  // Takes any path, so a test can point the run at a file that cannot be written. fileBytes() goes
  // on reading confPath whatever is passed here.
  void startOn(const QString& settingsFile) {
    // A second start in one test: the old dialog goes before the presenter it binds.
    dialog.reset();
    // Torn down in the reverse order of building: the presenter was given the mapper, and the
    // mapper the store.
    preferences.reset();
    mapper.reset();
    store = std::make_unique<SettingsStore>(settingsFile);
    // Assigned in place and not replaced, because the presenter is bound to this very object, as
    // are the reporters and alarm classes some tests build. The assignment also drops what an
    // earlier start in the same test had loaded or typed.
    settings = Settings();
    mapper = std::make_unique<SettingsMapper>(t.env, *store);
    preferences = std::make_unique<PreferencesPresenter>(t.env, settings, *mapper);
    (void)preferences->loadAtCreation();
    // mail is looked up when the dialog sends, not here, so a test may set it after start(). While
    // it is unset, sending reports failure.
    dialog = std::make_unique<PreferencesDialog>(
        t.env, *preferences, [this](const QString& s, const QString& m) { return mail ? mail(s, m) : false; });
    // Stands in for the file dialog that can name a new file, which would wait for a user. It
    // notes the filter it was asked with and hands back nextNewFile, where an empty text means
    // cancelled.
    dialog->setNewFilePicker([this](const QString& filter) {
      newFileFilters << filter;
      return nextNewFile;
    });
    // Shown without exec(), so control returns to the test. The checks on isVisible() need the
    // dialog to have been on show before a button closes it.
    dialog->show();
  }

  template <typename W>
  W* w(const QString& name) const {
    return testing::namedChild<W>(*dialog, name);
  }
  QLineEdit* txt(int i) const { return w<QLineEdit>(QStringLiteral("Txt_%1").arg(i)); }
  QCheckBox* chk(int i) const { return w<QCheckBox>(QStringLiteral("chk_%1").arg(i)); }
  QTabWidget* tabs() const { return w<QTabWidget>(QStringLiteral("tabOptions")); }

  // The user turns to the tab that holds the widget.
  void turnTo(QWidget* widget) const {
    // isAncestorOf() finds the widget however deep it is nested in a page. A widget that lies on
    // no page leaves the current tab as it is.
    for (int i = 0; i < tabs()->count(); ++i) {
      if (tabs()->widget(i)->isAncestorOf(widget)) tabs()->setCurrentIndex(i);
    }
  }
  // Looked up as QAbstractButton, the common base of push buttons, check boxes and radio buttons,
  // so one helper serves all three.
  void click(const QString& name) const {
    auto* button = w<QAbstractButton>(name);
    turnTo(button);
    // Near the left edge, where a check box's indicator is: a box as wide
    // as its tab takes no click past its text.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(std::min(8, button->width() / 2), button->height() / 2));
  }
  // Types text at the cursor; keys beyond ASCII come as the text a
  // keyboard layout would give.
  static void keys(QWidget* widget, const QString& text) {
    // Goes through the text by UTF-16 unit, so a character outside the basic plane would arrive as
    // two key events. The Cyrillic and Chinese characters used in these tests are one unit each.
    for (QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(widget, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  // Replaces the field's text by typing.
  void type(int i, const QString& text) const {
    // Works by key events and not by setText(), because QLineEdit emits textEdited only for
    // changes a user makes. An empty text just clears the field. The tab is turned first, since a
    // field on a hidden page cannot take the focus at once.
    QLineEdit* edit = txt(i);
    turnTo(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    keys(edit, text);
  }

  // The marker keeps a file that is absent from comparing equal to one that is empty.
  [[nodiscard]] QByteArray fileBytes() const {
    QFile file(confPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Points into the recorded list, so it holds only until the next message is added or the list is
  // cleared.
  [[nodiscard]] const testing::ShownMessage* lastMessage() const {
    return t.ui.messages.empty() ? nullptr : &t.ui.messages.back();
  }
  // Gives an empty text when no message has been shown, so a comparison fails with a readable
  // difference where a null pointer would crash.
  [[nodiscard]] QString lastText() const { return lastMessage() ? lastMessage()->text : QString(); }

  // Declared first and so destroyed last: the mapper, the presenter and the dialog are all handed
  // t.env. The members below follow in the order they depend on each other, for the same reason.
  testing::TestEnv t;
  QString dbPath;
  QString confPath;
  std::unique_ptr<SettingsStore> store;
  Settings settings;
  std::unique_ptr<SettingsMapper> mapper;
  std::unique_ptr<PreferencesPresenter> preferences;
  std::unique_ptr<PreferencesDialog> dialog;
  PreferencesPresenter::MailFunction mail;
  // Answers only the picker for files that may be new. Buttons that choose an existing file take
  // t.ui.nextFile, as the table of file buttons further down shows.
  QString nextNewFile;
  QStringList newFileFilters;
};

// --- OK and Cancel -------------------------------------------------------

TEST_F(PreferencesDialogTest, OkRefusesLimitsTheWrongWayRoundAndStaysOpen) {
  // Each pair is a Txt_ number and the text typed there. Fields 0 to 7 hold four pairs of limits,
  // the even number the minimum and the odd one the maximum: barometer, temperature, humidity,
  // wind speed.
  struct Case {
    std::vector<std::pair<int, const char*>> typed;
    const char* message;
  };
  // 1030 against 990 also proves a comparison by number, since as text "1030" sorts before "990"
  // and would pass. 20 against 20 shows that equal limits are refused. The messages are compared
  // whole, so the pairs a case leaves alone must be valid as loaded.
  const Case cases[] = {
      {{{0, "1030"}, {1, "990"}}, "Barometer Minimum is greater than or equal to Maximum\r\n"},
      {{{0, "1030"}, {1, "990"}, {2, "20"}, {3, "20"}},
       "Barometer Minimum is greater than or equal to Maximum\r\n"
       "Temperature Minimum is greater than or equal to Maximum\r\n"},
      // Limits that are no numbers read as 0 and 0.
      {{{6, "calm"}, {7, "gale"}}, "Wind Speed Minimum is greater than or equal to Maximum\r\n"},
      {{{4, "50 %"}, {5, "5e1"}}, "Humidity Minimum is greater than or equal to Maximum\r\n"},
  };
  for (const Case& c : cases) {
    // The cases share one fixture. Without this a case that showed no message would be judged by
    // the message of the case before.
    t.ui.messages.clear();
    start();
    // Taken after start(), which has just written the file anew. A refused OK must leave these
    // bytes alone.
    const QByteArray before = fileBytes();
    for (const auto& [field, text] : c.typed) type(field, QString::fromUtf8(text));
    // cmd_0 is the OK button; cmd_1, used further down, is Cancel.
    click(QStringLiteral("cmd_0"));
    // Fatal, because the checks below follow the pointer.
    ASSERT_NE(lastMessage(), nullptr) << c.message;
    EXPECT_EQ(lastMessage()->text, QString::fromUtf8(c.message));
    EXPECT_EQ(lastMessage()->title, QStringLiteral("Invalid settings"));
    EXPECT_EQ(lastMessage()->icon, MessageIcon::Exclamation);
    EXPECT_TRUE(dialog->isVisible()) << c.message;
    EXPECT_EQ(fileBytes(), before) << c.message;
  }
}

TEST_F(PreferencesDialogTest, OkSavesWhatWasTypedAndCloses) {
  start();
  // A minimum of 50 over a maximum of 10 would be refused for any of the validated pairs, so the
  // save below shows that this pair is left out of the check.
  type(kMinRainfall, QStringLiteral("50"));  // rainfall is never validated
  type(kMaxRainfall, QStringLiteral("10"));
  // The literal ends in two backslashes once C++ has read its escapes. One is left after OK, both
  // in the field and in the file.
  type(kPictureFolder, QStringLiteral("/srv/www/images\\\\"));
  // Text that means something to SQL, the settings file or a shell is
  // stored as it stands.
  const QString odd = QStringLiteral("\"Wetter\" <a&b#c@h\u00f6he.test>; ветер 風");
  type(kMailFrom, odd);
  // Ten thousand characters come pasted, as a user would bring them.
  const QString tenThousand(10000, QLatin1Char('x'));
  // Empties the field and leaves the focus in it, so the paste replaces what was there and does
  // not add to it.
  type(kMailTo, QString());
  QGuiApplication::clipboard()->setText(tenThousand);
  QTest::keyClick(txt(kMailTo), Qt::Key_V, Qt::ControlModifier);
  // Holds before OK is pressed: an edit reaches settings as it is made, and OK only writes it to
  // the file.
  EXPECT_EQ(settings.mail().to, tenThousand);

  click(QStringLiteral("cmd_0"));
  EXPECT_TRUE(t.ui.messages.empty()) << lastText().toStdString();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // One of the two trailing separators goes, in the field as well.
  EXPECT_EQ(txt(kPictureFolder)->text(), QStringLiteral("/srv/www/images\\"));

  // A second store reads the file afresh, so these checks see what was written and not what the
  // dialog's own store may remember.
  SettingsStore again(confPath);
  EXPECT_EQ(again.read(QStringLiteral("Trace"), QStringLiteral("Min4"), {}), QStringLiteral("50"));
  EXPECT_EQ(again.read(QStringLiteral("Data"), QStringLiteral("Graphic"), {}), QStringLiteral("/srv/www/images\\"));
  EXPECT_EQ(again.read(QStringLiteral("Misc"), QStringLiteral("ErrorFrom"), {}), odd);
  EXPECT_EQ(again.read(QStringLiteral("Misc"), QStringLiteral("ErrorTo"), {}), tenThousand);
  // No test step sets this key; saving with OK is what marks the first run as over.
  EXPECT_EQ(again.read(QStringLiteral("Misc"), QStringLiteral("FirstRun"), {}), QStringLiteral("False"));
}

TEST_F(PreferencesDialogTest, CancelAndEscapeWriteNothingButTheEditsStayInForce) {
  // Max1 is the upper temperature limit, the value that Txt_3 edits below.
  start("[Trace]\nMax1=45\n");
  const QByteArray before = fileBytes();

  type(kMaxTemperature, QStringLiteral("50"));
  click(QStringLiteral("cmd_1"));
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(fileBytes(), before);
  // Cancel undoes nothing in memory. The running program goes on with 50 while the file still says
  // 45.
  EXPECT_EQ(settings.trace().temperature.max, QStringLiteral("50"));

  // Shown again, it shows what it holds; Esc closes it the same way.
  dialog->show();
  EXPECT_EQ(txt(kMaxTemperature)->text(), QStringLiteral("50"));
  w<QComboBox>(QStringLiteral("cboMins"))->setFocus();
  turnTo(w<QComboBox>(QStringLiteral("cboMins")));
  // One step down the list must bring the interval to 20 minutes, and at once, without OK.
  QTest::keyClick(w<QComboBox>(QStringLiteral("cboMins")), Qt::Key_Down);
  EXPECT_EQ(settings.data().intervalMinutes(), 20);
  // Sent to the dialog itself and not to the combo box that has the focus, so that no child can
  // use up the key first.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(fileBytes(), before);
  EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(PreferencesDialogTest, ASettingsFileThatCannotBeWrittenKeepsTheDialogOpen) {
  // Its folder would have to be made inside a plain file.
  const QString blocker = t.writeFile(QStringLiteral("blocker"), "x");
  // The parent of the settings path is a plain file, so creating the folder fails whoever runs the
  // test. Taking away write permission would not stop a run as root.
  startOn(blocker + QStringLiteral("/Nephelon.conf"));
  t.errors.reports.clear();  // what the load said of the missing file is another test's
  type(kMaxWindSpeed, QStringLiteral("60"));
  click(QStringLiteral("cmd_0"));
  // Exactly one report: the failed save is told once, and it names the path that could not be
  // used.
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Save INI Settings Error: \r\n")))
      << t.errors.reports[0].toStdString();
  EXPECT_TRUE(t.errors.reports[0].contains(blocker));
  EXPECT_TRUE(dialog->isVisible());
  // The typed value survives the failed save, so the user loses nothing while the dialog stays
  // open.
  EXPECT_EQ(settings.trace().windSpeed.max, QStringLiteral("60"));
}

// --- MQTT ----------------------------------------------------------------

// The MQTT tab edits [Mqtt]; Test hands the settings as they stand to the
// tester off the dialog's thread and shows its answer, the dialog answering
// meanwhile. OK refuses MQTT on without a broker.
TEST_F(PreferencesDialogTest, TheMqttTabEditsItsSettingsAndTestSaysWhatHappened) {
  start();
  // Empty until the tester has run, which tells a tester that was not called from one that was
  // given default settings.
  std::optional<MqttSettings> tested;
  Qt::HANDLE testThread = nullptr;
  // Runs on another thread and writes to the test's own variables by reference. The test reads
  // them only after the answer has appeared in the label, when the tester has returned.
  dialog->setMqttTester([&](const MqttSettings& mqtt) -> Result<QString> {
    tested = mqtt;
    testThread = QThread::currentThreadId();
    // Holds the answer back for 200 ms, so that the checks right after the click find the
    // connecting text and the disabled button.
    QThread::msleep(200);
    return QStringLiteral("the MQTT broker at %1:%2 took a test message").arg(mqtt.host).arg(mqtt.port);
  });
  click(QStringLiteral("chkMqttEnabled"));
  EXPECT_TRUE(settings.mqtt().enabled);
  // The next message must be the one OK gives, so anything shown earlier is dropped.
  t.ui.messages.clear();
  // MQTT is ticked and its host still empty, the one combination this OK is meant to refuse.
  click(QStringLiteral("cmd_0"));
  EXPECT_TRUE(lastText().contains(QStringLiteral("MQTT needs a broker"))) << lastText().toStdString();
  EXPECT_TRUE(dialog->isVisible());

  auto* host = w<QLineEdit>(QStringLiteral("txtMqttHost"));
  turnTo(host);
  host->setFocus();
  keys(host, QStringLiteral("broker.lan"));
  // Set directly and not typed: unlike QLineEdit's textEdited, a spin box's valueChanged is
  // emitted for changes made by code too.
  w<QSpinBox>(QStringLiteral("spnMqttPort"))->setValue(8883);
  click(QStringLiteral("chkMqttDiscovery"));
  EXPECT_EQ(settings.mqtt().host, QStringLiteral("broker.lan"));
  EXPECT_EQ(settings.mqtt().port, 8883);
  // One click makes it false, so discovery is on by default.
  EXPECT_FALSE(settings.mqtt().discovery);

  click(QStringLiteral("cmdMqttTest"));
  auto* said = w<QLabel>(QStringLiteral("lblMqttTest"));
  EXPECT_TRUE(said->text().startsWith(QStringLiteral("Connecting to broker.lan:8883"))) << said->text().toStdString();
  // Disabled while a test is under way, so a second one cannot be started over the first.
  EXPECT_FALSE(w<QPushButton>(QStringLiteral("cmdMqttTest"))->isEnabled());
  // This wait keeps the event loop running, which the answer needs in order to get from the other
  // thread into the label. The 10000 ms are only an upper limit.
  QTRY_COMPARE_WITH_TIMEOUT(said->text(), QStringLiteral("the MQTT broker at broker.lan:8883 took a test message"),
                            10000);
  ASSERT_TRUE(tested.has_value());
  // Nothing has been saved since the host and port were entered, so the tester got the edits and
  // not the values in the file.
  EXPECT_TRUE(*tested == settings.mqtt());
  EXPECT_NE(testThread, QThread::currentThreadId());
  EXPECT_TRUE(w<QPushButton>(QStringLiteral("cmdMqttTest"))->isEnabled());
}

// --- Tick rules ----------------------------------------------------------

TEST_F(PreferencesDialogTest, TickRulesRunOnTheBoxesAndSendTheUserToTheMissingField) {
  start();
  // The picture box depends on AutoGraph, chk_1, which is off in a fresh settings file.
  EXPECT_FALSE(chk(3)->isEnabled());

  // A refused tick does four things, checked in turn: it shows a message, clears the box again,
  // turns to the tab of the missing field and puts the focus there.
  click(QStringLiteral("chk_0"));
  EXPECT_EQ(lastText(), QStringLiteral("Set the currdat.lst file first"));
  EXPECT_EQ(lastMessage()->icon, MessageIcon::Exclamation);
  EXPECT_FALSE(chk(0)->isChecked());
  EXPECT_EQ(tabs()->currentWidget()->objectName(), QStringLiteral("tabSources"));
  // focusWidget() gives the child that last took the focus inside the dialog, whether or not the
  // window itself is active, so the check does not hang on the platform's window handling.
  EXPECT_EQ(dialog->focusWidget(), txt(kCurrentDataFile));

  click(QStringLiteral("chk_1"));
  EXPECT_EQ(lastText(), QStringLiteral("Set the History file first"));
  EXPECT_FALSE(chk(1)->isChecked());
  EXPECT_EQ(dialog->focusWidget(), txt(kHistoryFile));

  type(kCurrentDataFile, QStringLiteral("/data/currdat.lst"));
  type(kHistoryFile, QStringLiteral("/data/History.txt"));
  // The same click that was refused above now holds, because the history file has been named.
  click(QStringLiteral("chk_1"));
  EXPECT_TRUE(chk(1)->isChecked());
  EXPECT_TRUE(chk(3)->isEnabled());  // AutoGraph alone is enough here

  // Cleared so that the text checked next can only come from the click on chk_3.
  t.ui.messages.clear();
  click(QStringLiteral("chk_3"));
  EXPECT_EQ(lastText(), QStringLiteral("Set the Graph Picture folder first"));
  EXPECT_FALSE(chk(3)->isChecked());
  EXPECT_EQ(dialog->focusWidget(), txt(kPictureFolder));

  type(kPictureFolder, QStringLiteral("/srv/www/images"));
  click(QStringLiteral("chk_3"));
  EXPECT_TRUE(chk(3)->isChecked());
  EXPECT_TRUE(settings.data().autoPicture);

  // Clearing AutoGraph clears and greys the picture box.
  click(QStringLiteral("chk_1"));
  // The setting has to follow the box: a greyed box with autoPicture still true would leave
  // pictures switched on where the user cannot reach them.
  EXPECT_FALSE(chk(3)->isChecked());
  EXPECT_FALSE(chk(3)->isEnabled());
  EXPECT_FALSE(settings.data().autoPicture);
}

// --- Sources editor ------------------------------------------------------

TEST_F(PreferencesDialogTest, PreviousAndNextWalkTheSourcesAndStopAtTheEnds) {
  // Numbering starts at 0, which is a real source and not a mark for none.
  for (int id : {0, 1, 2}) addSource(id);
  start();
  auto* caption = w<QLabel>(QStringLiteral("lblSource"));
  auto* previous = w<QPushButton>(QStringLiteral("cmdSource_0"));
  EXPECT_EQ(caption->text(), QStringLiteral("Source No.0"));
  EXPECT_EQ(txt(kSourceName)->text(), QStringLiteral("Source 0"));
  EXPECT_FALSE(previous->isEnabled());

  click(QStringLiteral("cmdSource_1"));
  click(QStringLiteral("cmdSource_1"));
  // Two steps from source 0 lead to source 2, and the other fields change along with the caption.
  EXPECT_EQ(caption->text(), QStringLiteral("Source No.2"));
  EXPECT_EQ(txt(kCurrentDataFile)->text(), QStringLiteral("/data/s2.lst"));
  EXPECT_TRUE(previous->isEnabled());
  click(QStringLiteral("cmdSource_1"));  // there is no source 3
  EXPECT_EQ(caption->text(), QStringLiteral("Source No.2"));

  click(QStringLiteral("cmdSource_0"));
  click(QStringLiteral("cmdSource_0"));
  EXPECT_EQ(caption->text(), QStringLiteral("Source No.0"));
  EXPECT_FALSE(previous->isEnabled());
  // Running into either end is a normal stop and must not be reported as a database error.
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(PreferencesDialogTest, NewProposesTheFirstFreeNumberAndSaveStoresOddTextAsTyped) {
  // The gap at 5 is the point: the first free number is 5, while the key after the largest is 7.
  for (int id : {0, 1, 2, 3, 4, 6}) addSource(id);
  start();
  // Moves to source 3 first, so a proposal made by adding 1 to the shown number would give 4 and
  // fail.
  for (int i = 0; i < 3; ++i) click(QStringLiteral("cmdSource_1"));
  ASSERT_EQ(w<QLabel>(QStringLiteral("lblSource"))->text(), QStringLiteral("Source No.3"));

  click(QStringLiteral("cmdSource_2"));
  EXPECT_EQ(lastText(), QStringLiteral("Enter the Source details and press Save"));
  EXPECT_EQ(lastMessage()->title, QStringLiteral("New Source"));
  EXPECT_EQ(w<QLabel>(QStringLiteral("lblSource"))->text(), QStringLiteral("Source No.5"));
  EXPECT_EQ(txt(kDataSourceId)->text(), QStringLiteral("5"));
  EXPECT_TRUE(txt(kSourceName)->text().isEmpty());
  // Save stays off until something is typed into the new source, and comes on with the name below.
  EXPECT_FALSE(w<QPushButton>(QStringLiteral("cmdSource_3"))->isEnabled());

  // Quotes of both kinds, a semicolon and a # would break a statement put together carelessly; the
  // 2000 letters after them show that a long name is not cut.
  const QString name = QStringLiteral("O'Brien's \"#1\" & Co; ветер 風 ") + QString(2000, QLatin1Char('n'));
  txt(kSourceName)->setFocus();
  turnTo(txt(kSourceName));
  keys(txt(kSourceName), name);
  EXPECT_TRUE(w<QPushButton>(QStringLiteral("cmdSource_3"))->isEnabled());
  type(kCurrentDataFile, QStringLiteral("/data/new's #1.lst"));
  // opt_1 makes the source an RSS one, which the stored type below confirms.
  click(QStringLiteral("opt_1"));
  click(QStringLiteral("cmdSource_3"));
  // GoogleTest evaluates what is streamed only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();

  // A new row takes the key after the largest; the editor follows it, so a
  // second Save updates that row.
  EXPECT_EQ(w<QLabel>(QStringLiteral("lblSource"))->text(), QStringLiteral("Source No.7"));
  // Read from the database and not from the editor, so it shows what was really stored.
  const std::optional<Source> storedRow = loadSource(t.env, dbPath, 7);
  ASSERT_TRUE(storedRow.has_value());
  const Source stored = storedRow.value_or(Source());
  EXPECT_EQ(stored.sourceName, name);
  EXPECT_EQ(stored.sourceFileName, QStringLiteral("/data/new's #1.lst"));
  EXPECT_EQ(stored.sourceType, Source::kRss);
  // The proposed 5 stays as the DataID even though the row's own key became 7. The two numbers are
  // independent.
  EXPECT_EQ(stored.dataID, 5);
}

TEST_F(PreferencesDialogTest, SaveWithoutANameIsRefusedAndTheNameFieldTakesTheFocus) {
  addSource(0);
  start();
  type(kSourceName, QString());
  // A second change beside the empty name. The stored file name below must still be /data/s0.lst,
  // so a refused Save writes none of the fields, not just the name.
  type(kCurrentDataFile, QStringLiteral("/data/other.lst"));
  click(QStringLiteral("cmdSource_3"));
  EXPECT_EQ(lastText(), QStringLiteral("Fill in all fields first"));
  EXPECT_EQ(lastMessage()->title, QStringLiteral("Saving new source"));
  EXPECT_EQ(dialog->focusWidget(), txt(kSourceName));
  const std::optional<Source> storedRow = loadSource(t.env, dbPath, 0);
  ASSERT_TRUE(storedRow.has_value());
  const Source stored = storedRow.value_or(Source());
  EXPECT_EQ(stored.sourceFileName, QStringLiteral("/data/s0.lst"));
}

TEST_F(PreferencesDialogTest, APrimaryDatabaseThatIsAFolderGivesAnErrorNamingIt) {
  addSource(0);
  start();
  const QString folder = t.path(QStringLiteral("folder.db"));
  // A folder that bears the name of a database file: the path exists but cannot be opened as one.
  ASSERT_TRUE(QDir().mkpath(folder));
  type(kPrimaryDatabase, folder);
  click(QStringLiteral("cmdSource_1"));
  click(QStringLiteral("cmdSource_2"));
  ASSERT_FALSE(t.errors.reports.empty());
  // How many reports come is left open, since Next and New both go to the database. What counts is
  // that each has the same heading and names the path.
  for (const QString& report : t.errors.reports) {
    EXPECT_TRUE(report.startsWith(QStringLiteral("Database Read Error: \r\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(folder)) << report.toStdString();
  }
  // Neither button moved the editor: a failed read leaves the source that was shown.
  EXPECT_EQ(w<QLabel>(QStringLiteral("lblSource"))->text(), QStringLiteral("Source No.0"));
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(PreferencesDialogTest, ImportDataRunsTheImporterOfTheShownSourcesType) {
  for (int id : {0, 1}) addSource(id);
  start();
  click(QStringLiteral("cmdSource_1"));
  // writeFile() hands back the full path of the file it made, which is typed straight into the
  // history field of source 1.
  type(kHistoryFile, t.writeFile(QStringLiteral("History.txt"), kHistoryTxt));
  click(QStringLiteral("cmd_10"));
  EXPECT_EQ(lastText(), QStringLiteral("2 records imported"));
  // Counting only SourceID 1 shows that the rows were filed under the shown source and not under
  // source 0, where the editor started.
  auto rows =
      Database::open(dbPath).value().query(QStringLiteral("SELECT Count(*) AS n FROM History WHERE SourceID = 1"));
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows.value().integer("n").value(), 2);

  // An RSS source reads a saved METAR page, which this file is not.
  click(QStringLiteral("opt_1"));
  click(QStringLiteral("cmd_10"));
  // A file without usable data counts as 0 records and not as an error, so no report is expected
  // either.
  EXPECT_EQ(lastText(), QStringLiteral("0 records imported"));
  EXPECT_TRUE(t.errors.reports.empty());
}

// --- Exports list --------------------------------------------------------

TEST_F(PreferencesDialogTest, AnExportTickIsWrittenAtOnceAndCancelKeepsIt) {
  // Stored ticked, the next one unticked. The test turns both round, so each direction is covered.
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DateRange, Export) VALUES ('Garden today', 1, 1)"));
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DateRange, Export) VALUES ('Week''s pressure', 7, 0)"));
  start();
  auto* list = w<QListWidget>(QStringLiteral("lstExport"));
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Week's pressure"));
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);

  // The list has to be on the visible tab and have the focus, since Space toggles the tick of the
  // current row.
  turnTo(list);
  list->setFocus();
  list->setCurrentRow(1);
  QTest::keyClick(list, Qt::Key_Space);
  list->setCurrentRow(0);
  QTest::keyClick(list, Qt::Key_Space);
  // Cancel keeps settings out of the file, but the ticks live in the database and were written as
  // each was made.
  click(QStringLiteral("cmd_1"));

  // FavID follows the order of insertion, so the first value is Garden today, now false, and the
  // second Week's pressure, now true.
  auto rs = Database::open(dbPath).value().query(QStringLiteral("SELECT Export FROM Favorites ORDER BY FavID"));
  ASSERT_TRUE(rs.ok());
  std::vector<bool> stored;
  while (!rs.value().atEnd()) {
    stored.push_back(rs.value().yesNo(0).value());
    // Fatal, because a cursor that fails to advance would not reach the end and the loop would not
    // stop.
    ASSERT_TRUE(rs.value().moveNext().ok());
  }
  EXPECT_EQ(stored, (std::vector<bool>{false, true}));
  EXPECT_TRUE(t.errors.reports.empty());
}

// --- File and colour buttons ----------------------------------------------

TEST_F(PreferencesDialogTest, FileButtonsFillTheirFieldsWithTheExtensionAdded) {
  // One press of one button: the path the user picks, the field it must fill, and whether Save in
  // the sources editor must come on.
  struct Case {
    const char* button;
    const char* chosen;
    int field;
    const char* shown;
    // True for the buttons that fill a stored field of the shown source. The source database, like
    // the error log, picture folder and template, leaves Save alone.
    bool enablesSave;
    bool newFile;  // a file the program writes: the dialog that may name one
    // Where the presenter keeps it.
    std::function<QString()> stored;
  };
  // Named because two cases each use them; the other cases carry their own.
  const auto errorLog = [this] { return settings.misc().errorLog; };
  const auto sourceDatabase = [this] { return preferences->sourceFields().database; };
  // An extension counts as present in either case, so report.TXT and garden.DB stay as they are.
  // Another extension is kept and the right one added, report.log becoming report.log.txt. The
  // picture button keeps only the folder of the chosen file.
  const Case cases[] = {
      {"cmd_9", "/logs/report.TXT", kErrorLog, "/logs/report.TXT", false, true, errorLog},
      {"cmd_9", "/logs/report.log", kErrorLog, "/logs/report.log.txt", false, true, errorLog},
      {"cmd_4", "/srv/www/images/wgraph0.gif", kPictureFolder, "/srv/www/images", false, true,
       [this] { return settings.data().graphic; }},
      {"cmd_11", "/srv/www/garden.xml", kSourceRssFile, "/srv/www/garden.xml", true, true,
       [this] { return preferences->sourceFields().rssFile; }},
      {"cmd_2", "/var/lib/station/currdat.lst", kCurrentDataFile, "/var/lib/station/currdat.lst", true, false,
       [this] { return preferences->sourceFields().currentDataFile; }},
      {"cmd_3", "/home/me/History", kHistoryFile, "/home/me/History.txt", true, false,
       [this] { return preferences->sourceFields().historyFile; }},
      {"cmd_12", "/home/me/garden", kSourceDatabase, "/home/me/garden.db", false, false, sourceDatabase},
      {"cmd_12", "/home/me/garden.DB", kSourceDatabase, "/home/me/garden.DB", false, false, sourceDatabase},
      {"cmd_13", "/home/me/template.xml", kRssTemplate, "/home/me/template.xml", false, false,
       [this] { return settings.misc().rssTemplate; }},
  };
  addSource(0);
  start();
  for (const Case& c : cases) {
    // Switched off before each case, so that an enabled Save is the work of this button and not
    // left over from the one before.
    preferences->setSourceSaveEnabled(false);
    (c.newFile ? nextNewFile : t.ui.nextFile) = QString::fromUtf8(c.chosen);
    click(QString::fromLatin1(c.button));
    EXPECT_EQ(txt(c.field)->text(), QString::fromUtf8(c.shown)) << c.button << " " << c.chosen;
    // The field and the value behind it are checked apart, since a text set by code does not count
    // as an edit and could fail to reach the presenter.
    EXPECT_EQ(c.stored(), QString::fromUtf8(c.shown)) << c.button;
    EXPECT_EQ(w<QPushButton>(QStringLiteral("cmdSource_3"))->isEnabled(), c.enablesSave) << c.button;
    // Cancelled, the dialog gives the empty text and the field keeps its own.
    (c.newFile ? nextNewFile : t.ui.nextFile) = QString();
    click(QString::fromLatin1(c.button));
    EXPECT_EQ(txt(c.field)->text(), QString::fromUtf8(c.shown)) << c.button;
  }
  EXPECT_TRUE(newFileFilters.contains(QStringLiteral("Error Log File (eg. *.txt)|*.txt")));
}

TEST_F(PreferencesDialogTest, ANewPrimaryDatabaseIsMadeAfterYes) {
  // No database and no settings file, so the primary database field starts empty.
  start(QByteArray(), false);
  // Given without an extension; the question and the file then use station.db.
  nextNewFile = t.path(QStringLiteral("station"));
  t.ui.nextAnswer = MessageAnswer::No;
  click(QStringLiteral("cmd_24"));
  EXPECT_EQ(newFileFilters.value(0), QStringLiteral("Weather Database (eg. *.db)|*.db"));
  ASSERT_NE(lastMessage(), nullptr);
  EXPECT_EQ(lastMessage()->buttons, MessageButtons::YesNo);
  EXPECT_TRUE(lastText().contains(t.path(QStringLiteral("station.db"))));
  // After No nothing may have happened: no file on disk and no path in the field.
  EXPECT_FALSE(QFile::exists(t.path(QStringLiteral("station.db"))));
  EXPECT_TRUE(txt(kPrimaryDatabase)->text().isEmpty());

  t.ui.nextAnswer = MessageAnswer::Yes;
  click(QStringLiteral("cmd_24"));
  EXPECT_EQ(txt(kPrimaryDatabase)->text(), t.path(QStringLiteral("station.db")));
  EXPECT_EQ(settings.data().database, t.path(QStringLiteral("station.db")));
  // A real weather database: the sources editor can work on it at once.
  click(QStringLiteral("cmdSource_2"));
  type(kSourceName, QStringLiteral("Garden"));
  type(kCurrentDataFile, QStringLiteral("/var/lib/station/currdat.lst"));
  click(QStringLiteral("cmdSource_3"));
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
  // In an empty table the first source gets key 0, in line with the numbering from 0 elsewhere.
  const std::optional<Source> storedRow = loadSource(t.env, t.path(QStringLiteral("station.db")), 0);
  EXPECT_TRUE(storedRow.has_value());
  const Source stored = storedRow.value_or(Source());
  EXPECT_EQ(stored.sourceName, QStringLiteral("Garden"));

  // An existing database is taken without a question.
  const std::size_t asked = t.ui.messages.size();
  nextNewFile = dbPath;
  click(QStringLiteral("cmd_24"));
  EXPECT_EQ(t.ui.messages.size(), asked);
  EXPECT_EQ(txt(kPrimaryDatabase)->text(), dbPath);
}

TEST_F(PreferencesDialogTest, AFolderChosenAsThePrimaryDatabaseIsRefused) {
  start();
  // A folder in place of a file must be neither taken over nor created anew. One error names it,
  // and the field keeps the database it had.
  ASSERT_TRUE(QDir().mkpath(t.path(QStringLiteral("archive.db"))));
  nextNewFile = t.path(QStringLiteral("archive.db"));
  click(QStringLiteral("cmd_24"));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].contains(t.path(QStringLiteral("archive.db"))));
  EXPECT_EQ(txt(kPrimaryDatabase)->text(), dbPath);
}

TEST_F(PreferencesDialogTest, ColourButtonsPaintTheSamples) {
  start();
  // Colours are single numbers with red in the lowest byte: red + 256 * green + 65536 * blue. So
  // 255 is pure red, 65280 = 255 * 256 pure green, and 16711680 = 255 * 65536 pure blue.
  t.ui.nextColour = 255;  // red
  click(QStringLiteral("cmd_5"));
  t.ui.nextColour = 65280;  // green
  click(QStringLiteral("cmd_6"));
  t.ui.nextColour = 16711680;  // blue
  click(QStringLiteral("cmd_8"));
  t.ui.nextColour.reset();  // cancelled
  click(QStringLiteral("cmd_7"));

  const QPalette demo = w<QLabel>(QStringLiteral("lblDemo"))->palette();
  EXPECT_EQ(demo.color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(demo.color(QPalette::Window), QColor(0, 255, 0));
  const QPalette exported = w<QLabel>(QStringLiteral("lblExport"))->palette();
  // cmd_7 was cancelled, so the picture's text keeps the yellow it had from the start, which as a
  // number would be 255 + 65280 = 65535.
  EXPECT_EQ(exported.color(QPalette::WindowText), QColor(255, 255, 0));
  EXPECT_EQ(exported.color(QPalette::Window), QColor(0, 0, 255));
  // As with the typed fields, Cancel does not take the chosen colours back; the three values below
  // still hold them.
  click(QStringLiteral("cmd_1"));
  EXPECT_EQ(dialog->screenTextColour(), 255);
  EXPECT_EQ(dialog->screenBackColour(), 65280);
  EXPECT_EQ(settings.colour().pictureBack, 16711680);
}

// --- Test mail -----------------------------------------------------------

class TestMailTest : public PreferencesDialogTest {
 protected:
  // The user name is fixed, so every sink in these tests has to be set up for station. Only the
  // password varies. Host and port go into the one host field together.
  void typeMailSettings(const testing::SmtpSink& sink, const QString& password) {
    type(kSmtpHost, sink.hostAndPort());
    type(kMailUser, QStringLiteral("station"));
    type(kMailPassword, password);
    type(kMailFrom, QStringLiteral("station@home.test"));
    type(kMailTo, QStringLiteral("me@home.test"));
  }
  // A member and not a local, so that it outlives the ErrorReporter and AlarmMail objects the
  // tests build on it.
  CurlMailer mailer;
};

TEST_F(TestMailTest, GoesOutWithTheUnsavedSettingsAndSaysSo) {
  testing::SmtpSink sink(QStringLiteral("station"), QStringLiteral("pa$$ word"));
  // Port 0 means the sink did not start. Stopping here gives its own error and not a puzzling mail
  // failure later.
  ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
  start();
  // Bound to the same settings the dialog edits, which is how unsaved values reach the mail.
  ErrorReporter reporter(t.env, settings, mailer);
  // Refers to the local reporter, so mail may be called only while this test body runs.
  mail = [&](const QString& s, const QString& m) { return reporter.sendMail(s, m); };
  typeMailSettings(sink, QStringLiteral("pa$$ word"));
  EXPECT_EQ(txt(kMailPassword)->echoMode(), QLineEdit::Password);
  // The password has 9 characters, the space included, and shows as 9 asterisks.
  EXPECT_EQ(txt(kMailPassword)->displayText(), QString(9, QLatin1Char('*')));

  click(QStringLiteral("cmd_14"));
  const auto got = sink.messages();
  ASSERT_EQ(got.size(), 1u);
  // The time can be compared exactly because the test environment's clock gives a fixed one.
  EXPECT_EQ(got[0]["subject"].toString(), QStringLiteral("Nephelon Test Message 2026-12-18 12:00:00"));
  EXPECT_EQ(got[0]["body"].toString().trimmed(), QStringLiteral("test from Nephelon"));
  EXPECT_EQ(lastText(), QStringLiteral("No errors were encounted"));
  EXPECT_EQ(lastMessage()->icon, MessageIcon::Information);
  // Still the very text start() wrote: sending a test mail does not save the settings it used.
  EXPECT_EQ(fileBytes(), QByteArray("[Data]\nDatabase=") + QFile::encodeName(dbPath) + "\n");
}

TEST_F(TestMailTest, AFailingServerShowsTheMailErrorWithoutThePassword) {
  // The sink wants another password than the one typed below, so the login is what fails.
  testing::SmtpSink sink(QStringLiteral("station"), QStringLiteral("right"));
  ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
  start();
  ErrorReporter reporter(t.env, settings, mailer);
  mail = [&](const QString& s, const QString& m) { return reporter.sendMail(s, m); };
  const QString wrong = QStringLiteral("wrong-pw-123");
  typeMailSettings(sink, wrong);

  click(QStringLiteral("cmd_14"));
  EXPECT_TRUE(sink.messages().empty());
  // One box in all: the mail error is not followed by a second message about the test.
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Mail Error"));
  EXPECT_FALSE(t.ui.messages[0].text.contains(wrong)) << t.ui.messages[0].text.toStdString();
}

// --- Alarms --------------------------------------------------------------

class AlarmsTabTest : public TestMailTest {
 protected:
  QStringList listed() const {
    QStringList texts;
    auto* list = w<QListWidget>(QStringLiteral("lstAlarms"));
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }
  // Clicks button, which opens the rule's dialog, where each step in turn
  // is done once the dialog shows (and events have run).
  void inRuleDialog(const QString& button, std::vector<std::function<void(QDialog&)>> steps) {
    // Tells whether the timer's work was done. An ASSERT inside the lambda leaves only the lambda,
    // so the check after the click is what catches a dialog that did not open.
    bool opened = false;
    // Queued before the click, because the click does not return while the modal dialog is open.
    // The dialog's own event loop then runs this, and the steps act on it from inside.
    QTimer::singleShot(0, [&] {
      auto* rule = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(rule, nullptr);
      opened = true;
      for (const auto& step : steps) step(*rule);
      // A dialog that a step left open, such as one with a refused rule, has to be closed here, or
      // the click below would wait for ever.
      if (rule->isVisible()) rule->reject();
    });
    click(button);
    EXPECT_TRUE(opened) << button.toStdString();
  }
  static void typeRule(QDialog& rule, const QString& text) {
    auto* edit = testing::namedChild<QLineEdit>(rule, QStringLiteral("txtRule"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    keys(edit, text);
  }
  // Has the signature of a step, so it can be put into the list for inRuleDialog() by name.
  static void pressOk(QDialog& rule) {
    QTest::mouseClick(testing::namedChild<QPushButton>(rule, QStringLiteral("cmdRuleOk")), Qt::LeftButton);
  }
  // Sets the current row, which Edit and Remove work on. Both are disabled until a row is chosen.
  void choose(int row) const {
    auto* list = w<QListWidget>(QStringLiteral("lstAlarms"));
    turnTo(list);
    list->setCurrentRow(row);
  }
};

// The rules are listed as AlarmN; Add… refuses a rule that does not parse in
// its own dialog, with the parser's reason, and takes the number after the
// highest; Remove leaves the other numbers; Edit… keeps the number. The
// boxes and texts edit the other keys, the log showing its default while
// empty, and OK saves them.
TEST_F(AlarmsTabTest, TheRulesAndKeysAreEditedAndSaved) {
  const QString errorLog = t.path(QStringLiteral("logs/ErrorLog.txt"));
  // Number 2 is missing on purpose: the rule added below must become Alarm4 and not fill the gap.
  start("[Misc]\nErrorLog=" + errorLog.toUtf8() +
        "\n[Alarms]\nAlarm1=Windspeed above 30\nAlarm3=Barometer below 990\n");
  EXPECT_EQ(listed(),
            QStringList({QStringLiteral("Alarm1: Windspeed above 30"), QStringLiteral("Alarm3: Barometer below 990")}));
  EXPECT_FALSE(w<QPushButton>(QStringLiteral("cmdAlarmEdit"))->isEnabled());
  EXPECT_FALSE(w<QPushButton>(QStringLiteral("cmdAlarmRemove"))->isEnabled());

  QString refused;
  bool stayedOpen = false;
  // Five steps in one dialog: a misspelt rule, OK, a look at the refusal, the right rule, OK
  // again. The second OK works only if the first left the dialog open.
  inRuleDialog(QStringLiteral("cmdAlarmAdd"),
               {
                   [](QDialog& d) { typeRule(d, QStringLiteral("Temprature Out above 30")); },
                   pressOk,
                   [&](QDialog& d) {
                     stayedOpen = d.isVisible();
                     auto* why = testing::namedChild<QLabel>(d, QStringLiteral("lblRuleRefused"));
                     // The text is taken only if the label is on show, so a reason that was set
                     // but stays hidden fails the comparison below.
                     if (why->isVisible()) refused = why->text();
                   },
                   [](QDialog& d) { typeRule(d, QStringLiteral("Temperature Out below 0")); },
                   pressOk,
               });
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(refused, QStringLiteral("Invalid alarm rule (no data type is called \"Temprature Out\")"));
  EXPECT_EQ(listed().last(), QStringLiteral("Alarm4: Temperature Out below 0"));

  // Row 1 is Alarm3. Rows count from 0 and do not match the rule numbers.
  choose(1);
  click(QStringLiteral("cmdAlarmRemove"));
  EXPECT_EQ(listed(), QStringList({QStringLiteral("Alarm1: Windspeed above 30"),
                                   QStringLiteral("Alarm4: Temperature Out below 0")}));
  choose(1);
  QString shown;
  inRuleDialog(QStringLiteral("cmdAlarmEdit"),
               {[&](QDialog& d) { shown = testing::namedChild<QLineEdit>(d, QStringLiteral("txtRule"))->text(); },
                [](QDialog& d) { typeRule(d, QStringLiteral("Temperature Out below -5 for Garden")); }, pressOk});
  // The dialog opens with the rule as it stands, so that the user changes it and does not start
  // anew.
  EXPECT_EQ(shown, QStringLiteral("Temperature Out below 0"));
  EXPECT_EQ(listed().last(), QStringLiteral("Alarm4: Temperature Out below -5 for Garden"));

  // The default log lies beside the error log: logs/ErrorLog.txt gives logs/AlarmLog.txt. It is a
  // placeholder, so the field itself stays empty.
  EXPECT_EQ(w<QLineEdit>(QStringLiteral("txtAlarmLog"))->placeholderText(),
            t.path(QStringLiteral("logs/AlarmLog.txt")));
  // This box starts ticked, so the click turns it off and Silent is saved as 0, while the mail box
  // starts clear and is saved as 1.
  click(QStringLiteral("chkAlarmSilent"));
  click(QStringLiteral("chkAlarmMail"));
  auto* to = w<QLineEdit>(QStringLiteral("txtAlarmTo"));
  to->setFocus();
  keys(to, QStringLiteral("me@home"));
  nextNewFile = t.path(QStringLiteral("alarms"));
  click(QStringLiteral("cmdAlarmLog"));
  EXPECT_EQ(newFileFilters.last(), QStringLiteral("Alarm Log File (eg. *.txt)|*.txt"));
  EXPECT_EQ(w<QLineEdit>(QStringLiteral("txtAlarmLog"))->text(), t.path(QStringLiteral("alarms.txt")));

  click(QStringLiteral("cmd_0"));
  EXPECT_FALSE(dialog->isVisible());
  SettingsStore again(confPath);
  const auto key = [&](const char* name) {
    return again.read(QStringLiteral("Alarms"), QString::fromLatin1(name), {});
  };
  EXPECT_EQ(key("Alarm1"), QStringLiteral("Windspeed above 30"));
  // The removed rule reads back as the empty default passed to read(), so it does not return on
  // the next start.
  EXPECT_EQ(key("Alarm3"), QString());
  EXPECT_EQ(key("Alarm4"), QStringLiteral("Temperature Out below -5 for Garden"));
  EXPECT_EQ(key("Silent"), QStringLiteral("0"));
  EXPECT_EQ(key("AlarmMail"), QStringLiteral("1"));
  EXPECT_EQ(key("AlarmTo"), QStringLiteral("me@home"));
  EXPECT_EQ(key("AlarmLog"), t.path(QStringLiteral("alarms.txt")));
}

// Test tells a test alarm through the run's channels with the settings as
// they stand, saved or not: the alarm log (a real file), the mail (a real
// server on loopback) and a channel that answers later, whose failure is
// named in the tab and in no box.
TEST_F(AlarmsTabTest, TestTellsEachChannelAndNamesTheOneThatFailed) {
  testing::SmtpSink sink(QStringLiteral("station"), QStringLiteral("secret"));
  ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
  start();
  AlarmLog log(t.env, settings);
  AlarmMail alarmMail(t.env, settings, mailer);
  AlarmTest test(t.env, settings, log, alarmMail);
  AlarmEvent seen;
  // Kept by the test so that it can answer when it likes. Until then the channel counts as
  // waiting.
  AlarmTest::Answer desktop;
  test.addChannel(QStringLiteral("desktop"), [&](const AlarmEvent& e, AlarmTest::Answer answer) {
    seen = e;
    desktop = std::move(answer);
  });
  // Without a tester there is nothing to run, so the button stays off until setAlarmTester() is
  // called.
  EXPECT_FALSE(w<QPushButton>(QStringLiteral("cmdAlarmTest"))->isEnabled());
  dialog->setAlarmTester([&](const PreferencesPresenter::AlarmTestAnswer& answer) { return test.run(answer); });

  typeMailSettings(sink, QStringLiteral("secret"));
  auto* logFile = w<QLineEdit>(QStringLiteral("txtAlarmLog"));
  turnTo(logFile);
  logFile->setFocus();
  keys(logFile, t.path(QStringLiteral("alarms.txt")));
  click(QStringLiteral("chkAlarmMail"));
  // Only reports made by the test alarm itself may count in the check further down.
  t.errors.reports.clear();
  click(QStringLiteral("cmdAlarmTest"));

  auto* said = w<QLabel>(QStringLiteral("lblAlarmTest"));
  // Log and mail have answered by the time the click returns. The desktop channel has only been
  // handed its answer function.
  EXPECT_EQ(said->text(), QStringLiteral("Told: alarm log, mail\nWaiting for: desktop"));
  // Fatal, because an empty function must not be called below.
  ASSERT_TRUE(desktop);
  EXPECT_TRUE(seen.on);
  EXPECT_EQ(seen.source, QStringLiteral("Nephelon"));
  EXPECT_EQ(seen.text, QStringLiteral("test alarm"));
  // The late answer changes the label within this call, with no event loop in between: desktop
  // moves from waiting to failed, with the reason in brackets.
  desktop(Error(ErrorKind::NotFound, QStringLiteral("there is no session bus")));
  EXPECT_EQ(said->text(), QStringLiteral("Told: alarm log, mail\nFailed: desktop (there is no session bus)"));

  QFile written(t.path(QStringLiteral("alarms.txt")));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("18-Dec-2026 12:00:00 Alarm: Nephelon: test alarm\r\n"));
  const auto got = sink.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["subject"].toString(), QStringLiteral("Nephelon Alarm: Nephelon: test alarm"));
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_TRUE(t.ui.messages.empty());
  // Nothing was saved by the test.
  EXPECT_EQ(fileBytes(), QByteArray("[Data]\nDatabase=") + QFile::encodeName(dbPath) + "\n");
}

}  // namespace
}  // namespace nephelon

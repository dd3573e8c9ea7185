/*
 * Shows the program's settings in a tabbed form and passes what the user changes to a
 * PreferencesPresenter. Widget signals go to the presenter's setters, and its changed signal runs
 * showState(), which fills the form again from the presenter, so the dialog keeps no second copy
 * of the settings. A refill must not come back as an edit: the connections use signals that only
 * the user causes where Qt has them, and blocked signals elsewhere. Tables tie widget names to
 * fields, and the constructor looks the widgets up in table order, so one index serves both. The
 * MQTT test runs on its own thread and posts its result back to the dialog's thread.
 */
#include "prefs/PreferencesDialog.h"

#include "import/ImportProgressDialog.h"
#include "prefs/AlarmRuleDialog.h"
#include "prefs/FileDialogs.h"
#include "ui_PreferencesDialog.h"

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QSignalBlocker>
#include <algorithm>
#include <array>
#include <utility>

namespace nephelon {

namespace {

using Field = PreferencesPresenter::Field;
using SourceFields = PreferencesPresenter::SourceFields;

// The text fields of the settings, by the widget that shows each.
struct SettingsText {
  const char* widget;
  // Gives a reference, so one row serves both reading in showState() and writing in
  // connectWidgets().
  QString& (*field)(Settings&);
};
// settingsTexts_ holds the widgets in this order. The size must match the rows: a missing row
// would compile and leave null pointers for the constructor to use.
const std::array<SettingsText, 17> kSettingsTexts{{
    {"Txt_10", [](Settings& s) -> QString& { return s.data().graphic; }},
    {"Txt_11", [](Settings& s) -> QString& { return s.misc().errorLog; }},
    {"Txt_18", [](Settings& s) -> QString& { return s.misc().rssTemplate; }},
    {"Txt_19", [](Settings& s) -> QString& { return s.mail().smtpHost; }},
    {"Txt_20", [](Settings& s) -> QString& { return s.mail().user; }},
    {"Txt_21", [](Settings& s) -> QString& { return s.mail().password; }},
    {"Txt_22", [](Settings& s) -> QString& { return s.mail().from; }},
    {"Txt_23", [](Settings& s) -> QString& { return s.mail().to; }},
    {"Txt_24", [](Settings& s) -> QString& { return s.data().database; }},
    {"txtMqttHost", [](Settings& s) -> QString& { return s.mqtt().host; }},
    {"txtMqttUser", [](Settings& s) -> QString& { return s.mqtt().user; }},
    {"txtMqttPassword", [](Settings& s) -> QString& { return s.mqtt().password; }},
    {"txtMqttCaFile", [](Settings& s) -> QString& { return s.mqtt().caFile; }},
    {"txtMqttTopic", [](Settings& s) -> QString& { return s.mqtt().topic; }},
    {"txtMqttDiscoveryPrefix", [](Settings& s) -> QString& { return s.mqtt().discoveryPrefix; }},
    {"txtAlarmLog", [](Settings& s) -> QString& { return s.alarms().log; }},
    {"txtAlarmTo", [](Settings& s) -> QString& { return s.alarms().to; }},
}};

// The MQTT tab's boxes, which have no rule of their own.
constexpr std::array<std::pair<const char*, bool MqttSettings::*>, 3> kMqttBoxes{{
    {"chkMqttEnabled", &MqttSettings::enabled},
    {"chkMqttTls", &MqttSettings::tls},
    {"chkMqttDiscovery", &MqttSettings::discovery},
}};

// The Alarms tab's boxes, likewise.
constexpr std::array<std::pair<const char*, bool AlarmSettings::*>, 2> kAlarmBoxes{{
    {"chkAlarmSilent", &AlarmSettings::silent},
    {"chkAlarmMail", &AlarmSettings::mail},
}};
const QString kAlarmLogFilter = QStringLiteral("Alarm Log File (eg. *.txt)|*.txt");

// The band limits Txt_0 .. Txt_9: bandwidth group i / 2, its minimum for an
// even i; shown and typed in the chosen unit, through the presenter.
constexpr int kBandLimitFields = 10;
// The frame of each bandwidth group's pair, whose title names a chosen unit.
constexpr std::array<const char*, 5> kBandFrames{"fraBandBarometer", "fraBandTemperature", "fraBandHumidity",
                                                 "fraBandWindSpeed", "fraBandRainfall"};

// The fields of the sources editor, by their widgets.
struct SourceText {
  const char* widget;
  QString SourceFields::*field;
};
// In step with sourceTexts_, index by index.
constexpr std::array<SourceText, 7> kSourceTexts{{
    {"Txt_12", &SourceFields::database},
    {"Txt_13", &SourceFields::logMultiplier},
    {"Txt_14", &SourceFields::currentDataFile},
    {"Txt_15", &SourceFields::name},
    {"Txt_16", &SourceFields::historyFile},
    {"Txt_17", &SourceFields::rssFile},
    {"Txt_25", &SourceFields::dataSourceId},
}};

// The widget of each field the presenter may send the user to.
constexpr std::array<std::pair<Field, const char*>, 11> kFieldWidgets{{
    {Field::PictureFolder, "Txt_10"},
    {Field::ErrorLog, "Txt_11"},
    {Field::RssTemplate, "Txt_18"},
    {Field::SourceDatabase, "Txt_12"},
    {Field::LogMultiplier, "Txt_13"},
    {Field::CurrentDataFile, "Txt_14"},
    {Field::SourceName, "Txt_15"},
    {Field::HistoryFile, "Txt_16"},
    {Field::RssFile, "Txt_17"},
    {Field::DataSourceId, "Txt_25"},
    {Field::AlarmLog, "txtAlarmLog"},
}};

// The boxes: what each shows, and the presenter's setter a click goes to.
struct Box {
  const char* widget;
  bool (*ticked)(const Settings&);
  // A click goes through a setter instead of a plain assignment, since the presenter may refuse
  // it.
  void (PreferencesPresenter::*tick)(bool);
};
// In step with boxes_, index by index.
const std::array<Box, 7> kBoxes{{
    {"chk_0", [](const Settings& s) { return s.data().autoRefresh; }, &PreferencesPresenter::setAutoRefresh},
    {"chk_1", [](const Settings& s) { return s.data().autoGraph; }, &PreferencesPresenter::setAutoGraph},
    {"chk_2", [](const Settings& s) { return s.data().autoExport; }, &PreferencesPresenter::setAutoExport},
    {"chk_3", [](const Settings& s) { return s.data().autoPicture; }, &PreferencesPresenter::setAutoPicture},
    {"chk_4", [](const Settings& s) { return s.misc().unattended; }, &PreferencesPresenter::setUnattended},
    {"chk_5", [](const Settings& s) { return s.data().autoDatabase; }, &PreferencesPresenter::setAutoDatabase},
    {"chk_6", [](const Settings& s) { return s.mail().enabled; }, &PreferencesPresenter::setErrorMail},
}};

// The "..." buttons: the filter each shows, the extension it adds, the field
// it fills, and whether it names a file the program writes (which need not
// exist yet) rather than one it reads.
struct FileButton {
  // The number in the button's widget name: 2 stands for cmd_2.
  int button;
  // Labels and patterns in turn, parted by "|"; several patterns under one label are parted by
  // ";".
  const char* filter;
  const char* extension;
  Field field;
  // Decides between pickNewFile_ and the file picker of env_ in connectFileButtons().
  bool written;
};
constexpr std::array<FileButton, 7> kFileButtons{{
    {2, "Data File|currdat.lst;*.txt;*.xml|All Files|*.*", "", Field::CurrentDataFile, false},
    {3, "History Data File (eg. history.txt)|*.txt|All Files|*.*", ".txt", Field::HistoryFile, false},
    {4, "Graphic Interchange Format (*.gif)|*.gif|All Files|*.*", ".gif", Field::PictureFolder, true},
    {9, "Error Log File (eg. *.txt)|*.txt", ".txt", Field::ErrorLog, true},
    {11, "RSS Data File|*.txt;*.xml|All Files|*.*", "", Field::RssFile, true},
    {12, "Weather Database (eg. *.db)|*.db", ".db", Field::SourceDatabase, false},
    {13, "RSS Template File (*.txt;*.xml)|*.txt;*.xml", "", Field::RssTemplate, false},
}};
const QString kDatabaseFilter = QStringLiteral("Weather Database (eg. *.db)|*.db");

// Red sits in the lowest byte, the reverse of Qt's own packed colours: 0xFF8000 gives red 0, green
// 128, blue 255.
QColor qtColour(qint32 colour) { return {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF}; }

void paintSample(QLabel* sample, qint32 text, qint32 back) {
  QPalette palette = sample->palette();
  palette.setColor(QPalette::WindowText, qtColour(text));
  palette.setColor(QPalette::Window, qtColour(back));
  sample->setPalette(palette);
}

// Finds a widget at any depth below form, by type and name. A renamed widget or one of another
// type gives null, which stops a debug build here with the name it looked for.
template <typename W>
W* child(QWidget* form, const char* name) {
  W* widget = form->findChild<W*>(QString::fromLatin1(name));
  Q_ASSERT_X(widget != nullptr, "PreferencesDialog", name);
  return widget;
}

// Only on a change, so the cursor of the field being typed in stays.
void showText(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) edit->setText(text);
}

}  // namespace

PreferencesDialog::PreferencesDialog(const Env& env, PreferencesPresenter& preferences,
                                     PreferencesPresenter::MailFunction sendMail, QWidget* parent)
    : QDialog(parent),
      env_(env),
      preferences_(preferences),
      sendMail_(std::move(sendMail)),
      ui_(std::make_unique<Ui::PreferencesDialog>()) {
  // Has to come first: the lookups below search the widgets that this call creates.
  ui_->setupUi(this);
  for (const SettingsText& t : kSettingsTexts) settingsTexts_.push_back(child<QLineEdit>(this, t.widget));
  for (int i = 0; i < kBandLimitFields; ++i) {
    bandLimits_.push_back(findChild<QLineEdit*>(QStringLiteral("Txt_%1").arg(i)));
    Q_ASSERT(bandLimits_.back() != nullptr);
  }
  for (const char* frame : kBandFrames) {
    bandFrames_.push_back(child<QGroupBox>(this, frame));
    // The bare title is kept because showState() adds a unit to it. Building on the title on
    // display would pile up units with each refill.
    bandTitles_.push_back(bandFrames_.back()->title());
  }
  for (const SourceText& t : kSourceTexts) sourceTexts_.push_back(child<QLineEdit>(this, t.widget));
  for (const Box& b : kBoxes) boxes_.push_back(child<QCheckBox>(this, b.widget));
  // Shown as "*" whatever the style's own mask character.
  ui_->Txt_21->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

  // env is captured by reference, so it must outlive the dialog.
  import_ = [this, &env](const QString& primaryDb, const QString& importFile, qint32 sourceId, int sourceType) {
    return runImportWithProgress(this, env, primaryDb, importFile, sourceId, sourceType);
  };
  pickNewFile_ = [this](const QString& filter) { return FileDialogs::pickNewFile(this, filter); };

  // The connections index the widget lists, so the lists must be full by now.
  connectWidgets();
  connectFileButtons();
  connect(&preferences_, &PreferencesPresenter::changed, this, &PreferencesDialog::showState);
  connect(&preferences_, &PreferencesPresenter::focusRequested, this, &PreferencesDialog::focusField);
  // Fills the form once by hand, as the presenter sends changed only for later changes.
  showState();
}

// The presenter is held by reference and outlives the dialog, so it is told here that the form is
// gone; hideEvent() is no longer reached once this class's part is destroyed.
PreferencesDialog::~PreferencesDialog() {
  preferences_.setVisible(false);
  // Destroying a std::thread that is still joinable ends the program. The join also keeps the
  // dialog alive until the thread has stopped using it, so closing during a test waits for the
  // tester to return.
  if (mqttTest_.joinable()) mqttTest_.join();
}

// The refill is what enables the test button, which stays off while there is no tester.
void PreferencesDialog::setMqttTester(MqttTester tester) {
  testMqtt_ = std::move(tester);
  showState();
}

void PreferencesDialog::setAlarmTester(PreferencesPresenter::AlarmTester tester) {
  testAlarms_ = std::move(tester);
  showState();
}

// Returns the rule's number as stored in the list item, not its row. 0 means that no rule is
// chosen, so no rule may have the number 0.
int PreferencesDialog::chosenAlarmRule() const {
  const QListWidgetItem* item = ui_->lstAlarms->currentItem();
  return item == nullptr ? 0 : item->data(Qt::UserRole).toInt();
}

// Number 0 adds a rule and starts with empty text; any other number starts with the text of that
// rule.
void PreferencesDialog::editAlarmRule(int number) {
  QString text;
  for (const AlarmRule& rule : preferences_.settings().alarms().rules) {
    if (rule.number == number) text = rule.written;
  }
  // What the user types goes to the presenter through this callback, and the presenter's answer
  // goes back to the rule dialog. exec() blocks until that dialog closes, so the captured values
  // stay valid.
  AlarmRuleDialog dialog(
      number == 0 ? QStringLiteral("Add alarm rule") : QStringLiteral("Edit Alarm%1").arg(number), text,
      [this, number](const QString& typed) {
        return number == 0 ? preferences_.addAlarmRule(typed) : preferences_.editAlarmRule(number, typed);
      },
      this);
  dialog.exec();
}

// Runs one test at a time. A joinable thread means a test is still running or its result is not
// yet shown; assigning a new thread over it would end the program.
void PreferencesDialog::testMqtt() {
  if (!testMqtt_ || mqttTest_.joinable()) return;
  ui_->lblMqttTest->setText(QStringLiteral("Connecting to %1:%2 ...")
                                .arg(preferences_.settings().mqtt().host)
                                .arg(preferences_.settings().mqtt().port));
  ui_->cmdMqttTest->setEnabled(false);
  // The tester and the MQTT settings are copied into the thread, so edits made during the test do
  // not reach it. The dialog itself serves there only as the target of the posted result.
  mqttTest_ = std::thread([this, tester = testMqtt_, mqtt = preferences_.settings().mqtt()] {
    const Result<QString> tested = tester(mqtt);
    const QString said = tested ? tested.value() : QStringLiteral("Failed: ") + tested.error();
    // Dropped with the dialog, which waits for this thread as it goes.
    QMetaObject::invokeMethod(
        this,
        [this, said] {
          // Runs on the dialog's thread. Posting was the last thing the test thread did, so the
          // join hardly waits. It must come before showState(), which keeps the button off for as
          // long as the thread is joinable.
          mqttTest_.join();
          ui_->lblMqttTest->setText(said);
          showState();
        },
        Qt::QueuedConnection);
  });
}

// Lambdas made in the loops take the index or field by value, because they run long after the loop
// variable is gone.
void PreferencesDialog::connectWidgets() {
  // textEdited is the user's typing only, never showState's own setText.
  for (std::size_t i = 0; i < kSettingsTexts.size(); ++i) {
    // Typing in row i is written to the field of the same row: Txt_19 changes the SMTP host.
    connect(settingsTexts_[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
      preferences_.editSettings([&](Settings& s) { kSettingsTexts[i].field(s) = text; });
    });
  }
  for (int i = 0; i < kBandLimitFields; ++i) {
    // Txt_5 gives group 5 / 2 = 2, the humidity frame, and being odd it is the maximum.
    connect(bandLimits_[static_cast<std::size_t>(i)], &QLineEdit::textEdited, this,
            [this, i](const QString& text) { preferences_.setBandLimit(i / 2, i % 2 == 1, text); });
  }
  for (std::size_t i = 0; i < kSourceTexts.size(); ++i) {
    connect(sourceTexts_[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
      preferences_.editSource([&](SourceFields& f) { f.*kSourceTexts[i].field = text; });
    });
  }
  for (std::size_t i = 0; i < kBoxes.size(); ++i) {
    // clicked comes from the user and not from setChecked(), so showState() cannot set it off.
    connect(boxes_[i], &QCheckBox::clicked, this, [this, i](bool ticked) {
      (preferences_.*kBoxes[i].tick)(ticked);
      showState();  // a refused tick leaves the settings as they were
    });
  }
  // activated is sent for the user's choice, even of the same entry, but not for
  // setCurrentIndex().
  connect(ui_->cboMins, &QComboBox::activated, &preferences_, &PreferencesPresenter::setIntervalIndex);
  connect(ui_->opt_0, &QRadioButton::clicked, this, [this] { preferences_.setSourceType(Source::kHeavyWeather); });
  connect(ui_->opt_1, &QRadioButton::clicked, this, [this] { preferences_.setSourceType(Source::kRss); });

  connect(ui_->cmdSource_0, &QPushButton::clicked, &preferences_, &PreferencesPresenter::previousSource);
  connect(ui_->cmdSource_1, &QPushButton::clicked, &preferences_, &PreferencesPresenter::nextSource);
  connect(ui_->cmdSource_2, &QPushButton::clicked, &preferences_, &PreferencesPresenter::newSource);
  connect(ui_->cmdSource_3, &QPushButton::clicked, this, [this] { (void)preferences_.saveShownSource(); });
  connect(ui_->cmd_10, &QPushButton::clicked, this, &PreferencesDialog::importData);
  connect(ui_->cmd_14, &QPushButton::clicked, this, [this] { (void)preferences_.sendTestMail(sendMail_); });
  for (const auto& [name, field] : kMqttBoxes) {
    // field = field makes a copy of its own; before C++20 a lambda cannot capture a structured
    // binding directly.
    connect(child<QCheckBox>(this, name), &QCheckBox::clicked, this, [this, field = field](bool ticked) {
      preferences_.editSettings([&](Settings& s) { s.mqtt().*field = ticked; });
    });
  }
  // Unlike clicked, valueChanged also fires when the program sets the value, which is why
  // showState() blocks this box's signals.
  connect(ui_->spnMqttPort, &QSpinBox::valueChanged, this,
          [this](int port) { preferences_.editSettings([&](Settings& s) { s.mqtt().port = port; }); });
  connect(ui_->cmdMqttTest, &QPushButton::clicked, this, &PreferencesDialog::testMqtt);
  for (const auto& [name, field] : kAlarmBoxes) {
    connect(child<QCheckBox>(this, name), &QCheckBox::clicked, this, [this, field = field](bool ticked) {
      preferences_.editSettings([&](Settings& s) { s.alarms().*field = ticked; });
    });
  }
  connect(ui_->cmdAlarmAdd, &QPushButton::clicked, this, [this] { editAlarmRule(0); });
  connect(ui_->cmdAlarmEdit, &QPushButton::clicked, this, [this] {
    // Without the check, 0 would reach editAlarmRule() and open the dialog for a new rule.
    if (const int number = chosenAlarmRule(); number != 0) editAlarmRule(number);
  });
  // Activating a row, by double click or Enter depending on the platform, does the same as the
  // Edit button.
  connect(ui_->lstAlarms, &QListWidget::itemActivated, this, [this] {
    if (const int number = chosenAlarmRule(); number != 0) editAlarmRule(number);
  });
  connect(ui_->cmdAlarmRemove, &QPushButton::clicked, this, [this] {
    if (const int number = chosenAlarmRule(); number != 0) preferences_.removeAlarmRule(number);
  });
  // Another row may change whether Edit and Remove apply. showAlarms() blocks the list's signals,
  // so this refill does not start another one.
  connect(ui_->lstAlarms, &QListWidget::currentRowChanged, this, [this] { showState(); });
  connect(ui_->cmdAlarmTest, &QPushButton::clicked, this, [this] {
    if (testAlarms_) preferences_.testAlarms(testAlarms_);
  });

  // The four colour buttons, in the order of ColourSettings.
  const std::array<std::pair<QPushButton*, qint32 ColourSettings::*>, 4> colourButtons{{
      {ui_->cmd_5, &ColourSettings::screenText},
      {ui_->cmd_6, &ColourSettings::screenBack},
      {ui_->cmd_7, &ColourSettings::pictureText},
      {ui_->cmd_8, &ColourSettings::pictureBack},
  }};
  for (const auto& [button, colour] : colourButtons) {
    connect(button, &QPushButton::clicked, this, [this, colour = colour] {
      // The picker is given the present colour, and whatever it returns is stored.
      const qint32 picked = env_.ui().pickColour(preferences_.settings().colour().*colour);
      preferences_.editSettings([&](Settings& s) { s.colour().*colour = picked; });
    });
  }

  // Sent for any change to an item, its text included, so showExports() has to block it. The row
  // doubles as the index into the presenter's export entries.
  connect(ui_->lstExport, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    preferences_.setExported(ui_->lstExport->row(item), item->checkState() == Qt::Checked);
  });

  connect(ui_->cmd_0, &QPushButton::clicked, this, &PreferencesDialog::pressOk);
  connect(ui_->cmd_1, &QPushButton::clicked, this, &QDialog::reject);
}

void PreferencesDialog::connectFileButtons() {
  for (const FileButton& b : kFileButtons) {
    // The temporary text behind qPrintable() lasts until the end of this statement, which is long
    // enough for the lookup.
    auto* button = child<QPushButton>(this, qPrintable(QStringLiteral("cmd_%1").arg(b.button)));
    connect(button, &QPushButton::clicked, this, [this, b] {
      const QString filter = QString::fromLatin1(b.filter);
      const QString chosen = b.written ? pickNewFile_(filter) : env_.ui().pickFile(filter);
      // The picker's answer is passed on without a check for a cancelled choice; the presenter
      // gets it as it came.
      preferences_.takeChosenFile(b.field, chosen, QString::fromLatin1(b.extension));
    });
  }
  // Handled apart from the table, whose buttons are found by a cmd_ number.
  connect(ui_->cmdAlarmLog, &QPushButton::clicked, this, [this] {
    preferences_.takeChosenFile(Field::AlarmLog, pickNewFile_(kAlarmLogFilter), QStringLiteral(".txt"));
  });
  // The primary database has its own presenter call instead of a Field, so it has no row in the
  // table either.
  connect(ui_->cmd_24, &QPushButton::clicked, this,
          [this] { (void)preferences_.takeChosenPrimaryDatabase(pickNewFile_(kDatabaseFilter)); });
}

// Fills the whole form from the presenter. It runs on each change, also in the middle of typing,
// so it must keep the cursor in place and must not send its own updates back as edits.
void PreferencesDialog::showState() {
  // A copy, so the binding table can address its fields.
  Settings settings = preferences_.settings();
  for (std::size_t i = 0; i < kSettingsTexts.size(); ++i)
    showText(settingsTexts_[i], kSettingsTexts[i].field(settings));
  for (int i = 0; i < kBandLimitFields; ++i)
    showText(bandLimits_[static_cast<std::size_t>(i)], preferences_.bandLimit(i / 2, i % 2 == 1));
  // A group with the unit mm shows its first title followed by " (mm)"; without a unit the title
  // goes back to what it was.
  for (std::size_t g = 0; g < bandFrames_.size(); ++g) {
    const QString unit = preferences_.bandUnit(static_cast<int>(g));
    bandFrames_[g]->setTitle(unit.isEmpty() ? bandTitles_[g] : bandTitles_[g] + QStringLiteral(" (") + unit + u')');
  }
  const SourceFields& source = preferences_.sourceFields();
  for (std::size_t i = 0; i < kSourceTexts.size(); ++i) showText(sourceTexts_[i], source.*kSourceTexts[i].field);
  for (std::size_t i = 0; i < kBoxes.size(); ++i) {
    // clicked would not fire here anyway; the blocker silences toggled as well.
    const QSignalBlocker quiet(boxes_[i]);
    boxes_[i]->setChecked(kBoxes[i].ticked(settings));
  }
  ui_->chk_3->setEnabled(preferences_.autoPictureAvailable());
  for (const auto& [name, field] : kMqttBoxes) {
    auto* box = child<QCheckBox>(this, name);
    const QSignalBlocker quiet(box);
    box->setChecked(settings.mqtt().*field);
  }
  {
    // Without the block, setValue() would come back through valueChanged as an edit. It also
    // matters for a port outside the box's range: the box shows the nearest value it allows, and
    // that value is not written into the settings.
    const QSignalBlocker quiet(ui_->spnMqttPort);
    ui_->spnMqttPort->setValue(settings.mqtt().port);
  }
  // Off without a tester, and off from the start of a test until its thread has been joined.
  ui_->cmdMqttTest->setEnabled(testMqtt_ && !mqttTest_.joinable());
  for (const auto& [name, field] : kAlarmBoxes) {
    auto* box = child<QCheckBox>(this, name);
    const QSignalBlocker quiet(box);
    box->setChecked(settings.alarms().*field);
  }
  // A placeholder shows while the field is empty, so the user sees the default log path without it
  // being stored as a setting.
  ui_->txtAlarmLog->setPlaceholderText(settings.defaultAlarmLogPath());
  showAlarms();
  ui_->cmdAlarmTest->setEnabled(static_cast<bool>(testAlarms_));
  ui_->lblAlarmTest->setText(preferences_.alarmTestText());
  {
    const QSignalBlocker quiet(ui_->cboMins);
    ui_->cboMins->setCurrentIndex(settings.data().intervalIndex);
  }
  // Any source type other than kHeavyWeather is shown as opt_1, so one of the two is marked
  // whatever the value.
  ui_->opt_0->setChecked(preferences_.sourceType() == Source::kHeavyWeather);
  ui_->opt_1->setChecked(preferences_.sourceType() != Source::kHeavyWeather);
  ui_->lblSource->setText(preferences_.sourceCaption());
  ui_->cmdSource_0->setEnabled(preferences_.previousSourceEnabled());
  ui_->cmdSource_3->setEnabled(preferences_.sourceSaveEnabled());
  const ColourSettings& colour = settings.colour();
  paintSample(ui_->lblDemo, colour.screenText, colour.screenBack);
  paintSample(ui_->lblExport, colour.pictureText, colour.pictureBack);
  showExports();
}

// Reuses the rows instead of clearing the list, which would lose the current row and the scroll
// position on each refill. Row i shows entry i, and the itemChanged handler relies on that.
void PreferencesDialog::showExports() {
  QListWidget* list = ui_->lstExport;
  // Setting the text, data or check state of an item sends itemChanged, which would reach
  // setExported() as if the user had ticked the box.
  const QSignalBlocker quiet(list);
  // Surplus rows go from the end: with 5 rows and 3 entries, row 4 goes and then row 3. takeItem()
  // hands the item over to the caller, hence the delete.
  const auto& entries = preferences_.exports().entries();
  while (list->count() > static_cast<int>(entries.size())) delete list->takeItem(list->count() - 1);
  for (size_t i = 0; i < entries.size(); ++i) {
    QListWidgetItem* item = list->item(static_cast<int>(i));
    if (item == nullptr) {
      // Made with the list as parent, the item is appended and owned by it. The rows before it
      // exist already, so it lands at row i.
      item = new QListWidgetItem(list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    item->setText(entries[i].name);
    item->setData(Qt::UserRole, entries[i].favouriteId);
    item->setCheckState(entries[i].exported ? Qt::Checked : Qt::Unchecked);
  }
}

// Refills the rule list row by row as showExports() does, but follows the chosen rule by its
// number, since its row may change.
void PreferencesDialog::showAlarms() {
  QListWidget* list = ui_->lstAlarms;
  // A change of the current row would otherwise call showState(), and through it this method
  // again, with the list half filled.
  const QSignalBlocker quiet(list);
  // Read before any row is touched, because the loop overwrites the numbers stored in the items.
  const int chosen = chosenAlarmRule();
  const auto& rules = preferences_.settings().alarms().rules;
  while (list->count() > static_cast<int>(rules.size())) delete list->takeItem(list->count() - 1);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    QListWidgetItem* item = list->item(static_cast<int>(i));
    if (item == nullptr) item = new QListWidgetItem(list);
    // The rule's own text is put in last, so a "%1" written in it is not taken for a placeholder.
    item->setText(QStringLiteral("Alarm%1: %2").arg(rules[i].number).arg(rules[i].written));
    item->setData(Qt::UserRole, rules[i].number);
    // The rule chosen stays chosen while the list changes around it.
    if (rules[i].number == chosen) list->setCurrentItem(item);
  }
  // Asked again after the refill: the rule chosen before may be gone, and the list may have moved
  // to another row or be empty.
  const bool any = chosenAlarmRule() != 0;
  ui_->cmdAlarmEdit->setEnabled(any);
  ui_->cmdAlarmRemove->setEnabled(any);
}

// Brings the user to the field the presenter names, through the widget table.
void PreferencesDialog::focusField(PreferencesPresenter::Field field) {
  const auto found = std::find_if(kFieldWidgets.begin(), kFieldWidgets.end(),
                                  [field](const auto& entry) { return entry.first == field; });
  // A field without a row in the table is passed over, leaving the focus where it is.
  if (found == kFieldWidgets.end()) return;
  auto* edit = child<QLineEdit>(this, found->second);
  // The field may sit on another tab than the box that asked for it.
  for (int tab = 0; tab < ui_->tabOptions->count(); ++tab) {
    // isAncestorOf() also holds for fields nested in frames, so the page is found at any depth.
    // The page is switched before the focus is set, as a field on a hidden page cannot take the
    // focus yet.
    if (ui_->tabOptions->widget(tab)->isAncestorOf(edit)) ui_->tabOptions->setCurrentIndex(tab);
  }
  edit->setFocus(Qt::OtherFocusReason);
}

void PreferencesDialog::pressOk() {
  // A file the settings cannot be written to keeps the dialog open as well:
  // closing would pass the unsaved settings off as saved.
  if (preferences_.checkSettings() && preferences_.saveSettings()) accept();
}

void PreferencesDialog::importData() {
  (void)import_(preferences_.settings().data().database, preferences_.sourceFields().historyFile,
                preferences_.shownSourceNumber(), preferences_.sourceType());
}

// Together with hideEvent() and the destructor, keeps the presenter informed whether the form is
// on screen. The presenter hears of it before the base class handles the event.
void PreferencesDialog::showEvent(QShowEvent* event) {
  preferences_.setVisible(true);
  QDialog::showEvent(event);
}

void PreferencesDialog::hideEvent(QHideEvent* event) {
  preferences_.setVisible(false);
  QDialog::hideEvent(event);
}

}  // namespace nephelon

#pragma once
// The state and the rules of the preferences dialog, without any widget.
// Start-up makes one presenter over the run's Settings and keeps it for the
// whole run (a run without a window too: loading the settings goes through
// it, because the load runs the dialog's rules). The dialog binds its
// widgets to it; every edit goes into the run's settings at once, and
// nothing reaches the settings file until saveSettings.
//
// What it holds besides the settings:
//   - the tick rules of the refresh boxes: a box whose field is empty is
//     refused with a message and the user is sent to that field; the box
//     for pictures is usable only with the graph (and the refresh) ticked;
//   - the sources editor: one Sources row of the primary database at a
//     time, through its own Source;
//   - the exports list (FavouriteExports), which the cycle reads as well;
//   - the alarm rules' editor: a rule is parsed before it is kept, and
//     numbers are kept as the alarm command keeps them;
//   - the dialog's buttons: file choices, a new primary database, the test
//     mail, the test alarm's answers, and the check run by OK.
// Messages go through the Env's user interface; a request for the focus is
// the focusRequested signal, made only while the dialog is shown.
//
// The Env, the settings and the mapper must outlive the presenter.

#include "core/Env.h"
#include "prefs/FavouriteExports.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "sources/Source.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>

namespace nephelon {

class PreferencesPresenter : public QObject, private SettingsMapper::LoadListener {
  Q_OBJECT

 public:
  // The fields the presenter sends the user to, or fills from a file
  // dialog: a few of the settings and the fields of the sources editor.
  enum class Field {
    PictureFolder,   // data().graphic
    ErrorLog,        // misc().errorLog
    RssTemplate,     // misc().rssTemplate
    SourceName,      // the sources editor's ...
    SourceDatabase,  // its history database
    CurrentDataFile,
    HistoryFile,
    RssFile,
    DataSourceId,
    LogMultiplier,
    AlarmLog,  // alarms().log
  };
  Q_ENUM(Field)

  // The sources editor's fields as the user typed them.
  struct SourceFields {
    QString name;
    QString database;
    QString currentDataFile;
    QString historyFile;
    QString rssFile;
    QString dataSourceId;   // a number, read by its leading digits
    QString logMultiplier;  // likewise

    friend bool operator==(const SourceFields&, const SourceFields&) = default;
  };

  PreferencesPresenter(const Env& env, Settings& settings, SettingsMapper& mapper, QObject* parent = nullptr);

  // --- The settings ---------------------------------------------------
  [[nodiscard]] const Settings& settings() const { return settings_; }
  // Changes fields without a rule of their own: the texts and the colours.
  // The boxes and the cycle list have their setters below.
  void editSettings(const std::function<void(Settings&)>& edit);

  // A band limit (bandwidth group 0..4, its minimum or maximum) as shown:
  // in the unit chosen in [Units], the stored text itself for a stored unit.
  [[nodiscard]] QString bandLimit(int bandwidthGroup, bool maximum) const;
  // A band limit typed in the unit shown; it is stored in the stored unit,
  // and the field keeps showing what was typed.
  void setBandLimit(int bandwidthGroup, bool maximum, const QString& typed);
  // The label of the unit a group's limits are shown in ("°F"); empty for
  // the stored unit, which the dialog has never named.
  [[nodiscard]] QString bandUnit(int bandwidthGroup) const;

  // The boxes. The three refresh boxes run their tick rules (their
  // messages go through the user interface), so the box may come out clear.
  void setAutoRefresh(bool ticked);
  void setAutoGraph(bool ticked);
  void setAutoExport(bool ticked);
  void setAutoPicture(bool ticked);
  void setAutoDatabase(bool ticked);
  void setUnattended(bool ticked);
  void setErrorMail(bool ticked);
  // Whether AutoPicture may be ticked at the moment (the dialog greys it).
  [[nodiscard]] bool autoPictureAvailable() const { return autoPictureAvailable_; }

  // The cycle list's entry (DataSettings::kCycleMinutes), -1 for none; any
  // other number is no entry the list can show and changes nothing.
  void setIntervalIndex(int index);

  // The dialog says when it is shown: focus requests and the written-through
  // export ticks happen only then.
  // Shown, the exports list is read anew: favourites come and go in a run.
  void setVisible(bool visible);
  [[nodiscard]] bool isVisible() const { return visible_; }

  // What a load fills besides the settings (and the first source shown,
  // whose fields the tick rules ask for): the dialog's exports list, or
  // nothing, for a run that shows no dialog.
  enum class Fill { Dialog, SettingsOnly };
  // What creating the preferences does at start-up: loadSettings, then, for
  // the dialog, loadExports (from the primary database just loaded). The
  // result is loadSettings'.
  [[nodiscard]] bool loadAtCreation(Fill fill = Fill::Dialog);
  // The mapper's load, with the rules run as it goes: the first source is
  // shown once the texts are in, and each refresh box has its tick rule run
  // as it is read. Afterwards AutoPicture is usable only when both refresh
  // boxes are ticked, whatever the rules said during the load.
  [[nodiscard]] bool loadSettings();
  [[nodiscard]] bool saveSettings();
  // Whether loadSettings has run (whatever its result).
  [[nodiscard]] bool hasLoaded() const { return loaded_; }
  // The check run by OK: false (with the "Invalid settings" box) when a
  // Min/Max pair is the wrong way round; strips one trailing "/" or "\"
  // from the picture folder.
  [[nodiscard]] bool checkSettings();

  // --- The sources editor ---------------------------------------------
  [[nodiscard]] const SourceFields& sourceFields() const { return sourceFields_; }
  // What the user typed: Save is enabled when a field other than the data
  // source ID changed.
  void editSource(const std::function<void(SourceFields&)>& edit);
  // "Source Name" until a source is shown, then "Source No.N".
  [[nodiscard]] const QString& sourceCaption() const { return sourceCaption_; }
  // The number the buttons work from (initially 0).
  [[nodiscard]] qint32 shownSourceNumber() const { return shownSource_; }
  // Source::kHeavyWeather or Source::kRss; any other type is taken as RSS.
  [[nodiscard]] qint16 sourceType() const { return sourceType_; }
  void setSourceType(int type);
  [[nodiscard]] bool sourceSaveEnabled() const { return sourceSaveEnabled_; }
  void setSourceSaveEnabled(bool enabled);
  [[nodiscard]] bool previousSourceEnabled() const { return previousSourceEnabled_; }

  // Loads source n into the editor's fields and disables Save; false (the
  // editor unchanged) when there is no such source or it cannot be read.
  // The shown number is not changed.
  [[nodiscard]] bool showSource(qint32 n);
  // "<" and ">": the source before or after the shown number, if there is
  // one; "<" is then enabled exactly when the shown number is above 0.
  void previousSource();
  void nextSource();
  // "New": empties the name and file fields and proposes the first free
  // number at or after the shown one, as the shown number and as the data
  // source ID.
  void newSource();
  // Save: writes the editor's fields as the shown source ("Fill in all
  // fields first" without a name; a warning without a current-data file,
  // then saved). When the row is added with another key, the shown number
  // and the caption follow that key.
  [[nodiscard]] bool saveShownSource();

  // --- The exports list -----------------------------------------------
  [[nodiscard]] const FavouriteExports& exports() const { return exports_; }
  // Adds one entry per favourite of the primary database (FavouriteExports).
  [[nodiscard]] bool loadExports();
  // The user ticks or unticks entry i. While the dialog is shown the change
  // is written at once, whether the dialog is later confirmed or cancelled.
  void setExported(int i, bool exported);

  // --- The dialog's buttons -------------------------------------------
  // name with extension (".txt") appended unless it already ends with it,
  // compared without regard to case: "report.TXT" stays, "report.log"
  // becomes "report.log.txt".
  [[nodiscard]] static QString withExtension(const QString& name, const QString& extension);
  // A file button's choice for field: the empty text (cancelled) changes
  // nothing; otherwise the name, with extension added when one is given,
  // goes into the field, and for the source's own files (current data,
  // history, RSS) Save is enabled. The picture folder takes the folder of
  // the chosen picture.
  void takeChosenFile(Field field, const QString& chosen, const QString& extension = QString());
  // The primary database's "...": chosen (".db" added) becomes the primary
  // database when it is a file; a name that does not exist becomes a new,
  // empty weather database first, after a yes/no question. False when the
  // setting was left as it was (cancelled, "No", a folder, or the database
  // could not be made, which is reported).
  bool takeChosenPrimaryDatabase(const QString& chosen);
  // Mails subject and message with the mail settings as they stand (the
  // error reporter's sendMail): true when the mail was handed over.
  using MailFunction = std::function<bool(const QString& subject, const QString& message)>;
  // The "test" button: a test mail through send; its success is shown in
  // an information box (send reports its own failures).
  bool sendTestMail(const MailFunction& send);

  // --- The alarm rules ------------------------------------------------
  // Each refuses a text that does not parse with the parser's reason and
  // then keeps the rules as they were. A rule added takes the number after
  // the highest (1 for the first); an edited one keeps its number.
  [[nodiscard]] Status addAlarmRule(const QString& text);
  [[nodiscard]] Status editAlarmRule(int number, const QString& text);
  // Removing leaves every other rule's number as it is.
  void removeAlarmRule(int number);

  // The alarms' Test. A channel answers once, at once or later from the
  // event loop: with success when it told the test alarm, else why not.
  using AlarmTestAnswer = std::function<void(const QString& channel, const Status& told)>;
  // Tells a test alarm through every channel the run has that the settings
  // turn on, with the settings as they stand; gives those channels' names.
  using AlarmTester = std::function<QStringList(const AlarmTestAnswer& answer)>;
  // Runs tester; answers of an earlier test that come late are dropped.
  void testAlarms(const AlarmTester& tester);
  // What the last test came to: "Told: ...", "Failed: CHANNEL (why)" and
  // "Waiting for: ..." lines for the channels that were, that failed and
  // that have not answered yet; empty before a test.
  [[nodiscard]] QString alarmTestText() const;

 signals:
  // Some state changed (a widget bound to it should show the new value).
  void changed();
  // A rule asks for the user in field.
  void focusRequested(nephelon::PreferencesPresenter::Field field);

 private:
  // The load's steps (SettingsMapper::LoadListener).
  void textsRead() override { (void)showSource(0); }
  void autoRefreshRead() override { applyAutoRefreshRule(); }
  void autoGraphRead() override { applyAutoGraphRule(); }
  void autoPictureRead() override { applyAutoPictureRule(); }

  void applyAutoRefreshRule();
  void applyAutoGraphRule();
  void applyAutoPictureRule();
  // Assigns a box without its rule; true when the value changed.
  bool assignBox(bool& box, bool ticked);
  void setAutoPictureAvailable(bool available);
  // A tick rule's message: application title, exclamation icon, OK.
  void warn(const QString& text) const;
  void requestFocus(Field field);

  // Assigns a field of the sources editor without enabling Save.
  void setSourceField(QString SourceFields::*field, const QString& text);
  void setShownSource(qint32 n);
  void setSourceCaption(const QString& caption);
  // "<" (-1) and ">": the target is shown only if it exists.
  void stepSource(qint32 step);
  [[nodiscard]] bool storeSource(qint32 n);
  // A storeSource message: title "Saving new source", exclamation icon.
  void warnSaving(const QString& text) const;

  // A limit typed in a converted unit and the stored text it gave: shown as
  // typed while the stored text is still that one.
  struct TypedLimit {
    QString typed;
    QString stored;
  };

  const Env& env_;
  Settings& settings_;
  SettingsMapper& mapper_;
  std::array<TypedLimit, 10> typedLimits_{};
  bool autoPictureAvailable_ = true;
  bool visible_ = false;
  bool loaded_ = false;

  Source editedSource_;
  SourceFields sourceFields_;
  QString sourceCaption_ = QStringLiteral("Source Name");
  qint32 shownSource_ = 0;
  qint16 sourceType_ = Source::kHeavyWeather;
  bool sourceSaveEnabled_ = false;
  bool previousSourceEnabled_ = false;
  FavouriteExports exports_;

  // The running alarm test: its number, its channels and their answers.
  int alarmTest_ = 0;
  QStringList alarmTestChannels_;
  std::map<QString, Status> alarmTestAnswers_;
};

}  // namespace nephelon

#pragma once
// The preferences dialog: the widgets of PreferencesDialog.ui over
// the preferences presenter that the program keeps for the whole run. Every
// widget shows a field of the presenter (the run's settings, the sources
// editor, the exports list) and hands each edit to it at once, so an edit
// is in force while the dialog is still open; all the rules (ticks, sources
// editor, exports list, validation, saving) are the presenter's.
//
// The window keeps one dialog and shows it with exec(): OK validates and
// saves (the dialog stays open when either refuses), Cancel and Esc close it
// without writing the settings file. Nothing is reloaded when it is shown
// again. The screen colours (lblDemo) are the settings' screen colours, also
// after it closes.
//
// The presenter and the Env must outlive the dialog.

#include "core/Env.h"
#include "core/Result.h"
#include "prefs/PreferencesPresenter.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace Ui {
class PreferencesDialog;
}

namespace nephelon {

class PreferencesDialog : public QDialog {
  Q_OBJECT

 public:
  // "Import Data": the import of the shown source, by its type.
  using ImportFunction =
      std::function<bool(const QString& primaryDb, const QString& importFile, qint32 sourceId, int sourceType)>;
  // A file dialog that may also name a file that does not exist yet; the
  // empty text when cancelled. filter is in the logic's "desc|patterns" form.
  using FilePicker = std::function<QString(const QString& filter)>;
  // The MQTT tab's Test: connects with mqtt and says what happened. Run off
  // the dialog's thread, so it must not touch the widgets.
  using MqttTester = std::function<Result<QString>(const MqttSettings& mqtt)>;

  // sendMail is the error reporter's: the test mail goes through it.
  PreferencesDialog(const Env& env, PreferencesPresenter& preferences, PreferencesPresenter::MailFunction sendMail,
                    QWidget* parent = nullptr);
  ~PreferencesDialog() override;

  // Replaces the importer "Import Data" runs (by default the source's
  // importer under a progress dialog with Cancel).
  void setImportFunction(ImportFunction import) { import_ = std::move(import); }
  // Replaces the dialog for files the program writes or makes (the primary
  // database, the error log, the export file, the picture folder); by
  // default Qt's save dialog without the overwrite question.
  void setNewFilePicker(FilePicker picker) { pickNewFile_ = std::move(picker); }
  // Without one, the Test button is greyed.
  void setMqttTester(MqttTester tester);
  // The run's alarm channels for the Alarms tab's Test; greyed without.
  void setAlarmTester(PreferencesPresenter::AlarmTester tester);

  [[nodiscard]] qint32 screenTextColour() const { return preferences_.settings().colour().screenText; }
  [[nodiscard]] qint32 screenBackColour() const { return preferences_.settings().colour().screenBack; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void connectWidgets();
  void connectFileButtons();
  // Makes every widget show the presenter's state.
  void showState();
  void showExports();
  void showAlarms();
  // The number of the rule chosen in the list; 0 for none.
  [[nodiscard]] int chosenAlarmRule() const;
  // Add… (number 0) and Edit…: the rule's own small dialog.
  void editAlarmRule(int number);
  // A tick rule or a refused Save wants the user in field.
  void focusField(PreferencesPresenter::Field field);
  void pressOk();
  void importData();
  // Test on the MQTT tab: the settings as they stand, tested on a thread of
  // its own; the answer is shown when it comes.
  void testMqtt();

  const Env& env_;
  PreferencesPresenter& preferences_;
  PreferencesPresenter::MailFunction sendMail_;
  ImportFunction import_;
  FilePicker pickNewFile_;
  std::unique_ptr<Ui::PreferencesDialog> ui_;
  // The widgets of the binding tables in PreferencesDialog.cpp, in their order.
  std::vector<QLineEdit*> settingsTexts_;
  std::vector<QLineEdit*> bandLimits_;
  std::vector<QGroupBox*> bandFrames_;
  std::vector<QString> bandTitles_;  // as the form has them
  std::vector<QLineEdit*> sourceTexts_;
  std::vector<QCheckBox*> boxes_;
  MqttTester testMqtt_;
  PreferencesPresenter::AlarmTester testAlarms_;
  // The running test, joined before the dialog goes (it is bounded).
  std::thread mqttTest_;
};

}  // namespace nephelon

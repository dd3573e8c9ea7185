#pragma once
// The preferences dialog frmOptions: the widgets of PreferencesDialog.ui over
// the settings holder that the program owns for the whole run. Every widget
// shows a field of the holder and hands each edit to it at once, so an edit
// is in force while the dialog is still open; all the rules (ticks, sources
// editor, exports list, validation, saving) are the holder's.
//
// The window keeps one dialog and shows it with exec(): OK validates and
// saves (the dialog stays open when either refuses), Cancel and Esc close it
// without writing the settings file. Nothing is reloaded when it is shown
// again. The screen colours (lblDemo) are the holder's fontColour and
// backColour, also after it closes.
//
// The holder and the Env must outlive the dialog.

#include "core/Env.h"
#include "prefs/SettingsHolder.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Ui {
class PreferencesDialog;
}

namespace nephelon {

class PreferencesDialog : public QDialog {
  Q_OBJECT

 public:
  // "Import Data": the import of the shown source, by its type.
  using ImportFunction = std::function<bool(const QString& primaryDb, const QString& importFile,
                                            qint32 sourceId, int sourceType)>;
  // A file dialog that may also name a file that does not exist yet; the
  // empty text when cancelled. filter is in the logic's "desc|patterns" form.
  using FilePicker = std::function<QString(const QString& filter)>;

  // sendMail is the error reporter's: the test mail goes through it.
  PreferencesDialog(const Env& env, SettingsHolder& holder, SettingsHolder::MailFunction sendMail,
                    QWidget* parent = nullptr);
  ~PreferencesDialog() override;

  // Replaces the importer "Import Data" runs (by default the source's
  // importer under a progress dialog with Cancel).
  void setImportFunction(ImportFunction import) { import_ = std::move(import); }
  // Replaces the dialog for files the program writes or makes (the primary
  // database, the error log, the export file, the picture folder); by
  // default Qt's save dialog without the overwrite question.
  void setNewFilePicker(FilePicker picker) { pickNewFile_ = std::move(picker); }

  [[nodiscard]] qint32 screenTextColour() const { return holder_.fontColour(); }
  [[nodiscard]] qint32 screenBackColour() const { return holder_.backColour(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void connectWidgets();
  void connectFileButtons();
  // Makes every widget show the holder's state.
  void showState();
  void showExports();
  // A tick rule or a refused Save wants the user in Txt(index).
  void focusField(int index);
  void pressOk();
  void importData();

  const Env& env_;
  SettingsHolder& holder_;
  SettingsHolder::MailFunction sendMail_;
  ImportFunction import_;
  FilePicker pickNewFile_;
  std::unique_ptr<Ui::PreferencesDialog> ui_;
  std::array<QLineEdit*, SettingsHolder::kTextCount> texts_{};
  std::array<QCheckBox*, SettingsHolder::kCheckCount> checks_{};
};

}  // namespace nephelon

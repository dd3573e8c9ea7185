#pragma once
// The real dialogs of the window, each made when it is opened and modal over
// the window: the preferences over the program's presenter, the remote
// data client, the day diary, the trace editor and the about box.

#include "prefs/PreferencesPresenter.h"
#include "views/WindowDialogs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace nephelon {

class Env;
class ErrorReporter;
class Settings;
class SettingsStore;

class TraceEditorDialog;

class ProgramDialogs final : public WindowDialogs {
 public:
  // The about box's two links are the settings Misc/AboutMail and
  // Misc/AboutWeb, read when it opens; empty by default, and then not shown.
  ProgramDialogs(const Env& env, const Settings& settings, PreferencesPresenter& preferences, SettingsStore& store,
                 ErrorReporter& reporter);
  ~ProgramDialogs() override;

  // The window the dialogs are modal over.
  void setParentWidget(QWidget* parent) { parent_ = parent; }
  // The run's alarm channels for the preferences' test alarm; without them
  // its Test is greyed.
  void setAlarmTester(PreferencesPresenter::AlarmTester tester) { testAlarms_ = std::move(tester); }

  [[nodiscard]] std::optional<TraceChoice> editTrace(int nextTraceNumber) override;
  void showAbout() override;
  void showPreferences() override;
  void showRemoteClient() override;
  void showDayDiary(DateTime day) override;
  [[nodiscard]] QString chooseCsvFile() override;
  [[nodiscard]] QString chooseReportFile(const QString& proposedName) override;

 private:
  const Env& env_;
  const Settings& settings_;
  PreferencesPresenter& preferences_;
  SettingsStore& store_;
  ErrorReporter& reporter_;
  QPointer<QWidget> parent_;
  PreferencesPresenter::AlarmTester testAlarms_;
  // The trace editor keeps its lists and choices between uses.
  QPointer<TraceEditorDialog> traceEditor_;
};

}  // namespace nephelon

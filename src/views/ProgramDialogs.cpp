#include "views/ProgramDialogs.h"

#include "app/ErrorReporter.h"
#include "core/Env.h"
#include "diary/DayDiaryWindow.h"
#include "prefs/PreferencesDialog.h"
#include "prefs/SettingsHolder.h"
#include "remote/RemoteClientWindow.h"

namespace nephelon {

ProgramDialogs::ProgramDialogs(const Env& env, SettingsHolder& options, SettingsStore& store,
                               ErrorReporter& reporter)
    : env_(env), frmOptions(options), store_(store), reporter_(reporter), missing_(env.ui()) {}

ProgramDialogs::~ProgramDialogs() = default;

std::optional<TraceChoice> ProgramDialogs::editTrace(int nextTraceNumber) {
  return missing_.editTrace(nextTraceNumber);
}

void ProgramDialogs::showAbout() { missing_.showAbout(); }

void ProgramDialogs::showPreferences() {
  PreferencesDialog dialog(
      env_, frmOptions,
      [this](const QString& subject, const QString& message) { return reporter_.sendMail(subject, message); },
      parent_);
  dialog.exec();
}

void ProgramDialogs::showRemoteClient() {
  RemoteClientWindow window(env_, store_, [this] { return frmOptions.PrimaryDB(); }, parent_);
  window.exec();
}

void ProgramDialogs::showDayDiary(DateTime day) {
  DayDiaryWindow diary(env_, [this] { return frmOptions.PrimaryDB(); }, parent_);
  diary.setReadDate(day);
  diary.exec();
}

}  // namespace nephelon

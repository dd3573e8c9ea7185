/*
 * Opens the window's dialogs over one parent widget and gives each the objects it works with. Most
 * are built on the stack, run by exec() and gone when the call returns, so they start afresh each
 * time. The trace editor is the exception: it is created at first use and kept. The two file
 * choosers return a path, or an empty string when cancelled.
 */
#include "views/ProgramDialogs.h"

#include "app/ErrorReporter.h"
#include "core/Env.h"
#include "diary/DayDiaryWindow.h"
#include "mqtt/MqttConnectionTest.h"
#include "prefs/FileDialogs.h"
#include "prefs/PreferencesDialog.h"
#include "prefs/Settings.h"
#include "prefs/SettingsStore.h"
#include "remote/RemoteClientWindow.h"
#include "tray/AboutBox.h"
#include "views/TraceEditorDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace nephelon {

namespace {

// The preferences' Test waits no longer for the broker.
constexpr int kMqttTestTimeoutMs = 5000;

}  // namespace

ProgramDialogs::ProgramDialogs(const Env& env, const Settings& settings, PreferencesPresenter& preferences,
                               SettingsStore& store, ErrorReporter& reporter)
    : env_(env), settings_(settings), preferences_(preferences), store_(store), reporter_(reporter) {}

// The trace editor is a child of the window, which takes it when it goes.
ProgramDialogs::~ProgramDialogs() = default;

std::optional<TraceChoice> ProgramDialogs::editTrace(int nextTraceNumber) {
  // The pointer is null before the first use and again once the parent has deleted the editor;
  // either way a new one is made. An editor that exists keeps the parent it was made with, even
  // after setParentWidget().
  if (traceEditor_.isNull()) traceEditor_ = new TraceEditorDialog(env_, settings_, parent_);
  return traceEditor_->edit(nextTraceNumber);
}

void ProgramDialogs::showAbout() {
  const QString misc = QStringLiteral("Misc");
  AboutBox box(env_.ui(), store_.read(misc, QStringLiteral("AboutMail"), QString()),
               store_.read(misc, QStringLiteral("AboutWeb"), QString()), parent_);
  box.exec();
}

void ProgramDialogs::showPreferences() {
  PreferencesDialog dialog(
      env_, preferences_,
      [this](const QString& subject, const QString& message) { return reporter_.sendMail(subject, message); }, parent_);
  // The settings to test come from the dialog as an argument, not from settings_.
  dialog.setMqttTester([](const MqttSettings& mqtt) { return testMqttConnection(mqtt, kMqttTestTimeoutMs); });
  // An empty tester is not handed on, so the dialog sees that there is none.
  if (testAlarms_) dialog.setAlarmTester(testAlarms_);
  dialog.exec();
}

void ProgramDialogs::showRemoteClient() {
  // The window gets a function rather than a copy, so each call yields the database setting as it
  // is at that moment.
  RemoteClientWindow window(
      env_, store_, [this] { return settings_.data().database; }, parent_);
  window.exec();
}

QString ProgramDialogs::chooseCsvFile() {
  QString path = QFileDialog::getSaveFileName(parent_, QStringLiteral("Save as CSV"), QStringLiteral("history.csv"),
                                              QStringLiteral("CSV file (*.csv)"));
  // A cancelled choice must stay empty rather than become ".csv". A typed "june" becomes
  // "june.csv", while "june.txt" is kept.
  if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
  return path;
}

QString ProgramDialogs::chooseReportFile(const QString& proposedName) {
  // Qt's save dialog with its overwrite question: a report saved over
  // another file is a choice worth confirming.
  QString path = QFileDialog::getSaveFileName(parent_, QStringLiteral("Save As"), proposedName,
                                              FileDialogs::qtFilter(QStringLiteral("Text file|*.txt|All Files|*.*")));
  if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
  return path;
}

void ProgramDialogs::showDayDiary(DateTime day) {
  DayDiaryWindow diary(
      env_, [this] { return settings_.data().database; }, parent_);
  // The day is opened first because exec() returns only when the diary closes.
  diary.openDay(day);
  diary.exec();
}

}  // namespace nephelon

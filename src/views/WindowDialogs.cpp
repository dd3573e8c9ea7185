/*
 * Answers every dialog request with a message naming the dialog, then returns what a cancelled
 * dialog would, no trace or an empty file name, so callers need no case of their own for it.
 */
#include "views/WindowDialogs.h"

#include "core/UserInterface.h"

namespace nephelon {

// The text given becomes the start of the sentence, so callers pass it capitalised: "The day diary
// is not available in this version yet."
void NoWindowDialogs::notThereYet(const QString& dialog) {
  ui_.messageBox(QStringLiteral("%1 is not available in this version yet.").arg(dialog), QStringLiteral("Nephelon"),
                 MessageIcon::Information);
}

std::optional<TraceChoice> NoWindowDialogs::editTrace(int) {
  notThereYet(QStringLiteral("The trace editor"));
  return std::nullopt;
}

void NoWindowDialogs::showAbout() { notThereYet(QStringLiteral("The about box")); }
void NoWindowDialogs::showPreferences() { notThereYet(QStringLiteral("The Preferences dialog")); }
void NoWindowDialogs::showRemoteClient() { notThereYet(QStringLiteral("Remote Data D/L")); }
void NoWindowDialogs::showDayDiary(DateTime) { notThereYet(QStringLiteral("The day diary")); }

QString NoWindowDialogs::chooseCsvFile() {
  notThereYet(QStringLiteral("Save as CSV"));
  return {};
}

QString NoWindowDialogs::chooseReportFile(const QString& /*proposedName*/) {
  notThereYet(QStringLiteral("Save As"));
  return {};
}

}  // namespace nephelon

/*
 * Runs an import on the calling thread behind a modal progress dialog with a Cancel button.
 * runImportWithProgress() wraps the caller's user interface and error reporting so that the dialog
 * is hidden before a message box or an error report, and hands the importer an Env made of the
 * wrappers. From inside the import, update() repaints, lets events through and answers whether to
 * go on.
 */
#include "import/ImportProgressDialog.h"

#include "import/ImportForSource.h"
#include "import/ImportTitles.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <cmath>

namespace nephelon {

namespace {

// The run's user interface, but the progress dialog goes before a message
// shows, and the dialog stands for the busy pointer.
class BehindProgress final : public UserInterface {
 public:
  BehindProgress(UserInterface& next, QProgressDialog& dialog) : next_(next), dialog_(&dialog) {}
  MessageAnswer messageBox(const QString& text, const QString& title, MessageIcon icon,
                           MessageButtons buttons) override {
    if (dialog_) dialog_->hide();
    return next_.messageBox(text, title, icon, buttons);
  }
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override {
    return next_.inputBox(prompt, title, defaultText);
  }
  QString pickFile(const QString& filter) override { return next_.pickFile(filter); }
  qint32 pickColour(qint32 current) override { return next_.pickColour(current); }
  void pushBusyPointer() override {}
  void popBusyPointer() override {}

 private:
  UserInterface& next_;
  // Null once the dialog is destroyed, so a later message skips hide() and is still passed on.
  QPointer<QProgressDialog> dialog_;
};

// The run's own error reporting, for an Env with another user interface;
// the progress dialog goes first here too.
class SameErrors final : public ErrorSink {
 public:
  SameErrors(const Env& env, QProgressDialog& dialog) : env_(env), dialog_(&dialog) {}
  void reportError(const QString& message) override {
    if (dialog_) dialog_->hide();
    env_.reportError(message);
  }

 private:
  const Env& env_;
  QPointer<QProgressDialog> dialog_;
};

// Both texts go in with one arg() call, so a file name that itself contains %2 stays as it is;
// chained calls would put the count into the name.
QString progressText(const QString& fileName, int count) {
  return QStringLiteral("Importing %1\n%2").arg(fileName, importedMessage(count));
}

}  // namespace

QString importCancelledMessage(int count) { return QStringLiteral("Import cancelled, ") + importedMessage(count); }

ImportProgressDialog::ImportProgressDialog(const QString& importFile, QWidget* parent)
    : QProgressDialog(parent), fileName_(QFileInfo(importFile).fileName()) {
  setObjectName(QStringLiteral("ImportProgressDialog"));
  setWindowTitle(importMessageTitle());
  setLabelText(progressText(fileName_, 0));
  setCancelButtonText(QStringLiteral("Cancel"));
  setRange(0, kSteps);
  setValue(0);
  // A share of 1 gives 1000, the maximum, where auto reset would reset the dialog while the
  // importer may still be at work.
  setAutoReset(false);
  setAutoClose(false);
  setMinimumDuration(0);
  setMinimumWidth(360);
  setWindowModality(Qt::WindowModal);
}

bool ImportProgressDialog::update(const ImportProgress& p) {
  if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= kRepaintMilliseconds) {
    // A share of 0.4567 becomes step 457 of 1000. In a modal dialog setValue() may process events
    // itself, so it stays inside the time check.
    setValue(static_cast<int>(std::lround(p.share * kSteps)));
    setLabelText(progressText(fileName_, p.imported));
    QCoreApplication::processEvents();
    // Started after the events have run, so the time they took does not shorten the next interval.
    sinceRepaint_.start();
  }
  return !wasCanceled();
}

bool runImportWithProgress(QWidget* parent, const Env& env, const QString& primaryDb, const QString& importFile,
                           qint32 sourceId, int sourceType) {
  // Nothing to do: no dialog flashes up.
  if (importFile.isEmpty() || primaryDb.isEmpty()) return false;
  ImportProgressDialog dialog(importFile, parent);
  BehindProgress ui(env.ui(), dialog);
  SameErrors errors(env, dialog);
  const Env importEnv(env.clock(), ui, errors);
  dialog.show();
  QCoreApplication::processEvents();
  const ImportResult result = importForSource(importEnv, primaryDb, importFile, sourceId, sourceType,
                                              [&](const ImportProgress& p) { return dialog.update(p); });
  dialog.hide();
  if (result.end == ImportEnd::Cancelled) {
    // Goes to the caller's own interface, as the dialog is hidden by now; other ends get no
    // message here.
    env.ui().messageBox(importCancelledMessage(result.imported), importMessageTitle(), MessageIcon::Information,
                        MessageButtons::Ok);
  }
  return result.completed();
}

}  // namespace nephelon

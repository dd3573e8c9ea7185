#pragma once
// The "Import Data" of the source editor with a progress dialog around it:
// how much of the file is read, how many records are in, and Cancel.
//
// The import runs on this thread, as every database operation of the
// program does; the dialog's callback processes pending events at most
// every kRepaintMilliseconds (and only there), so the windows stay painted
// and Cancel is clicked while the import runs. A worker thread would need
// its own connection and would have to carry the importers' message boxes
// and error reports back to this thread; here they stay where they are.
// Whatever runs from those events must not write to the database being
// imported into (the cycle timer is stopped while the preferences are
// open, which is where the import is started from).
//
// Cancel stops the import once the rows read so far are committed and
// shows "Import cancelled, N records imported" titled "Data Import"; an
// import of the same file later adds the rest. The importers' own messages
// (the count, their errors) stay as they are; the progress dialog is
// hidden before any of them shows. Instead of the busy pointer the dialog itself
// says the import is busy, so Cancel is not under an hourglass.

#include "core/Env.h"
#include "import/ImportProgress.h"

#include <QElapsedTimer>
#include <QProgressDialog>

namespace nephelon {

class ImportProgressDialog : public QProgressDialog {
  Q_OBJECT

 public:
  static constexpr int kRepaintMilliseconds = 40;
  static constexpr int kSteps = 1000;

  ImportProgressDialog(const QString& importFile, QWidget* parent = nullptr);

  // The importer's callback: shows p when due and lets events through;
  // false once Cancel was pressed.
  [[nodiscard]] bool update(const ImportProgress& p);

 private:
  QString fileName_;
  QElapsedTimer sinceRepaint_;
};

// The source editor's import (importForSource, ImportForSource.h) with the
// dialog over parent; the same arguments and result besides parent.
[[nodiscard]] bool runImportWithProgress(QWidget* parent, const Env& env, const QString& primaryDb,
                                         const QString& importFile, qint32 sourceId, int sourceType);

// The text shown when an import was cancelled.
[[nodiscard]] QString importCancelledMessage(int count);

}  // namespace nephelon

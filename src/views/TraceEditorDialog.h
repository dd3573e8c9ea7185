#pragma once
// The trace editor "New Trace": the widgets over a TraceEditor.
// The window keeps one for the whole run and calls edit() for each "Add New
// Trace"; the dialog loads its lists at the first call and keeps its
// selections, offset and colour sample between calls.
//
// Only "Add" (when its checks pass) and "Cancel" (also Escape) hide it; the
// close box and close() do nothing, so the window should be its parent: it
// goes with the window at shutdown. Enter is "Add".

#include "graph/TraceEditor.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TraceEditorDialog;
}

namespace nephelon {

class Settings;

class TraceEditorDialog final : public QDialog {
  Q_OBJECT

 public:
  // The sources come from the settings' primary database at the first edit().
  TraceEditorDialog(const Env& env, const Settings& settings, QWidget* parent = nullptr);
  ~TraceEditorDialog() override;

  // clearForm, proposeTraceColour(nextTraceNumber), then modal until "Add" or
  // "Cancel": the trace, or nothing when cancelled.
  [[nodiscard]] std::optional<TraceChoice> edit(int nextTraceNumber);

  [[nodiscard]] const TraceEditor& editor() const { return editor_; }

 public slots:
  // Escape and "Cancel".
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void fillLists();
  void showState();
  void add();

  const Settings& settings_;
  TraceEditor editor_;
  std::unique_ptr<Ui::TraceEditorDialog> ui_;
};

}  // namespace nephelon

#pragma once
// The dialogs the main window opens: the trace editor, the about box, the
// preferences, the remote data client, the day diary and the files the
// window saves to. Each is modal; the window stops the refresh cycle around
// those that need it. Whoever builds the window passes the real ones;
// NoWindowDialogs says in a plain message that a dialog is not there yet.

#include "core/DateTime.h"
#include "graph/HistoryGraph.h"

#include <optional>

namespace nephelon {

class UserInterface;

class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;
  // The trace editor, proposing the colour of trace nextTraceNumber;
  // nothing when cancelled.
  [[nodiscard]] virtual std::optional<TraceChoice> editTrace(int nextTraceNumber) = 0;
  virtual void showAbout() = 0;
  virtual void showPreferences() = 0;
  virtual void showRemoteClient() = 0;
  virtual void showDayDiary(DateTime day) = 0;
  // The file to save the history chart's points to as CSV; empty when
  // cancelled.
  [[nodiscard]] virtual QString chooseCsvFile() = 0;
  // The file to save the climate report to, proposing proposedName; empty
  // when cancelled.
  [[nodiscard]] virtual QString chooseReportFile(const QString& proposedName) = 0;
};

class NoWindowDialogs final : public WindowDialogs {
 public:
  explicit NoWindowDialogs(UserInterface& ui) : ui_(ui) {}
  [[nodiscard]] std::optional<TraceChoice> editTrace(int nextTraceNumber) override;
  void showAbout() override;
  void showPreferences() override;
  void showRemoteClient() override;
  void showDayDiary(DateTime day) override;
  [[nodiscard]] QString chooseCsvFile() override;
  [[nodiscard]] QString chooseReportFile(const QString& proposedName) override;

 private:
  void notThereYet(const QString& dialog);
  UserInterface& ui_;
};

}  // namespace nephelon

#pragma once
// The alarms of a run (--headless, --once, the window): the monitor, told
// of main's readings, with the alarm log and the alarm mail as its first
// listeners; more are added through monitor().addListener. The test alarm
// of the preferences goes through those two and the channels added to
// test(). Made once the settings are loaded; context and main outlive it.

#include "alarm/AlarmLog.h"
#include "alarm/AlarmMail.h"
#include "alarm/AlarmMonitor.h"
#include "cli/AlarmTest.h"

namespace nephelon {

class Main;
class RunContext;

class RunAlarms {
 public:
  RunAlarms(RunContext& context, Main& main);
  RunAlarms(const RunAlarms&) = delete;
  RunAlarms& operator=(const RunAlarms&) = delete;

  [[nodiscard]] AlarmMonitor& monitor() { return monitor_; }
  [[nodiscard]] AlarmTest& test() { return test_; }

 private:
  AlarmMonitor monitor_;
  AlarmLog log_;
  AlarmMail mail_;
  AlarmTest test_;
};

}  // namespace nephelon

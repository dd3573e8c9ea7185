/*
 * Wires up a run's alarms: main's readings reach the monitor, and the monitor tells the log and
 * the mail.
 */
#include "cli/RunAlarms.h"

#include "alarm/AlarmState.h"
#include "app/Main.h"
#include "cli/RunContext.h"

namespace nephelon {

// test_ takes log_ and mail_, so both must stay declared before it.
RunAlarms::RunAlarms(RunContext& context, Main& main)
    : monitor_(context.env(), context.settings(), alarmStatePath(context.store().fileName())),
      log_(context.env(), context.settings()),
      mail_(context.env(), context.settings(), context.mailer()),
      test_(context.env(), context.settings(), log_, mail_) {
  monitor_.addListener(log_);
  monitor_.addListener(mail_);
  main.addReadingObserver(monitor_);
}

}  // namespace nephelon

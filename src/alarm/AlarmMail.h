#pragma once
// The alarm mail, a channel of the alarms: with [Alarms] AlarmMail on,
// each raise and clear is mailed through the error mail's server, sender
// and login ([Misc] ErrorSMTP, ErrorFrom, ErrorUser, ErrorPass) to
// [Alarms] AlarmTo, else to the error mail's ErrorTo. The subject says
// which alarm and whether it was raised or cleared:
//
//   Nephelon Alarm: Garden: Temperature Out above 30
//   Nephelon Alarm cleared: Garden: Temperature Out above 30
//
// and the body is the alarm log's line. Sent on the cycle's thread, as the
// error mail is, within the mailer's time-outs. A mail that fails (or has
// no server, sender or recipients) is reported once, until one is sent
// again. Env, settings and mailer outlive it.

#include "alarm/AlarmEvent.h"
#include "app/Mailer.h"
#include "core/Env.h"
#include "core/Result.h"

#include <QString>

namespace nephelon {

class Settings;

class AlarmMail final : public AlarmListener {
 public:
  AlarmMail(const Env& env, const Settings& settings, Mailer& mailer)
      : env_(env), settings_(settings), mailer_(mailer) {}
  void alarmChanged(const AlarmEvent& event) override;
  // Mails event whether AlarmMail is on or not, and says why it was not
  // sent, without reporting it (the preferences' test alarm shows that).
  [[nodiscard]] Status send(const AlarmEvent& event);

  // The subject of event's mail.
  [[nodiscard]] static QString subject(const AlarmEvent& event);

 private:
  const Env& env_;
  const Settings& settings_;
  Mailer& mailer_;
  bool failing_ = false;
};

}  // namespace nephelon

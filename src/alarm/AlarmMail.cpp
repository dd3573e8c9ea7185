/*
 * Mails an alarm event through the configured server. alarmChanged obeys the AlarmMail setting and
 * reports the first of a run of failures; send ignores that setting and returns the reason to its
 * caller.
 */
#include "alarm/AlarmMail.h"

#include "alarm/AlarmLog.h"
#include "prefs/Settings.h"

namespace nephelon {

QString AlarmMail::subject(const AlarmEvent& event) {
  return QStringLiteral("Nephelon %1: %2: %3")
      .arg(event.on ? QStringLiteral("Alarm") : QStringLiteral("Alarm cleared"), event.source, event.text);
}

void AlarmMail::alarmChanged(const AlarmEvent& event) {
  // Leaving here keeps failing_ as it was, so switching the mail off and on does not make a
  // lasting failure be reported again.
  if (!settings_.alarms().mail) return;
  const Status sent = send(event);
  if (!sent && !failing_) env_.reportError(QStringLiteral("Alarm Mail Error: "), sent.error());
  failing_ = !sent;
}

Status AlarmMail::send(const AlarmEvent& event) {
  const MailSettings& server = settings_.mail();
  MailMessage mail;
  mail.SMTPHost = server.smtpHost;
  mail.From = server.from;
  mail.Recipient = settings_.alarms().to.isEmpty() ? server.to : settings_.alarms().to;
  mail.Username = server.user;
  mail.Password = server.password;
  mail.Subject = subject(event);
  mail.Message = alarmLogTime(event, env_) + u' ' + alarmLine(event);

  // Starts out as the settings error and is replaced only when host, sender and recipient are all
  // set; an empty user or password does not stop the mail.
  Result<bool> sent = Error(ErrorKind::InvalidInput, QStringLiteral("no mail server, sender or recipient is set "
                                                                    "(ErrorSMTP, ErrorFrom, AlarmTo or ErrorTo)"));
  if (!mail.SMTPHost.isEmpty() && !mail.From.isEmpty() && !mail.Recipient.isEmpty()) {
    const BusyPointer busy(env_.ui());
    sent = mailer_.Send(mail);
  }
  if (sent.ok()) return success();
  return Error(sent.failure().kind(),
               QStringLiteral("the mail of \"%1\" was not sent: %2").arg(mail.Subject, sent.error()));
}

}  // namespace nephelon

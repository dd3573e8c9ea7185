/*
 * Delivers an error message by whichever ways suit the run: always to the echo stream if one is
 * set, then to a message box when someone is there, or else to the log and by mail. Each step runs
 * through attempt, so a failing one does not keep the others from running. Settings are read at
 * the time of each report through the reference held.
 */
#include "app/ErrorReporter.h"

#include <QFile>

#include "core/DateFormat.h"
#include "prefs/Settings.h"

namespace nephelon {

namespace {

const QString kErrorTitle = QStringLiteral("Nephelon Error");
const QString kMailErrorTitle = QStringLiteral("Mail Error");

// Runs one step of a report; a failure inside it must not stop the next.
template <typename Step>
void attempt(Step&& step) noexcept {
  // The function is noexcept, so an exception let through here would end the program.
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

ErrorReporter::ErrorReporter(const Env& env, const Settings& settings, Mailer& mailer)
    : env_(env), settings_(settings), mailer_(mailer) {}

QString ErrorReporter::timeStamp() const { return formatDateTime(env_.clock().now(), u"dd-mmm-yyyy HH:nn:ss "); }

QString ErrorReporter::withoutPassword(const QString& text) const {
  const QString& password = settings_.mail().password;
  // An empty password has to be ruled out first: it is contained in every text, and replacing it
  // would scatter the mask through the message.
  if (password.isEmpty() || !text.contains(password)) return text;
  QString masked = text;
  masked.replace(password, QStringLiteral("********"));
  return masked;
}

bool ErrorReporter::unattended() const { return forceUnattended_ || settings_.misc().unattended; }

void ErrorReporter::reportError(const QString& message) {
  attempt([&] { echo(message); });
  if (!unattended()) {
    attempt([&] { env_.ui().messageBox(message, kErrorTitle, MessageIcon::Critical); });
    return;
  }
  // An empty log setting ends the report here, so the mail below also depends on a log being set.
  if (settings_.misc().errorLog.isEmpty()) return;
  attempt([&] { appendToLog(timeStamp() + withoutPassword(message) + QStringLiteral("\r\n")); });
  if (settings_.mail().enabled) {
    attempt([&] { (void)sendMail(QStringLiteral("Nephelon Error ") + generalDateTime(env_.clock().now()), message); });
  }
}

void ErrorReporter::appendToLog(const QString& entry) const {
  QFile log(settings_.misc().errorLog);
  // A log that cannot be opened (missing folder, no permission) loses the
  // entry; there is nowhere left to report that.
  if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  log.write(entry.toUtf8());
}

// Returns true only when the mailer reports success. A missing server, sender or recipient gives
// false without a message. A failed mail is echoed and perhaps shown but never passed to
// reportError, which would try to mail it again.
bool ErrorReporter::sendMail(const QString& subject, const QString& message) {
  MailMessage mail;
  mail.SMTPHost = settings_.mail().smtpHost;
  mail.From = settings_.mail().from;
  mail.Recipient = settings_.mail().to;
  if (mail.SMTPHost.isEmpty() || mail.From.isEmpty() || mail.Recipient.isEmpty()) return false;
  mail.Username = settings_.mail().user;
  mail.Password = settings_.mail().password;
  mail.Subject = subject;
  mail.Message = message;

  Result<bool> sent = Error(ErrorKind::Other, QString());
  {
    // Confined to this block so that it is gone before a message box can open.
    const BusyPointer busy(env_.ui());
    sent = mailer_.Send(mail);
  }
  if (sent.ok()) return true;
  const QString description = withoutPassword(sent.error());
  attempt([&] { echo(kMailErrorTitle + QStringLiteral(": ") + description); });
  if (!unattended()) {
    attempt([&] { env_.ui().messageBox(description, kMailErrorTitle, MessageIcon::Critical); });
  }
  return false;
}

void ErrorReporter::echo(const QString& text) const {
  if (echo_ == nullptr) return;
  QString line = timeStamp() + withoutPassword(text);
  // The pair is replaced first, so a CR LF leaves one blank and each report stays on one line.
  line.replace(QLatin1String("\r\n"), QLatin1String(" "));
  line.replace(QLatin1Char('\r'), QLatin1Char(' '));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QByteArray bytes = line.toUtf8();
  // The text goes in as an argument, not as the format, since it may contain percent signs.
  std::fprintf(echo_, "%s\n", bytes.constData());
  std::fflush(echo_);
}

}  // namespace nephelon

#pragma once
// The mail port: one message with the seven settings the error reporter
// hands over, and a sender. A Mailer keeps nothing between sends; each Send
// connects, delivers and disconnects. Implementations never throw: failure
// comes back as the description the user is shown.

#include <QString>

#include "core/Result.h"

namespace nephelon {

struct MailMessage {
  QString SMTPHost;   // "host", "host:port", "smtp://host:port" or "smtps://host:port"
  QString From;       // sender address, optionally "Name <address>"
  QString Recipient;  // one or more addresses separated by ";"
  QString Username;   // empty: no AUTH
  QString Password;
  QString Subject;
  QString Message;  // plain text
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // True once the server has accepted the message for every recipient.
  [[nodiscard]] virtual Result<bool> Send(const MailMessage& mail) = 0;
};

}  // namespace nephelon

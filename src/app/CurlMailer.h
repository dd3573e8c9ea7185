#pragma once
// Sends a MailMessage over SMTP with libcurl, one connection per Send.
//
// SMTPHost takes "host", "host:port", "smtp://host[:port]" (port 25,
// STARTTLS whenever the server offers it) or "smtps://host[:port]" (port
// 465, TLS from the start). AUTH is used only when a user name is set.
// Recipients are split at ";". Every Send ends within the total time-out, so
// a dead or silent server cannot hold up the caller for long. The password
// goes to the server only; it is never logged or part of a failure text.
//
// libcurl is loaded at the first Send (app/CurlLibrary.h); a program that
// sends no mail never loads it. Send on the thread that runs the program's
// other work.

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <chrono>

#include "app/Mailer.h"

namespace nephelon {

class CurlMailer final : public Mailer {
 public:
  static constexpr std::chrono::seconds kConnectTimeout{10};
  static constexpr std::chrono::seconds kTotalTimeout{30};

  // Time-outs longer than the defaults are cut to them.
  explicit CurlMailer(std::chrono::seconds connectTimeout = kConnectTimeout,
                      std::chrono::seconds totalTimeout = kTotalTimeout);
  ~CurlMailer() override = default;
  CurlMailer(const CurlMailer&) = delete;
  CurlMailer& operator=(const CurlMailer&) = delete;

  [[nodiscard]] Result<bool> Send(const MailMessage& mail) override;

  // The URL curl is given for an SMTPHost setting, with the port spelled
  // out; an error for an address it cannot be.
  [[nodiscard]] static Result<QByteArray> serverUrl(const QString& smtpHost);
  // The addresses of a Recipient setting: split at ";", blanks trimmed,
  // empty entries dropped.
  [[nodiscard]] static QStringList splitRecipients(const QString& recipients);
  // The mailbox part of "Name <address>", or the trimmed text itself.
  [[nodiscard]] static QString mailbox(const QString& address);
  // The message as sent: RFC 5322 headers and a UTF-8 plain-text body with
  // CR LF line ends.
  [[nodiscard]] static QByteArray composeMessage(const MailMessage& mail, const QDateTime& date);

 private:
  std::chrono::seconds connectTimeout_;
  std::chrono::seconds totalTimeout_;
};

}  // namespace nephelon

#pragma once
// A real SMTP server on 127.0.0.1 for the length of a test: smtp_sink.py
// (aiosmtpd) on a port it picks, writing each message it receives into a
// temporary folder together with how Python's email parser reads it.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <vector>

namespace nephelon::testing {

class SmtpSink {
 public:
  // With a user name, the server refuses mail until AUTH with these
  // credentials succeeds.
  explicit SmtpSink(const QString& user = {}, const QString& password = {});
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  // 0 when the server did not come up (error() says why).
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] const QString& error() const { return error_; }
  [[nodiscard]] QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

  // Every message received so far, in the order of arrival.
  [[nodiscard]] std::vector<QJsonObject> messages() const;
  // The raw bytes of message number index (0-based) as received.
  [[nodiscard]] QByteArray raw(std::size_t index) const;

 private:
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
  QString error_;
};

}  // namespace nephelon::testing

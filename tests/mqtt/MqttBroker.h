#pragma once
// Debian's mosquitto broker as a test's own process: on a free loopback
// port, with the test's config lines (a password file, a TLS listener),
// stopped and started again on the same port, killed when it goes.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <memory>

namespace nephelon::testing {

class MqttBroker {
 public:
  // folder: where its config and files go. extra: further config lines for
  // the listener (after "listener PORT 127.0.0.1").
  explicit MqttBroker(const QString& folder, const QByteArray& extra = "allow_anonymous true\n");
  ~MqttBroker();
  MqttBroker(const MqttBroker&) = delete;
  MqttBroker& operator=(const MqttBroker&) = delete;

  // Starts it and waits until it takes connections; false (with its output
  // in log()) when it does not.
  [[nodiscard]] bool start();
  void stop();
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] QString log() const { return log_; }

 private:
  QString folder_;
  QByteArray extra_;
  int port_ = 0;
  std::unique_ptr<QProcess> process_;
  QString log_;
};

// A port nothing listens on at the moment.
[[nodiscard]] int freeLoopbackPort();

}  // namespace nephelon::testing

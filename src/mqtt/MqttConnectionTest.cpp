/*
 * Takes a temporary MqttClient through connecting, publishing and acknowledgement, polling every
 * 10 ms. One deadline covers both waits, and the first linkDown reason, written on the library's
 * thread and read here under a mutex, ends either of them early.
 */
#include "mqtt/MqttConnectionTest.h"

#include "mqtt/MqttClient.h"

#include <QDeadlineTimer>
#include <QThread>
#include <mutex>

namespace nephelon {

Result<QString> testMqttConnection(const MqttSettings& mqtt, int timeoutMs) {
  if (mqtt.host.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("no broker is set (Host in [Mqtt])"));
  MqttClient client(mqtt);
  std::mutex mutex;
  QString why;
  // Direct: the caller may have no event loop to queue them to.
  QObject::connect(
      &client, &MqttClient::linkDown, &client,
      [&](const QString& reason, bool refused) {
        const std::lock_guard lock(mutex);
        // Only the first reason is kept, since the library goes on retrying and later failures
        // would replace it. The prefix completes the sentence begun by broker.
        if (why.isEmpty())
          why = (refused ? QStringLiteral("refused the connection: ") : QStringLiteral("cannot be reached: ")) + reason;
      },
      Qt::DirectConnection);
  const auto failure = [&]() {
    const std::lock_guard lock(mutex);
    return why;
  };
  const QString broker = QStringLiteral("the MQTT broker at %1").arg(client.address());
  if (const Status started = client.start(std::nullopt); !started) return started.failure();
  const QDeadlineTimer deadline(timeoutMs);
  while (!client.isConnected() && failure().isEmpty() && !deadline.hasExpired()) QThread::msleep(10);
  if (!client.isConnected()) {
    const QString reason = failure();
    // Whole seconds only: 2500 ms is told as 2 s.
    return Error(ErrorKind::Peer,
                 reason.isEmpty() ? QStringLiteral("%1 did not answer within %2 s").arg(broker).arg(timeoutMs / 1000)
                                  : QStringLiteral("%1 %2").arg(broker, reason));
  }
  // QoS 1, so that the broker must acknowledge it; not retained, so it does not linger on the
  // topic.
  const QByteArray topic = (mqtt.topic + QStringLiteral("/test")).toUtf8();
  if (!client.publish({topic, QByteArrayLiteral("Nephelon test message"), 1, false}))
    return Error(ErrorKind::Peer, QStringLiteral("%1 refused the test message").arg(broker));
  while (client.unacknowledged() > 0 && failure().isEmpty() && !deadline.hasExpired()) QThread::msleep(10);
  // The count decides, not what ended the loop: an acknowledgement that arrived just before the
  // deadline still means success.
  if (client.unacknowledged() > 0) {
    const QString reason = failure();
    return Error(ErrorKind::Peer,
                 QStringLiteral("%1 did not take the test message%2")
                     .arg(broker, reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')'));
  }
  return QStringLiteral("%1 took a test message on %2").arg(broker, QString::fromUtf8(topic));
}

}  // namespace nephelon

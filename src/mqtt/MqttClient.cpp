/*
 * Keeps one broker connection on libmosquitto's own thread and turns its callbacks into Qt
 * signals. start opens the library, sets the client up and starts the thread; publish hands
 * messages over, and stop ends the thread before the client is destroyed. The two threads share
 * the atomic connection flag and count, the set of unacknowledged message ids and the last log
 * line, the latter two each under its own mutex.
 */
#include "mqtt/MqttClient.h"

#include "mqtt/LazyMosquitto.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>

namespace nephelon {

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr unsigned kReconnectMinSeconds = 1;
constexpr unsigned kReconnectMaxSeconds = 120;

// MOSQ_ERR_ERRNO says only that the reason is in errno, so this must run before another call can
// change it.
QString libraryError(int code) {
  if (code == MOSQ_ERR_ERRNO) return QString::fromLocal8Bit(std::strerror(errno));
  return QString::fromUtf8(mosquitto_strerror(code));
}

}  // namespace

MqttClient::MqttClient(MqttSettings settings, QObject* parent) : QObject(parent), settings_(std::move(settings)) {}

// The library's thread holds a pointer to this object, so it must end before the members go.
MqttClient::~MqttClient() { stop(); }

QString MqttClient::address() const { return QStringLiteral("%1:%2").arg(settings_.host).arg(settings_.port); }

// Callbacks, login, TLS and will are all set before connecting: login and will travel in the
// connection request itself.
Status MqttClient::start(const std::optional<MqttMessage>& will) {
  if (Status opened = openMosquitto(); !opened) return opened;
  // Twelve random hex digits make the id differ between processes; a broker drops the older of two
  // clients with the same id.
  const QByteArray id = QStringLiteral("nephelon-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12)).toUtf8();
  client_ = mosquitto_new(id.constData(), true, this);
  if (client_ == nullptr) return Error(ErrorKind::Io, QStringLiteral("no MQTT client could be made"));
  mosquitto_connect_callback_set(client_, &MqttClient::onConnect);
  mosquitto_disconnect_callback_set(client_, &MqttClient::onDisconnect);
  mosquitto_publish_callback_set(client_, &MqttClient::onPublish);
  mosquitto_log_callback_set(client_, &MqttClient::onLog);
  (void)mosquitto_reconnect_delay_set(client_, kReconnectMinSeconds, kReconnectMaxSeconds, true);
  // Without a user the password is ignored and the login is anonymous. An empty password is passed
  // as null, meaning none.
  if (!settings_.user.isEmpty()) {
    const QByteArray user = settings_.user.toUtf8();
    const QByteArray password = settings_.password.toUtf8();
    (void)mosquitto_username_pw_set(client_, user.constData(), password.isEmpty() ? nullptr : password.constData());
  }
  if (settings_.tls) {
    const QByteArray ca = settings_.caFile.toLocal8Bit();
    if (const int rc = mosquitto_tls_set(client_, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        rc != MOSQ_ERR_SUCCESS) {
      // The thread has not started yet; client_ stays set until stop() destroys it, with looping_
      // still false.
      return Error(ErrorKind::InvalidInput,
                   QStringLiteral("the TLS set-up with %1 was refused: %2").arg(settings_.caFile, libraryError(rc)));
    }
  }
  if (will) {
    (void)mosquitto_will_set(client_, will->topic.constData(), static_cast<int>(will->payload.size()),
                             will->payload.constData(), will->qos, will->retain);
  }
  const QByteArray host = settings_.host.toUtf8();
  const int rc = mosquitto_connect_async(client_, host.constData(), settings_.port, kKeepAliveSeconds);
  // Taken now because starting the thread may overwrite errno.
  const QString why = rc == MOSQ_ERR_SUCCESS ? QString() : libraryError(rc);
  // The library's thread tries again with its growing pause, whether or not
  // the first attempt got through.
  if (const int loop = mosquitto_loop_start(client_); loop != MOSQ_ERR_SUCCESS) {
    return Error(ErrorKind::Io, QStringLiteral("the MQTT client's thread could not start: %1").arg(libraryError(loop)));
  }
  looping_ = true;
  if (!why.isEmpty()) emit linkDown(why, false);
  return success();
}

bool MqttClient::publish(const MqttMessage& message) {
  if (client_ == nullptr) return false;
  // QoS 0 needs a live connection; QoS 1 is queued by the library while offline.
  if (message.qos == 0 && !connected_.load()) return false;
  // Held across the call: the acknowledgement may come before it returns.
  const std::lock_guard lock(pendingMutex_);
  // At 999 waiting one more is taken; at 1000 it is refused. QoS 0 is not counted.
  if (message.qos > 0 && pending_.size() >= kMaxUnacknowledged) return false;
  int mid = 0;
  const int rc = mosquitto_publish(client_, &mid, message.topic.constData(), static_cast<int>(message.payload.size()),
                                   message.payload.constData(), message.qos, message.retain);
  if (rc != MOSQ_ERR_SUCCESS) return false;
  if (message.qos > 0) pending_.insert(mid);
  return true;
}

int MqttClient::unacknowledged() const {
  const std::lock_guard lock(pendingMutex_);
  return static_cast<int>(pending_.size());
}

// Each round runs events for up to 20 ms, then sleeps 10. The last processEvents delivers signals
// queued meanwhile. With nothing waiting the result is true at once.
bool MqttClient::waitForAcknowledged(int milliseconds) {
  const QDeadlineTimer deadline(milliseconds);
  while (unacknowledged() > 0 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  QCoreApplication::processEvents();
  return unacknowledged() <= 0;
}

void MqttClient::stop() {
  if (client_ == nullptr) return;
  // Read before disconnecting, because onDisconnect clears the flag on the library's thread.
  const bool wasConnected = connected_.load();
  (void)mosquitto_disconnect(client_);
  // A thread between attempts sleeps up to the longest pause: not waited for.
  if (looping_) (void)mosquitto_loop_stop(client_, !wasConnected);
  looping_ = false;
  mosquitto_destroy(client_);
  client_ = nullptr;
  connected_ = false;
}

// The callbacks run on the library's thread. The flag is set before linkUp, so a directly
// connected slot already sees isConnected() true.
void MqttClient::onConnect(mosquitto*, void* self, int code) {
  auto* client = static_cast<MqttClient*>(self);
  if (code == 0) {
    client->connected_ = true;
    emit client->linkUp();
    return;
  }
  emit client->linkDown(QString::fromUtf8(mosquitto_connack_string(code)), true);
}

void MqttClient::onDisconnect(mosquitto*, void* self, int code) {
  auto* client = static_cast<MqttClient*>(self);
  client->connected_ = false;
  if (code == 0) return;  // asked for
  emit client->linkDown(client->lastLogOr(libraryError(code)), false);
}

void MqttClient::onPublish(mosquitto*, void* self, int mid) {
  auto* client = static_cast<MqttClient*>(self);
  const std::lock_guard lock(client->pendingMutex_);
  // QoS 0 ids were never inserted, so erase gives 0 and they are not counted.
  if (client->pending_.erase(mid) > 0) ++client->acknowledged_;
}

void MqttClient::onLog(mosquitto*, void* self, int level, const char* text) {
  // Warnings are only remembered, as the reason for a later disconnect; errors are also signalled
  // while not connected.
  if ((level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) == 0 || text == nullptr) return;
  auto* client = static_cast<MqttClient*>(self);
  const QString line = QString::fromUtf8(text);
  {
    const std::lock_guard lock(client->logMutex_);
    client->lastLog_ = line;
  }
  // A TLS handshake that fails says so only here.
  if ((level & MOSQ_LOG_ERR) != 0 && !client->connected_.load()) emit client->linkDown(line, false);
}

QString MqttClient::lastLogOr(const QString& fallback) {
  const std::lock_guard lock(logMutex_);
  QString why = lastLog_.isEmpty() ? fallback : lastLog_;
  // Cleared once used, so that a later break does not repeat an old reason.
  lastLog_.clear();
  return why;
}

}  // namespace nephelon

#pragma once
// One connection to an MQTT broker through libmosquitto (opened on first
// use, mqtt/LazyMosquitto.h). The connection, its reconnects (1 s growing to
// 2 min) and every send run on the library's own thread; nothing here waits
// for the broker except waitForAcknowledged, which is bounded.
//
// Owned and driven from one thread (its owner's). The library's thread only
// counts and signals: linkUp and linkDown arrive queued on the owner's
// thread, so they need its event loop (or waitForAcknowledged's).

#include "core/Result.h"
#include "mqtt/MqttMessage.h"
#include "prefs/Settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>

struct mosquitto;

namespace nephelon {

class MqttClient : public QObject {
  Q_OBJECT

 public:
  // Queued QoS 1 messages not yet taken by the broker are let go beyond
  // this many, so a broker gone for days does not fill the memory.
  static constexpr int kMaxUnacknowledged = 1000;

  explicit MqttClient(MqttSettings settings, QObject* parent = nullptr);
  ~MqttClient() override;
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  // Starts connecting, with will (if any) left by the broker should the
  // connection break. A failure only when the library or the client cannot
  // be had, or the TLS files are refused; a broker that cannot be reached
  // is told by linkDown, not here.
  [[nodiscard]] Status start(const std::optional<MqttMessage>& will);
  // Queues message; never waits. False when it was let go (not connected
  // for QoS 0, too much unacknowledged, or the library refused it).
  bool publish(const MqttMessage& message);
  // Runs the owner's events until every QoS 1 message published so far is
  // acknowledged, or milliseconds pass; true when all were.
  bool waitForAcknowledged(int milliseconds);
  // Disconnects cleanly (no will) and stops the library's thread.
  void stop();

  [[nodiscard]] bool isConnected() const { return connected_.load(); }
  [[nodiscard]] int acknowledged() const { return acknowledged_.load(); }
  [[nodiscard]] int unacknowledged() const;
  [[nodiscard]] QString address() const;

 signals:
  void linkUp();
  // The connection failed or broke (refused: the broker answered, and
  // turned the connection down); why, for a person.
  void linkDown(const QString& why, bool refused);

 private:
  static void onConnect(mosquitto* client, void* self, int code);
  static void onDisconnect(mosquitto* client, void* self, int code);
  static void onPublish(mosquitto* client, void* self, int mid);
  static void onLog(mosquitto* client, void* self, int level, const char* text);
  // The library's last error line (the TLS library's reason, mostly) or fallback.
  QString lastLogOr(const QString& fallback);

  const MqttSettings settings_;
  mosquitto* client_ = nullptr;
  bool looping_ = false;
  std::atomic<bool> connected_{false};
  std::atomic<int> acknowledged_{0};
  // The message ids of the QoS 1 messages the broker has not taken yet
  // (the library tells of QoS 0 ones being sent the same way).
  mutable std::mutex pendingMutex_;
  std::set<int> pending_;
  std::mutex logMutex_;
  QString lastLog_;
};

}  // namespace nephelon

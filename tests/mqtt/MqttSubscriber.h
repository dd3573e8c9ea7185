#pragma once
// A subscriber on a test's broker through libmosquitto, as any home
// automation would be: every message of the topics it follows kept in
// order, retained ones marked, for a test to wait for.

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace nephelon::testing {

struct ReceivedMessage {
  QByteArray topic;
  QByteArray payload;
  bool retained = false;
};

class MqttSubscriber {
 public:
  MqttSubscriber() = default;
  ~MqttSubscriber();
  MqttSubscriber(const MqttSubscriber&) = delete;
  MqttSubscriber& operator=(const MqttSubscriber&) = delete;

  // Connects to 127.0.0.1:port and follows pattern ("#"); false when it
  // cannot within a few seconds.
  [[nodiscard]] bool follow(int port, const QByteArray& pattern = "#");
  // The first message on topic from the index from on (counting every
  // message received), waiting up to milliseconds; its index in index.
  [[nodiscard]] std::optional<ReceivedMessage> waitFor(const QByteArray& topic, int milliseconds, std::size_t from = 0,
                                                       std::size_t* index = nullptr);
  // Every message received so far.
  [[nodiscard]] std::vector<ReceivedMessage> received();

 private:
  static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
  static void onConnect(mosquitto*, void* self, int code);
  static void onSubscribe(mosquitto*, void* self, int, int, const int*);

  mosquitto* client_ = nullptr;
  QByteArray pattern_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ReceivedMessage> messages_;
  bool subscribed_ = false;
};

}  // namespace nephelon::testing

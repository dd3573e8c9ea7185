/*
 * Records what a broker sends for one subscription, so that a test can wait for a message or look
 * through all that came. follow() comes first: it connects and starts libmosquitto's network
 * thread, on which the three callbacks run: connecting leads to subscribing, the broker's answer
 * sets subscribed_, and each message is added to messages_. The test's thread reads that list
 * through waitFor() and received(), with mutex_ guarding it and changed_ waking whoever waits.
 */
#include "mqtt/MqttSubscriber.h"

#include "mqtt/LazyMosquitto.h"

#include <chrono>
#include <mosquitto.h>

namespace nephelon::testing {

MqttSubscriber::~MqttSubscriber() {
  if (client_ == nullptr) return;
  (void)mosquitto_disconnect(client_);
  (void)mosquitto_loop_stop(client_, true);
  // Last, because the network thread uses the client and this object until loop_stop has ended it.
  mosquitto_destroy(client_);
}

bool MqttSubscriber::follow(int port, const QByteArray& pattern) {
  if (!openMosquitto()) return false;
  pattern_ = pattern;
  client_ = mosquitto_new(nullptr, true, this);
  if (client_ == nullptr) return false;
  mosquitto_connect_callback_set(client_, &MqttSubscriber::onConnect);
  mosquitto_message_callback_set(client_, &MqttSubscriber::onMessage);
  mosquitto_subscribe_callback_set(client_, &MqttSubscriber::onSubscribe);
  // Only prepares the connection, which the network thread then makes. A broker that does not
  // answer therefore shows as the 10 s below running out.
  if (mosquitto_connect_async(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return false;
  if (mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) return false;
  std::unique_lock lock(mutex_);
  // Waits for the broker's answer to the subscription, so that nothing published after a true
  // result is missed.
  return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return subscribed_; });
}

// Subscribes on every connection, as a clean session loses its subscriptions when the connection
// ends.
void MqttSubscriber::onConnect(mosquitto* client, void* self, int code) {
  auto* s = static_cast<MqttSubscriber*>(self);
  if (code != 0) return;
  (void)mosquitto_subscribe(client, nullptr, s->pattern_.constData(), 1);
}

void MqttSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto* s = static_cast<MqttSubscriber*>(self);
  const std::lock_guard lock(s->mutex_);
  s->subscribed_ = true;
  s->changed_.notify_all();
}

void MqttSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* s = static_cast<MqttSubscriber*>(self);
  const std::lock_guard lock(s->mutex_);
  // Topic and payload are copied, since the library frees the message after the callback. The
  // payload goes by its length, as it has no closing zero.
  s->messages_.push_back({QByteArray(message->topic),
                          QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
                          message->retain});
  s->changed_.notify_all();
}

std::optional<ReceivedMessage> MqttSubscriber::waitFor(const QByteArray& topic, int milliseconds, std::size_t from,
                                                       std::size_t* index) {
  std::unique_lock lock(mutex_);
  std::optional<ReceivedMessage> found;
  // The list is searched before any waiting, so 0 ms is a mere look. With "online", "state",
  // "offline" stored, a status search from 0 gives index 0, and one from 1 gives index 2. When
  // nothing is found, *index is left as it was.
  changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
    for (std::size_t i = from; i < messages_.size(); ++i) {
      if (messages_[i].topic == topic) {
        found = messages_[i];
        if (index != nullptr) *index = i;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<ReceivedMessage> MqttSubscriber::received() {
  const std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace nephelon::testing

#include "web/EventStream.h"

#include <QList>
#include <algorithm>

namespace nephelon {

namespace {

// A line break inside a field would end it early: the name loses them, the
// data goes on one "data:" line per line, as the format joins them again.
QByteArray eventBytes(const QByteArray& eventName, const QByteArray& json) {
  QByteArray name = eventName;
  name.replace('\r', "").replace('\n', "");
  QByteArray bytes = "event: " + name + "\n";
  QByteArray data = json;
  data.replace("\r\n", "\n").replace('\r', '\n');
  for (const QByteArray& line : data.split('\n')) bytes += "data: " + line + "\n";
  bytes += "\n";
  return bytes;
}

}  // namespace

EventStream::EventStream() : EventStream(Limits{}) {}

EventStream::EventStream(Limits limits) : limits_(limits), keepAlive_([this] { keepAliveLoop(); }) {}

EventStream::~EventStream() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopping_.notify_all();
  keepAlive_.join();
}

void EventStream::publish(const QByteArray& eventName, const QByteArray& json) {
  pushToAll(eventBytes(eventName, json));
}

void EventStream::pushToAll(const QByteArray& bytes) {
  std::lock_guard turn(publishing_);
  std::vector<std::shared_ptr<EventClient>> clients;
  {
    std::lock_guard lock(mutex_);
    clients = clients_;
  }
  for (const auto& client : clients) (void)client->push(bytes);  // a dropped client leaves at its connection's end
}

std::shared_ptr<EventClient> EventStream::subscribe(EventClient::Hooks hooks) {
  std::lock_guard lock(mutex_);
  if (static_cast<int>(clients_.size()) >= limits_.maxClients) return nullptr;
  auto client = std::make_shared<EventClient>(limits_.queueBytes, std::move(hooks));
  (void)client->push(QByteArrayLiteral("retry: 2000\n\n"));  // a new client's queue has room for it
  clients_.push_back(client);
  return client;
}

void EventStream::unsubscribe(const std::shared_ptr<EventClient>& client) {
  std::lock_guard lock(mutex_);
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

int EventStream::clientCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(clients_.size());
}

void EventStream::keepAliveLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_.wait_for(lock, limits_.keepAlive, [this] { return stop_; })) {
    lock.unlock();
    pushToAll(QByteArrayLiteral(": keep-alive\n\n"));
    lock.lock();
  }
}

}  // namespace nephelon

#pragma once
// The web page's live events, as Server-Sent Events: publish() hands one
// event to every connected client of /api/events, which gets
// "event: NAME\ndata: JSON\n\n" in the order published. A comment line every
// keep-alive interval lets a browser (and the server) see a dead connection.
//
// publish() may be called from any thread and never waits for a client: each
// client has its own bounded queue (web/EventClient.h), and one that stops
// reading is dropped when it is full. The server (web/HttpServer.h)
// subscribes its connections; clients past the cap are refused. The stream
// outlives the servers that use it.

#include "web/EventClient.h"

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nephelon {

class EventStream {
 public:
  struct Limits {
    qsizetype queueBytes = 1024 * 1024;
    int maxClients = 150;
    std::chrono::milliseconds keepAlive{15000};
  };

  EventStream();
  explicit EventStream(Limits limits);
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  void publish(const QByteArray& eventName, const QByteArray& json);

  // The server's side. A new client, its queue started with the reconnection
  // delay; null when the cap is reached.
  [[nodiscard]] std::shared_ptr<EventClient> subscribe(EventClient::Hooks hooks);
  void unsubscribe(const std::shared_ptr<EventClient>& client);
  [[nodiscard]] int clientCount() const;

 private:
  void pushToAll(const QByteArray& bytes);
  void keepAliveLoop();

  const Limits limits_;
  // Publishers take turns, so every client sees one order. The list has a
  // lock of its own, held only to copy or change it: a push wakes
  // connections, and the server's thread must never wait for a publisher.
  std::mutex publishing_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<EventClient>> clients_;
  std::condition_variable stopping_;
  bool stop_ = false;
  std::thread keepAlive_;
};

}  // namespace nephelon

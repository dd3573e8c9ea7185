#pragma once
// The web page's HTTP server, read-only: GET and HEAD only, on one address
// and port. It answers /api/events from the event stream
// (web/EventStream.h) and /assets/NAME from the embedded files
// (web/WebAssets.h) itself, and hands every other request to the site
// (web/WebExchange.h), whose answers are worked out on a few worker threads
// of its own so that a long one holds up no other client.
//
// Over libmicrohttpd (opened at the first start: web/LazyMicroHttpd.h) on its
// own polling thread: bounded connections (the next one refused at once),
// request line and headers bounded by the memory of a connection, an idle
// time-out, and event-stream connections parked without a thread while they
// wait. Every response says what the browser may load (a Content-Security-
// Policy allowing no inline script or style).
//
// The site and the event stream outlive the server; start() and stop() are
// called from one thread. The destructor stops it.

#include "core/Result.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <cstddef>
#include <memory>

namespace nephelon {

class EventStream;
class WebSite;

class HttpServer {
 public:
  struct Limits {
    int maxConnections = 200;
    std::chrono::seconds idleTimeout{30};
    // What one connection may hold: a longer request line or headers are refused.
    std::size_t connectionMemory = 16 * 1024;
    int workers = 4;
  };

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on listenAddress ("127.0.0.1", "::1", "0.0.0.0") and port (0: any
  // free port) and serves until stop(). An address or port that cannot be
  // had is an error naming both.
  [[nodiscard]] Status start(const QString& listenAddress, quint16 port, WebSite& site, EventStream& events,
                             const Limits& limits);
  // The port listened on; 0 when not running.
  [[nodiscard]] quint16 port() const;
  [[nodiscard]] bool running() const;
  // Ends every connection, event-stream clients too, and waits for the
  // answers being worked out. Nothing happens when not running.
  void stop();

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

}  // namespace nephelon

#include "web/HttpServer.h"

#include "web/EventStream.h"
#include "web/LazyMicroHttpd.h"
#include "web/WebAssets.h"
#include "web/WebExchange.h"

#include <QStringList>
#include <QThreadPool>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <microhttpd.h>

namespace nephelon {

namespace {

constexpr char kContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

const QString kEventsPath = QStringLiteral("/api/events");
const QString kAssetsPrefix = QStringLiteral("/assets/");

// How long stop() waits for the event-stream connections it ended to close.
constexpr std::chrono::seconds kStreamsClosing{5};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// raw with its %XX escapes (and, in a query, "+" for a space) decoded, as
// UTF-8 text without control characters; nullopt for a broken escape, bytes
// that are not UTF-8 or a control character. slashes tells whether "%2F"
// may stand for "/".
std::optional<QString> decoded(const QByteArray& raw, bool plusIsSpace, bool slashes) {
  QByteArray bytes;
  bytes.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      if (i + 2 >= raw.size()) return std::nullopt;
      const int high = hexDigit(raw[i + 1]);
      const int low = hexDigit(raw[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      if (c == '/' && !slashes) return std::nullopt;
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      c = ' ';
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    bytes += c;
  }
  QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() != bytes) return std::nullopt;
  return text;
}

// The request's path, decoded once here and checked: nothing that could
// name a file outside what is asked for (a ".." segment, an encoded slash, a
// backslash, a NUL) passes.
std::optional<QString> decodedPath(const char* url) {
  const QByteArray raw(url);
  if (!raw.startsWith('/')) return std::nullopt;
  QStringList segments;
  for (const QByteArray& segment : raw.mid(1).split('/')) {
    const std::optional<QString> text = decoded(segment, false, false);
    if (!text || *text == QLatin1String(".") || *text == QLatin1String("..") || text->contains(QLatin1Char('\\'))) {
      return std::nullopt;
    }
    segments += *text;
  }
  return QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

struct QueryPairs {
  QList<std::pair<QString, QString>> pairs;
  bool wellFormed = true;
  QString badName;
};

MHD_Result collectQueryPair(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* query = static_cast<QueryPairs*>(cls);
  const std::optional<QString> name = decoded(QByteArray(key), true, true);
  const std::optional<QString> text = decoded(QByteArray(value != nullptr ? value : ""), true, true);
  if (!name || !text) {
    query->wellFormed = false;
    query->badName = name.value_or(QString());
    return MHD_NO;
  }
  query->pairs.append({*name, *text});
  return MHD_YES;
}

// Leaves the path and query as they came, for decodedPath and
// collectQueryPair to decode once.
size_t keepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

enum class Caching { NoStore, Day, NoCache };

void addHeaders(MHD_Response* response, const QByteArray& contentType, Caching caching) {
  (void)MHD_add_response_header(response, "Content-Security-Policy", kContentSecurityPolicy);
  (void)MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  (void)MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
  const char* cacheControl = caching == Caching::Day       ? "public, max-age=86400"
                             : caching == Caching::NoCache ? "no-cache"
                                                           : "no-store";
  (void)MHD_add_response_header(response, "Cache-Control", cacheControl);
  if (!contentType.isEmpty()) (void)MHD_add_response_header(response, "Content-Type", contentType.constData());
}

MHD_Result queueBytes(MHD_Connection* connection, int status, const QByteArray& contentType, const QByteArray& body,
                      Caching caching, const char* allow = nullptr) {
  // The response outlives the bytes' owner: it holds a share of them (a
  // year's series is megabytes, not worth a copy), released when sent.
  auto* shared = new QByteArray(body);
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      static_cast<size_t>(shared->size()), const_cast<char*>(shared->constData()),
      [](void* bytes) { delete static_cast<QByteArray*>(bytes); }, shared);
  if (response == nullptr) delete shared;
  if (response == nullptr) return MHD_NO;
  addHeaders(response, contentType, caching);
  if (allow != nullptr) (void)MHD_add_response_header(response, "Allow", allow);
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result queueAnswer(MHD_Connection* connection, const WebResponse& answer, Caching caching = Caching::NoStore,
                       const char* allow = nullptr) {
  return queueBytes(connection, answer.status, answer.contentType, answer.body, caching, allow);
}

// A numeric address (no name is looked up) as a socket address; the
// length is 0 when the text is none.
struct ListenAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  bool v6 = false;
  QString shown;  // as written in messages: "127.0.0.1", "[::1]"
};
ListenAddress listenAddressOf(const QString& text, quint16 port) {
  ListenAddress a;
  QByteArray bytes = text.trimmed().toLatin1();
  if (bytes.startsWith('[') && bytes.endsWith(']')) bytes = bytes.mid(1, bytes.size() - 2);
  char shown[INET6_ADDRSTRLEN] = {};
  auto* in4 = reinterpret_cast<sockaddr_in*>(&a.storage);
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
  if (::inet_pton(AF_INET, bytes.constData(), &in4->sin_addr) == 1) {
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    a.length = sizeof(sockaddr_in);
    ::inet_ntop(AF_INET, &in4->sin_addr, shown, sizeof shown);
    a.shown = QString::fromLatin1(shown);
  } else if (::inet_pton(AF_INET6, bytes.constData(), &in6->sin6_addr) == 1) {
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    a.length = sizeof(sockaddr_in6);
    a.v6 = true;
    ::inet_ntop(AF_INET6, &in6->sin6_addr, shown, sizeof shown);
    a.shown = QLatin1Char('[') + QString::fromLatin1(shown) + QLatin1Char(']');
  }
  return a;
}

}  // namespace

// One request, from its first call to its end; owned by its connection
// (libmicrohttpd's request context) and freed when the request completes.
struct Exchange {
  MHD_Connection* connection = nullptr;
  bool begun = false;  // past the request's end, where it is routed
  WebRequest request;
  std::mutex mutex;  // the answer, from a worker to the polling thread
  std::optional<WebResponse> answer;
  std::shared_ptr<EventClient> events;
};

struct HttpServer::Running {
  Running(WebSite& s, EventStream& e, const Limits& l) : site(s), events(e), limits(l) {}

  WebSite& site;
  EventStream& events;
  const Limits limits;
  const WebAssets assets;
  MHD_Daemon* daemon = nullptr;
  quint16 port = 0;
  std::atomic<int> connections{0};
  QThreadPool workers;
  std::mutex mutex;
  std::condition_variable streamEnded;
  std::vector<std::shared_ptr<EventClient>> streams;  // the open event-stream connections
  bool stopping = false;
  // libmicrohttpd's last message, for a failed start. A lock of its own: the
  // library may log from a call made under the other.
  std::mutex logMutex;
  std::string lastLog;

  // The cap is checked here, where a connection can still be refused at
  // once: libmicrohttpd's own limit would leave the next ones waiting.
  static MHD_Result accept(void* cls, const sockaddr*, socklen_t) {
    auto* r = static_cast<Running*>(cls);
    return r->connections.load() < r->limits.maxConnections ? MHD_YES : MHD_NO;
  }

  static void connectionChanged(void* cls, MHD_Connection*, void**, MHD_ConnectionNotificationCode code) {
    auto* r = static_cast<Running*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) ++r->connections;
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) --r->connections;
  }

  static void log(void* cls, const char* format, va_list arguments) {
    auto* r = static_cast<Running*>(cls);
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::lock_guard lock(r->logMutex);
    r->lastLog = text;
    while (!r->lastLog.empty() && (r->lastLog.back() == '\n' || r->lastLog.back() == '.')) r->lastLog.pop_back();
  }

  static MHD_Result request(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                            const char*, size_t* uploadSize, void** context) {
    auto* r = static_cast<Running*>(cls);
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange == nullptr) {
      auto fresh = std::make_unique<Exchange>();
      fresh->connection = connection;
      *context = fresh.release();  // freed in completed()
      // Refused on the headers alone, before any body is read; the rest
      // waits for the request's end, which keeps the connection open for
      // the next request.
      return refused(connection, method);
    }
    // Only a refused request has a body, and its answer is queued already.
    *uploadSize = 0;
    if (!exchange->begun) {
      exchange->begun = true;
      return r->begin(*exchange, url, method);
    }
    std::lock_guard lock(exchange->mutex);
    if (!exchange->answer) return MHD_YES;
    return queueAnswer(connection, *exchange->answer);
  }

  // A method other than GET and HEAD, or a body: queued at once, so the
  // body is never read; otherwise MHD_YES to read on.
  static MHD_Result refused(MHD_Connection* connection, const char* method) {
    if (std::strcmp(method, "HEAD") != 0 && std::strcmp(method, "GET") != 0) {
      return queueAnswer(connection, WebResponse::error(405, QStringLiteral("only GET and HEAD are served")),
                         Caching::NoStore, "GET, HEAD");
    }
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if ((length != nullptr && std::strcmp(length, "0") != 0) ||
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr) {
      return queueAnswer(connection, WebResponse::error(400, QStringLiteral("a GET or HEAD request has no body")));
    }
    return MHD_YES;
  }

  static void completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    auto* r = static_cast<Running*>(cls);
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*context));
    *context = nullptr;
    if (exchange == nullptr || exchange->events == nullptr) return;
    // Before libmicrohttpd closes the socket, so a cut never reaches another.
    exchange->events->detach();
    r->events.unsubscribe(exchange->events);
    std::lock_guard lock(r->mutex);
    std::erase(r->streams, exchange->events);
    r->streamEnded.notify_all();
  }

  static ssize_t readEvents(void* cls, uint64_t, char* buffer, size_t max) {
    auto* exchange = static_cast<Exchange*>(cls);
    const qint64 n = exchange->events->read(buffer, static_cast<qint64>(max),
                                            [exchange] { MHD_suspend_connection(exchange->connection); });
    return n < 0 ? MHD_CONTENT_READER_END_WITH_ERROR : static_cast<ssize_t>(n);
  }

  MHD_Result begin(Exchange& exchange, const char* url, const char* method) {
    MHD_Connection* connection = exchange.connection;
    const bool head = std::strcmp(method, "HEAD") == 0;
    const std::optional<QString> path = decodedPath(url);
    if (!path) return queueAnswer(connection, WebResponse::error(400, QStringLiteral("the path is not allowed")));
    QueryPairs query;
    (void)MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectQueryPair, &query);  // counts only
    if (!query.wellFormed) {
      return queueAnswer(
          connection, WebResponse::error(400, QStringLiteral("the query parameter %1 is not well formed")
                                                  .arg(query.badName.isEmpty() ? QStringLiteral("?") : query.badName)));
    }
    exchange.request =
        WebRequest{head ? QByteArrayLiteral("HEAD") : QByteArrayLiteral("GET"), *path, std::move(query.pairs)};

    if (*path == kEventsPath) return beginEvents(exchange, head);
    if (path->startsWith(kAssetsPrefix)) {
      const WebAssets::Asset* asset = assets.find(path->mid(kAssetsPrefix.size()));
      if (asset == nullptr) {
        return queueAnswer(connection, WebResponse::error(404, QStringLiteral("no such file: %1").arg(*path)));
      }
      return queueBytes(connection, 200, asset->contentType, asset->bytes, Caching::Day);
    }
    std::lock_guard lock(mutex);
    if (stopping) return queueAnswer(connection, WebResponse::error(503, QStringLiteral("the server is stopping")));
    // The answer is worked out on a worker; the connection waits parked, and
    // the worker's resume brings it back to request() to send it.
    MHD_suspend_connection(connection);
    Exchange* waiting = &exchange;
    workers.start([this, waiting] {
      WebResponse answer = site.answer(waiting->request);
      {
        std::lock_guard answered(waiting->mutex);
        waiting->answer = std::move(answer);
      }
      MHD_resume_connection(waiting->connection);
    });
    return MHD_YES;
  }

  MHD_Result beginEvents(Exchange& exchange, bool head) {
    MHD_Connection* connection = exchange.connection;
    const QByteArray type = QByteArrayLiteral("text/event-stream");
    if (head) return queueBytes(connection, 200, type, QByteArray(), Caching::NoCache);
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const int socket = info != nullptr ? info->connect_fd : -1;
    std::lock_guard lock(mutex);
    if (stopping) return queueAnswer(connection, WebResponse::error(503, QStringLiteral("the server is stopping")));
    exchange.events = events.subscribe(
        EventClient::Hooks{[connection] { MHD_resume_connection(connection); },
                           [socket] {
                             if (socket >= 0)
                               (void)::shutdown(socket, SHUT_RDWR);  // libmicrohttpd sees it fail and closes it
                           }});
    if (exchange.events == nullptr) {
      return queueAnswer(connection,
                         WebResponse::error(503, QStringLiteral("the event stream has as many clients as it takes")));
    }
    streams.push_back(exchange.events);
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, readEvents, &exchange, nullptr);
    if (response == nullptr) return MHD_NO;
    addHeaders(response, type, Caching::NoCache);
    const MHD_Result queued = MHD_queue_response(connection, 200, response);
    MHD_destroy_response(response);
    return queued;
  }
};

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() { stop(); }

Status HttpServer::start(const QString& listenAddress, quint16 port, WebSite& site, EventStream& events,
                         const Limits& limits) {
  if (running_) return Error(ErrorKind::Other, QStringLiteral("the web page's server is running already"));
  if (Status library = openMicroHttpd(); !library) return library;
  ListenAddress address = listenAddressOf(listenAddress, port);
  if (address.length == 0) {
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("the web page could not listen on %1: it is not an address").arg(listenAddress));
  }
  const QString where = address.shown + QLatin1Char(':') + QString::number(port);
  const bool v6 = address.v6;
  sockaddr_storage& storage = address.storage;
  const socklen_t length = address.length;
  const int listening = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listening < 0) {
    return Error(ErrorKind::Io, QStringLiteral("the web page could not listen on %1: %2")
                                    .arg(where, QString::fromLocal8Bit(std::strerror(errno))));
  }
  const int on = 1;
  (void)::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // a restart need not wait for TIME_WAIT
  if (::bind(listening, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(listening, 64) != 0) {
    const int error = errno;
    ::close(listening);
    const QString why = error == EADDRINUSE      ? QStringLiteral("the port is in use")
                        : error == EACCES        ? QStringLiteral("permission denied")
                        : error == EADDRNOTAVAIL ? QStringLiteral("this machine has no such address")
                                                 : QString::fromLocal8Bit(std::strerror(error));
    return Error(ErrorKind::Io, QStringLiteral("the web page could not listen on %1: %2").arg(where, why));
  }
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  (void)::getsockname(listening, reinterpret_cast<sockaddr*>(&bound), &boundLength);  // it is bound: this cannot fail
  const quint16 boundPort =
      ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

  auto r = std::make_unique<Running>(site, events, limits);
  r->port = boundPort;
  r->workers.setMaxThreadCount(std::max(1, limits.workers));
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (v6) flags |= MHD_USE_IPv6;
  Running* self = r.get();
  r->daemon =
      MHD_start_daemon(flags, boundPort, &Running::accept, self, &Running::request, self, MHD_OPTION_EXTERNAL_LOGGER,
                       &Running::log, self, MHD_OPTION_LISTEN_SOCKET, listening,
                       // Above the cap, which accept() keeps: libmicrohttpd's own would stall the next connection.
                       MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits.maxConnections + 64),
                       MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connectionMemory, MHD_OPTION_CONNECTION_TIMEOUT,
                       static_cast<unsigned>(limits.idleTimeout.count()), MHD_OPTION_NOTIFY_COMPLETED,
                       &Running::completed, self, MHD_OPTION_NOTIFY_CONNECTION, &Running::connectionChanged, self,
                       MHD_OPTION_UNESCAPE_CALLBACK, &keepEscapes, nullptr, MHD_OPTION_END);
  if (r->daemon == nullptr) {
    // The socket stays open: whether libmicrohttpd closed it on its way out is not said.
    return Error(ErrorKind::Io, QStringLiteral("the web page could not listen on %1: %2")
                                    .arg(where, r->lastLog.empty() ? QStringLiteral("the server did not start")
                                                                   : QString::fromStdString(r->lastLog)));
  }
  running_ = std::move(r);
  return success();
}

quint16 HttpServer::port() const { return running_ ? running_->port : 0; }

bool HttpServer::running() const { return running_ != nullptr; }

void HttpServer::stop() {
  if (!running_) return;
  Running& r = *running_;
  const MHD_socket listening = MHD_quiesce_daemon(r.daemon);
  if (listening != MHD_INVALID_SOCKET) ::close(listening);
  std::vector<std::shared_ptr<EventClient>> streams;
  {
    std::lock_guard lock(r.mutex);
    r.stopping = true;
    streams = r.streams;
  }
  for (const auto& client : streams) client->close();
  // libmicrohttpd must not stop with a connection suspended: every answer
  // being worked out resumes its own, every ended stream closes.
  r.workers.waitForDone();
  {
    std::unique_lock lock(r.mutex);
    r.streamEnded.wait_for(lock, kStreamsClosing, [&r] { return r.streams.empty(); });
    for (const auto& client : r.streams) {
      client->detach();
      r.events.unsubscribe(client);
    }
  }
  MHD_stop_daemon(r.daemon);
  running_.reset();
}

}  // namespace nephelon

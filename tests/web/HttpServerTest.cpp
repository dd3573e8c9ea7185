// The web page's server through raw sockets on loopback: what it hands the
// site, what it serves itself, what it refuses, and that clients which stall
// or stop reading cost the others nothing.

#include "web/EventStream.h"
#include "web/HttpServer.h"
#include "web/WebExchange.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nephelon::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers with what it was handed; "/slow" waits until released.
class EchoSite : public WebSite {
 public:
  // Runs on a thread of the server's, not the test's: the test thread sits in poll() or goes on to
  // other requests while this waits.
  WebResponse answer(const WebRequest& request) override {
    // Counted before the wait, so a request held at "/slow" counts too, and a count of 0 proves
    // that the server handed nothing over.
    ++calls;
    // The 20 s bound lets a request go when a test fails before releasing it. It is twice
    // readUntil's 10 s, so a client waiting behind this one runs out of time first. The answer is
    // the same after a release or a time-out.
    if (request.path == QLatin1String("/slow")) (void)release.wait_for(20s);
    QJsonArray query;
    // An array of pairs keeps the order of the parameters and any repeated name, which an object
    // would lose.
    for (const auto& [name, value] : request.query) query.append(QJsonArray{name, value});
    return WebResponse::json(QJsonDocument(QJsonObject{{QStringLiteral("method"), QString::fromLatin1(request.method)},
                                                       {QStringLiteral("path"), request.path},
                                                       {QStringLiteral("query"), query}})
                                 .toJson(QJsonDocument::Compact));
  }
  // Atomic because the server's threads add to it while the test reads it.
  std::atomic<int> calls{0};
  // Can be set once per test: a second set_value() throws.
  std::promise<void> released;
  // Must come after released, whose future it takes when the members are initialised in order. It
  // is shared so that more than one request can wait on it.
  std::shared_future<void> release = released.get_future().share();
};

// A plain socket, sending raw bytes and reading with a deadline.
class RawClient {
 public:
  explicit RawClient(quint16 port, int receiveBuffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    // Set before connect(): the window a TCP connection can offer is agreed in its handshake, so a
    // small buffer set later would not hold the server back in the same way.
    if (receiveBuffer > 0) (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect does not end the test here; the first send() then returns false.
    connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { ::close(fd_); }
  // A copy would close the same descriptor twice, the second time perhaps one that has since been
  // given to another socket.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool send(const QByteArray& bytes) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the whole test program. A short count is a failure too; the rest is not sent.
    return ::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
  }
  // Reads until done(received) holds, the server closes or the time is up;
  // whether done held.
  template <typename Done>
  bool readUntil(Done done, std::chrono::milliseconds limit = 10s) {
    // One deadline for the whole wait, so bytes that trickle in cannot stretch it.
    const auto end = Clock::now() + limit;
    // Asked before the socket is touched: bytes from earlier calls count, and a condition already
    // met holds even on a closed connection.
    while (!done(received)) {
      // Comes after done(), so the last bytes before a close are still judged.
      if (closed || Clock::now() >= end) return false;
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      // The time may run out between the check above and here, and a negative time-out would make
      // poll() wait for ever, hence the max. A time-out or an interrupted poll goes round again,
      // where the deadline decides.
      if (::poll(&p, 1, static_cast<int>(std::max<qint64>(left, 0))) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      // 0 is an orderly close and -1 an error such as a reset; both count as the server having
      // closed.
      if (n <= 0) {
        closed = true;
      } else {
        received.append(chunk, n);
      }
    }
    return true;
  }
  // Whether the server closed the connection within the time.
  bool closedWithin(std::chrono::milliseconds limit) {
    (void)readUntil([](const QByteArray&) { return false; }, limit);  // only the close ends it
    // What came before the close stays in received, so a caller can still parse the last answer.
    return closed;
  }

  bool connected = false;
  bool closed = false;
  // Everything since the connection opened, headers included; nothing removes bytes from it, so
  // readers keep their own place.
  QByteArray received;

 private:
  int fd_;
};

struct Reply {
  int status = 0;
  // If a header comes twice, the later value replaces the earlier.
  std::map<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  [[nodiscard]] QByteArray header(const char* name) const {
    // The name must be given in lower case: "Allow" would find nothing.
    const auto found = headers.find(name);
    // A missing header reads like an empty one.
    return found != headers.end() ? found->second : QByteArray();
  }
};

// One whole response at the start of bytes (with a Content-Length body,
// none for HEAD); nullopt while incomplete.
std::optional<Reply> parsedReply(const QByteArray& bytes, bool head = false) {
  const qsizetype end = bytes.indexOf("\r\n\r\n");
  if (end < 0) return std::nullopt;
  Reply reply;
  // Each line keeps the '\r' before its '\n'; trimmed() below takes it off the values.
  const QList<QByteArray> lines = bytes.left(end).split('\n');
  // value() gives an empty item where there is none, so a broken status line ends as status 0
  // rather than a failed index.
  const QList<QByteArray> statusLine = lines.value(0).split(' ');
  reply.status = statusLine.value(1).toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // Divides at the first colon alone, so a value with colons of its own, such as "img-src 'self'
    // data:", stays whole. A line without a name is passed over.
    if (colon > 0) reply.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
  }
  // The answer to HEAD states the length its body would have; counting it would wait for bytes
  // that do not come. Without a Content-Length the body counts as empty.
  const qsizetype length = head ? 0 : reply.header("content-length").toLongLong();
  // The 4 is the blank line's "\r\n\r\n": with end at 100 and a length of 20, 124 bytes are
  // needed. Bytes beyond them are ignored.
  if (bytes.size() < end + 4 + length) return std::nullopt;
  reply.body = bytes.mid(end + 4, length);
  return reply;
}

// The payload of a chunked body, as far as it has come.
QByteArray dechunked(const QByteArray& bytes) {
  QByteArray out;
  // Starts from the headers at every call. EventReader below does the same decoding but keeps its
  // place, for streams of many events.
  qsizetype at = bytes.indexOf("\r\n\r\n");
  if (at < 0) return out;
  at += 4;
  for (;;) {
    const qsizetype lineEnd = bytes.indexOf("\r\n", at);
    if (lineEnd < 0) break;
    bool ok = false;
    // Chunk sizes are hexadecimal: "1f40" is 8000.
    const qsizetype size = bytes.mid(at, lineEnd - at).toLongLong(&ok, 16);
    // Stops at the closing chunk of size 0, at a size that does not parse, or at a chunk still on
    // its way, so the result is made of whole chunks.
    if (!ok || size == 0 || bytes.size() < lineEnd + 2 + size) break;
    out += bytes.mid(lineEnd + 2, size);
    // Steps over the size line, the data and the line break after it. For "5\r\nhello\r\n" from 0,
    // lineEnd is 1, the data runs from 3 to 8 and the next chunk starts at 10.
    at = lineEnd + 2 + size + 2;
  }
  return out;
}

// extra holds whole header lines, each with its own "\r\n", as the last "\r\n" here is the blank
// line; a body is appended to the result. The target goes out as given, so a test can send broken
// escapes.
QByteArray get(const QByteArray& target, const QByteArray& method = "GET", const QByteArray& extra = "") {
  return method + ' ' + target + " HTTP/1.1\r\nHost: localhost\r\n" + extra + "\r\n";
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  // A file that cannot be read gives no bytes, so comparing it with a served body that has some
  // fails.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test calls start() itself, after choosing its limits, and before any client connects, since
// server.port() is known only then.
class HttpServerTest : public ::testing::Test {
 protected:
  quint16 start(HttpServer::Limits limits = {}, EventStream::Limits streamLimits = {}) {
    // Made here and not as a plain member, because its limits are fixed at construction.
    events = std::make_unique<EventStream>(streamLimits);
    // Port 0 lets the system choose a free one, so tests running side by side do not collide.
    const Status started = server.start(QStringLiteral("127.0.0.1"), 0, site, *events, limits);
    // An ASSERT would not compile here, as it returns nothing from a function that must return a
    // port.
    EXPECT_TRUE(started.ok()) << qPrintable(started.error());
    return server.port();
  }
  // One request on a connection of its own, and its whole answer.
  std::optional<Reply> exchange(const QByteArray& request, bool head = false) {
    RawClient client(server.port());
    if (!client.send(request)) return std::nullopt;
    (void)client.readUntil([head](const QByteArray& b) { return parsedReply(b, head).has_value(); });
    // Parsed once more, so a time-out or an early close gives nullopt and the caller's ASSERT_TRUE
    // fails.
    return parsedReply(client.received, head);
  }

  EchoSite site;
  std::unique_ptr<EventStream> events;
  HttpServer server;  // last, so that it stops before the stream and the site go
};

// One query holds every case: "%20" and '+' are both a space, a name without '=' gets an empty
// value, and "%C3%A9%2B1" is "é+1". The last shows that '+' must become a space before the escapes
// are decoded, or the encoded plus would be lost.
TEST_F(HttpServerTest, HandsTheSiteItsRequestWithTheQueryDecoded) {
  start();
  const auto reply = exchange(get("/api/current?source=Garden%20Shed&type=Temperature+Out&flag&u=%C3%A9%2B1"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->header("content-type"), "application/json");
  EXPECT_EQ(reply->header("cache-control"), "no-store");
  EXPECT_EQ(QJsonDocument::fromJson(reply->body).object(),
            (QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                         {QStringLiteral("path"), QStringLiteral("/api/current")},
                         {QStringLiteral("query"),
                          QJsonArray{QJsonArray{QStringLiteral("source"), QStringLiteral("Garden Shed")},
                                     QJsonArray{QStringLiteral("type"), QStringLiteral("Temperature Out")},
                                     QJsonArray{QStringLiteral("flag"), QString()},
                                     QJsonArray{QStringLiteral("u"), QStringLiteral("\u00e9+1")}}}}));
  // Compared as one string, so a directive added, dropped or moved fails here.
  EXPECT_EQ(reply->header("content-security-policy"),
            "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
            "base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
  EXPECT_EQ(reply->header("x-content-type-options"), "nosniff");
  EXPECT_EQ(reply->header("referrer-policy"), "no-referrer");
}

TEST_F(HttpServerTest, HeadGivesTheHeadersOfGetWithoutTheBody) {
  start();
  const auto got = exchange(get("/page"));
  RawClient client(server.port());
  // "Connection: close" makes the server end the connection after its answer, so closedWithin()
  // collects whatever was sent, including a body that should not be there.
  ASSERT_TRUE(client.send(get("/page", "HEAD", "Connection: close\r\n")));
  EXPECT_TRUE(client.closedWithin(10s));
  const auto head = parsedReply(client.received, true);
  ASSERT_TRUE(got && head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->header("content-type"), got->header("content-type"));
  // EchoSite writes the method into its body, so the length shows that HEAD was handed on as HEAD
  // and its own answer measured.
  EXPECT_EQ(head->header("content-length").toInt(), got->body.size() + 1);  // "HEAD" is one letter longer than "GET"
  EXPECT_TRUE(client.received.endsWith("\r\n\r\n")) << client.received.constData();
}

TEST_F(HttpServerTest, RefusesOtherMethodsAndBodies) {
  start();
  // Other methods get 405 with or without a body; a GET gets 400 as soon as it brings one, by
  // length or in chunks.
  const struct {
    QByteArray request;
    int status;
  } cases[] = {
      {get("/api/sources", "POST", "Content-Length: 2\r\n") + "{}", 405},
      {get("/api/sources", "PUT", "Content-Length: 0\r\n"), 405},
      {get("/api/sources", "DELETE"), 405},
      {get("/assets/page.js", "OPTIONS"), 405},
      {get("/api/sources", "GET", "Content-Length: 5\r\n") + "hello", 400},
      {get("/api/sources", "GET", "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    const auto reply = exchange(c.request);
    ASSERT_TRUE(reply) << c.request.constData();
    EXPECT_EQ(reply->status, c.status) << c.request.constData();
    if (c.status == 405) {
      EXPECT_EQ(reply->header("allow"), "GET, HEAD") << c.request.constData();
    }
    EXPECT_TRUE(QJsonDocument::fromJson(reply->body).object().contains(QStringLiteral("error")));
  }
  EXPECT_EQ(site.calls, 0);
}

TEST_F(HttpServerTest, APathThatCouldLeaveWhatIsServedOrABrokenQueryReachesNothing) {
  start();
  // Parent directories written plainly, with escaped dots, slashes and backslashes; then NUL
  // bytes, broken escapes, bytes that are not UTF-8, and two queries with the same defects.
  const QByteArray paths[] = {
      "/assets/../CMakeLists.txt",
      "/assets/%2e%2e/x",
      "/assets/..%2fx",
      "/%2e%2e/%2e%2e/etc/passwd",
      "/assets/images/..%5c..",
      "/assets/images/..\\..",
      "/assets/images%2fsun.svg",
      "/assets/%00",
      "/x%00",
      "/assets/%zz",
      "/x%2",
      "/../src/web/HttpServer.cpp",
      "/assets/./page.js",
      "/assets/%ff",
      "/api/current?source=%zz",
      "/api/current?source=a%00b",
  };
  for (const QByteArray& path : paths) {
    const auto reply = exchange(get(path));
    ASSERT_TRUE(reply) << path.constData();
    // Which of the two is left open; what counts is a refusal in JSON that the site is not asked
    // about.
    EXPECT_TRUE(reply->status == 400 || reply->status == 404) << path.constData() << ": " << reply->status;
    EXPECT_TRUE(QJsonDocument::fromJson(reply->body).object().contains(QStringLiteral("error"))) << path.constData();
  }
  EXPECT_EQ(site.calls, 0);
}

TEST_F(HttpServerTest, ServesTheEmbeddedAssetsWithTheirTypes) {
  start();
  // Files with a path are compared byte for byte, so the dygraphs library must be installed at
  // that place on the machine running the test.
  const struct {
    QByteArray path;
    QByteArray type;
    QString file;  // empty: only its type is checked
  } cases[] = {
      {"/assets/dygraph.min.js", "text/javascript; charset=utf-8",
       QStringLiteral("/usr/share/javascript/dygraphs/dygraph.min.js")},
      {"/assets/dygraph.min.css", "text/css; charset=utf-8",
       QStringLiteral("/usr/share/javascript/dygraphs/dygraph.min.css")},
      {"/assets/images/sun.svg", "image/svg+xml", QStringLiteral(NEPHELON_SOURCE_DIR "/src/views/images/sun.svg")},
      {"/assets/page.js", "text/javascript; charset=utf-8", QString()},
      {"/assets/style.css", "text/css; charset=utf-8", QString()},
  };
  for (const auto& c : cases) {
    const auto reply = exchange(get(c.path));
    ASSERT_TRUE(reply) << c.path.constData();
    EXPECT_EQ(reply->status, 200) << c.path.constData();
    EXPECT_EQ(reply->header("content-type"), c.type) << c.path.constData();
    // 86400 seconds is a day, where the site's own answers say "no-store".
    EXPECT_EQ(reply->header("cache-control"), "public, max-age=86400") << c.path.constData();
    EXPECT_FALSE(reply->header("content-security-policy").isEmpty());
    if (c.file.isEmpty()) {
      EXPECT_FALSE(reply->body.isEmpty()) << c.path.constData();
    } else {
      EXPECT_EQ(reply->body, fileBytes(c.file)) << c.path.constData();
    }
  }
  // A name that is not embedded is refused by the server itself and does not fall through to the
  // site, as the count below confirms.
  const auto missing = exchange(get("/assets/nothing.js"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->header("content-type"), "application/json");
  EXPECT_EQ(site.calls, 0);
}

TEST_F(HttpServerTest, ARequestLineOrHeaderOverTheLimitIsRefused) {
  start();
  // The excess lies once in the request line and once in a header.
  const QByteArray requests[] = {
      get("/" + QByteArray(20000, 'a')),
      get("/api/sources", "GET", "X-Long: " + QByteArray(20000, 'b') + "\r\n"),
  };
  for (const QByteArray& request : requests) {
    // Not exchange(), which gives up when the send fails, as it may here.
    RawClient client(server.port());
    (void)client.send(request);  // the server may close before all is sent
    EXPECT_TRUE(client.closedWithin(10s));
    const auto reply = parsedReply(client.received);
    // The answer may be lost: closing a socket with unread input resets the connection, and the
    // client can then lose what was sent to it. Hence the close is required and a status merely
    // checked if it came.
    if (reply) {
      EXPECT_TRUE(reply->status == 414 || reply->status == 431 || reply->status == 413) << reply->status;
    }
  }
  EXPECT_EQ(site.calls, 0);
}

TEST_F(HttpServerTest, TheConnectionPastTheCapIsRefusedAtOnce) {
  HttpServer::Limits limits;
  limits.maxConnections = 3;
  start(limits);
  // Held by pointer because RawClient can be neither copied nor moved.
  std::vector<std::unique_ptr<RawClient>> open;
  for (int i = 0; i < 3; ++i) {
    open.push_back(std::make_unique<RawClient>(server.port()));
    ASSERT_TRUE(open.back()->send(get("/")));  // answered, and kept open
    // Waiting for each answer makes sure that the server has counted all three before the next one
    // connects.
    ASSERT_TRUE(open.back()->readUntil([](const QByteArray& b) { return parsedReply(b).has_value(); }));
  }
  RawClient refused(server.port());
  (void)refused.send(get("/"));
  EXPECT_TRUE(refused.closedWithin(5s));  // long before the idle time-out
  // Over this cap the connection is simply closed, without an HTTP answer; over the stream's own
  // cap the client gets a 503.
  EXPECT_TRUE(refused.received.isEmpty()) << refused.received.constData();

  // Destroying the client closes its socket and frees a place, but the server notices in its own
  // time, hence the retries.
  open.pop_back();
  const auto deadline = Clock::now() + 10s;
  std::optional<Reply> reply;
  while (!reply && Clock::now() < deadline) reply = exchange(get("/"));  // once the server sees the close
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

TEST_F(HttpServerTest, TheIdleTimeOutClosesASilentConnection) {
  HttpServer::Limits limits;
  limits.idleTimeout = 1s;
  start(limits);
  RawClient silent(server.port());
  // Half a header must not count as activity that keeps a connection open: both this one and the
  // silent one have to go.
  RawClient halfway(server.port());
  ASSERT_TRUE(halfway.send("GET / HTTP/1.1\r\nHost: loc"));
  EXPECT_TRUE(silent.closedWithin(10s));
  EXPECT_TRUE(halfway.closedWithin(10s));
  EXPECT_EQ(site.calls, 0);
}

TEST_F(HttpServerTest, AStalledClientAndALongAnswerHoldUpNoOtherClient) {
  start();
  RawClient stalled(server.port());
  ASSERT_TRUE(stalled.send("GET /api/sources HTTP/1.1\r\nHost: loc"));
  RawClient slow(server.port());
  // Holds one call of the site's answer() until the release below.
  ASSERT_TRUE(slow.send(get("/slow")));
  // Must end within 10 s while the slow request may wait 20, so a server answering one request at
  // a time would fail here.
  const auto reply = exchange(get("/api/sources?x=1"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // Shows that the two overlapped: the slow one was still waiting when the other had its answer.
  EXPECT_TRUE(slow.received.isEmpty());
  site.released.set_value();
  EXPECT_TRUE(slow.readUntil([](const QByteArray& b) { return parsedReply(b).has_value(); }));
}

// The data lines of the events a stream's client has received, read on
// from where the last call stopped.
class EventReader {
 public:
  // The client must outlive the reader. Decoding begins at the client's first byte, so events
  // received before the reader was made are seen too.
  explicit EventReader(RawClient& client) : client_(client) {}
  // Reads until count events have come; whether they did in time.
  bool readUntil(qsizetype count) {
    // The condition is asked once before any reading, so events already received count without
    // waiting.
    return client_.readUntil([this, count](const QByteArray& raw) {
      decode(raw);
      return data.size() >= count;
    });
  }
  QList<QByteArray> data;

 private:
  void decode(const QByteArray& raw) {
    // 0 means that the headers are not yet complete; afterwards at_ is at least 4.
    if (at_ == 0) {
      const qsizetype end = raw.indexOf("\r\n\r\n");
      if (end < 0) return;
      at_ = end + 4;
    }
    for (;;) {  // the chunks of the body
      const qsizetype lineEnd = raw.indexOf("\r\n", at_);
      if (lineEnd < 0) break;
      bool ok = false;
      const qsizetype size = raw.mid(at_, lineEnd - at_).toLongLong(&ok, 16);
      // A chunk is taken only once its closing line break is there, so at_ then stands exactly
      // where the next size line begins.
      if (!ok || size == 0 || raw.size() < lineEnd + 2 + size + 2) break;
      payload_ += raw.mid(lineEnd + 2, size);
      at_ = lineEnd + 2 + size + 2;
    }
    // A line may be spread over several chunks; the unfinished part stays in payload_ for the next
    // call.
    for (qsizetype end; (end = payload_.indexOf('\n')) >= 0; payload_.remove(0, end + 1)) {
      // 6 is the length of "data: ": for "data: abc\n" end is 9 and 3 bytes are kept. Comments,
      // "retry:" and "event:" lines fall away.
      if (payload_.startsWith("data: ")) data.append(payload_.mid(6, end - 6));
    }
  }

  RawClient& client_;
  qsizetype at_ = 0;
  QByteArray payload_;
};

TEST_F(HttpServerTest, EveryStreamClientGetsEveryEventInOrderAndOneThatStopsReadingIsDropped) {
  EventStream::Limits streamLimits;
  // 64 KiB holds about eight of the 8000-byte events sent below.
  streamLimits.queueBytes = 64 * 1024;
  start({}, streamLimits);
  RawClient first(server.port());
  RawClient second(server.port());
  RawClient stuck(server.port(), 4096);
  for (RawClient* client : {&first, &second, &stuck}) ASSERT_TRUE(client->send(get("/api/events")));
  for (RawClient* client : {&first, &second}) {
    // The greeting shows that the stream is open and its headers have come.
    ASSERT_TRUE(client->readUntil([](const QByteArray& b) { return dechunked(b).contains("retry: 2000\n\n"); }));
    // Read as the answer to HEAD, because a stream's body has no stated length and no end.
    const auto reply = parsedReply(client->received, true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header("content-type"), "text/event-stream");
    EXPECT_EQ(reply->header("cache-control"), "no-cache");
  }
  const auto deadline = Clock::now() + 10s;
  while (events->clientCount() < 3 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  // An event goes to the clients known at that moment, so all three must be in before the first is
  // published.
  ASSERT_EQ(events->clientCount(), 3);

  // Far more than the stuck client's queue and socket buffers hold.
  const QByteArray padding(8000, 'x');
  // 800 events of 8000 bytes are some 6.4 MB.
  const int count = 800;
  EventReader firstEvents(first);
  EventReader secondEvents(second);
  for (int i = 0; i < count; ++i) {
    events->publish("reading", "{\"n\":" + QByteArray::number(i) + ",\"pad\":\"" + padding + "\"}");
    // Reading after each event keeps the queues of these two short. Publishing all 800 first could
    // overrun their 64 KiB and drop them as well.
    for (EventReader* reader : {&firstEvents, &secondEvents}) ASSERT_TRUE(reader->readUntil(i + 1)) << i;
  }
  for (EventReader* reader : {&firstEvents, &secondEvents}) {
    ASSERT_EQ(reader->data.size(), count);
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(reader->data[i].startsWith("{\"n\":" + QByteArray::number(i) + ",")) << i;
  }
  EXPECT_TRUE(dechunked(first.received).contains("event: reading\ndata: {\"n\":0,"));
  // This is the first time the stuck client reads: it drains what its buffers held and then finds
  // the close.
  EXPECT_TRUE(stuck.closedWithin(10s));
  EventReader stuckEvents(stuck);
  // The connection ended before all 800 had come.
  EXPECT_FALSE(stuckEvents.readUntil(count));
  const auto gone = Clock::now() + 10s;
  while (events->clientCount() > 2 && Clock::now() < gone) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(events->clientCount(), 2);
}

TEST_F(HttpServerTest, AQuietStreamGetsKeepAliveComments) {
  EventStream::Limits streamLimits;
  streamLimits.keepAlive = 100ms;
  start({}, streamLimits);
  RawClient client(server.port());
  ASSERT_TRUE(client.send(get("/api/events")));
  // Two of them, to show that the comment repeats.
  EXPECT_TRUE(client.readUntil([](const QByteArray& b) { return dechunked(b).count(": keep-alive\n\n") >= 2; }));
  // HEAD on the stream must end after its headers instead of opening a stream.
  const auto head = exchange(get("/api/events", "HEAD"), true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->header("content-type"), "text/event-stream");
}

TEST_F(HttpServerTest, StreamClientsPastTheCapAreRefusedAtOnce) {
  EventStream::Limits streamLimits;
  streamLimits.maxClients = 1;
  start({}, streamLimits);
  RawClient first(server.port());
  ASSERT_TRUE(first.send(get("/api/events")));
  // The first client must hold the one place before the second asks, or either of them could be
  // refused.
  ASSERT_TRUE(first.readUntil([](const QByteArray& b) { return dechunked(b).contains("retry: 2000"); }));
  const auto refused = exchange(get("/api/events"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_TRUE(QJsonDocument::fromJson(refused->body).object().contains(QStringLiteral("error")));
}

TEST_F(HttpServerTest, APortInUseIsAnErrorNamingIt) {
  const quint16 port = start();
  // The second server has a stream of its own, so that the port is the one thing the two contend
  // for.
  EventStream otherEvents;
  HttpServer other;
  const Status started = other.start(QStringLiteral("127.0.0.1"), port, site, otherEvents, {});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(),
            QStringLiteral("the web page could not listen on 127.0.0.1:%1: the port is in use").arg(port));
  EXPECT_FALSE(other.running());
}

TEST_F(HttpServerTest, StopWithClientsConnectedReturnsPromptlyAndClosesThem) {
  start();
  RawClient stream(server.port());
  // Four kinds of client are connected at the stop: a stream that has read its greeting, a stream
  // that does not read, a request cut off halfway, and an answered connection kept open.
  ASSERT_TRUE(stream.send(get("/api/events")));
  ASSERT_TRUE(stream.readUntil([](const QByteArray& b) { return dechunked(b).contains("retry: 2000"); }));
  RawClient stuck(server.port(), 4096);
  ASSERT_TRUE(stuck.send(get("/api/events")));
  RawClient stalled(server.port());
  ASSERT_TRUE(stalled.send("GET / HTTP/1.1\r\nHost: loc"));
  RawClient kept(server.port());
  ASSERT_TRUE(kept.send(get("/")));
  ASSERT_TRUE(kept.readUntil([](const QByteArray& b) { return parsedReply(b).has_value(); }));
  const auto deadline = Clock::now() + 10s;
  while (events->clientCount() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  // 100 events of 4000 bytes are 400 KB, against a receive buffer asked to be 4 KiB.
  for (int i = 0; i < 100; ++i) events->publish("reading", QByteArray(4000, 'y'));  // the stuck one's socket fills

  const auto before = Clock::now();
  server.stop();
  EXPECT_LT(Clock::now() - before, 5s);
  EXPECT_FALSE(server.running());
  EXPECT_EQ(events->clientCount(), 0);
  // The stuck client may first have to read what was already on its way; closedWithin() does that
  // before it sees the close.
  for (RawClient* client : {&stream, &stuck, &stalled, &kept}) EXPECT_TRUE(client->closedWithin(5s));
}

}  // namespace
}  // namespace nephelon::testing

// The server against raw sockets on loopback: what it answers, that it only
// reads, and that clients which misbehave cost the others nothing.

#include "remote/RemoteServer.h"
#include "RemoteFixture.h"

#include <QFileInfo>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nephelon::testing {
namespace {

// A peer driven by the event loop: received grows only while that loop runs, which in these tests
// is inside waitUntil. The constructor does not wait for the connection, and a test may write
// straight away because QTcpSocket buffers what is written while it is still connecting.
class Client {
 public:
  explicit Client(quint16 port) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
  }
  // The messages received so far, without their terminators.
  [[nodiscard]] QList<QByteArray> messages() const {
    // Each call scans received from the start and leaves out a tail that has no terminator yet.
    // The 5 is the length of "[END]": with "LS\t[3]A[END]RQ" the first terminator is found at 7,
    // the next search starts at 12 and finds none, so the result is the single message "LS\t[3]A".
    QList<QByteArray> m;
    qsizetype from = 0;
    for (;;) {
      const qsizetype at = received.indexOf("[END]", from);
      if (at < 0) break;
      m << received.mid(from, at - from);
      from = at + 5;
    }
    return m;
  }
  QTcpSocket socket;
  QByteArray received;
};

// A client on a plain socket, for what QTcpSocket cannot do: send its
// requests and then half-close (shutdown(SHUT_WR)).
class HalfClosingClient {
 public:
  // Connects, sends and half-closes in one go, before the event loop runs again. The && chain
  // stops at the first step that fails and leaves connected false, so a test must check connected
  // before it waits for answers.
  HalfClosingClient(quint16 port, const QByteArray& requests) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                ::send(fd_, requests.constData(), static_cast<size_t>(requests.size()), 0) == requests.size() &&
                ::shutdown(fd_, SHUT_WR) == 0;
  }
  ~HalfClosingClient() { ::close(fd_); }
  // Reads what has come; true once the server has closed its end.
  bool drain() {
    // MSG_DONTWAIT matters here: a blocking read would hold up the event loop that waitUntil runs
    // between calls. A result of 0 is the end of the stream; a negative one, such as when nothing
    // has come yet, returns false and the caller polls again.
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        received.append(chunk, n);
      } else {
        return n == 0;
      }
    }
  }
  bool connected = false;
  QByteArray received;

 private:
  int fd_;
};

class RemoteServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    db = makeDatabase(t, QStringLiteral("server.db"));
    addSource(db, 3, QStringLiteral("Backyard"));
    // The tab is deliberate: replies separate their fields with tabs, and the list is expected to
    // show this name with a blank instead.
    addSource(db, 4, QStringLiteral("Tab\tName"));
    // The minute is also the seed, so the pressures run 1000, 1000.1 up to 1000.4 and each reading
    // can be told from the others.
    for (int m = 0; m < 5; ++m) addRow(db, 3, at(2004, 3, 5, 10, m), m);
    addRow(db, 3, at(2004, 3, 6, 0, 0), 99);
    addRow(db, 3, at(2026, 12, 18, 9, 30), 7, QStringLiteral("NULL"));  // today on the test clock
    addRow(db, 4, at(2004, 3, 5, 10, 0), 1);
    restart({});
  }

  // The new server is built and only then replaces the old one; port 0 lets the system choose a
  // free port, so the two cannot collide. The port changes, so clients have to be created after
  // this call. The log is not cleared.
  void restart(RemoteServer::Limits limits) {
    server = std::make_unique<RemoteServer>(
        t.env, db, [this](const QString& line) { log << line; }, limits);
    ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0).ok());
  }

  TestEnv t;
  QString db;
  QStringList log;
  // Declared after log, so it is destroyed first: its callback appends to log.
  std::unique_ptr<RemoteServer> server;
};

TEST_F(RemoteServerTest, AnswersTheListTheDaysAndQuits) {
  const QByteArray before = QFileInfo(db).lastModified().toString(Qt::ISODateWithMs).toLatin1();
  Client c(server->serverPort());
  // Requests follow each other without separators. The second RQ[3] has no date and means today.
  // Source 4 has no reading on 6 March and source 77 does not exist, so neither yields a message:
  // one list, five readings and one for today make seven.
  c.socket.write("LSRQ[3]05/03/2004RQ[3]RQ[4]06/03/2004RQ[77]01/01/2004QT");
  ASSERT_TRUE(waitUntil([&] { return c.socket.state() == QAbstractSocket::UnconnectedState; }));
  const QList<QByteArray> m = c.messages();
  ASSERT_EQ(m.size(), 1 + 5 + 1);
  EXPECT_EQ(m[0], "LS\t[3]Backyard\t[4]Tab Name");
  for (int i = 1; i <= 5; ++i) {
    const QList<QByteArray> f = m[i].split('\t');
    ASSERT_EQ(f.size(), 18);
    EXPECT_EQ(f[0], "RQ[3]");
    EXPECT_EQ(f[9], "NNE");
    EXPECT_EQ(f[11], "10:0" + QByteArray::number(i - 1));
    EXPECT_EQ(f[12], "05.03.2004");
    EXPECT_EQ(f[1], QByteArray::number(1000 + (i - 1) / 10.0));
  }
  const QList<QByteArray> today = m[6].split('\t');
  ASSERT_EQ(today.size(), 18);
  // The row for today was stored with a NULL wind direction, which is sent as dashes.
  EXPECT_EQ(today[9], "---");
  EXPECT_EQ(today[12], "18.12.2026");
  EXPECT_EQ(QFileInfo(db).lastModified().toString(Qt::ISODateWithMs).toLatin1(), before);
  // Eight lines: connected, LS, four RQ, QT and disconnected. The wait is needed because the
  // client may see the close before the last line is logged.
  ASSERT_TRUE(waitUntil([&] { return log.size() == 8; }));
  EXPECT_TRUE(log[0].endsWith(QStringLiteral(" connected")));
  EXPECT_TRUE(log[1].endsWith(QStringLiteral("LS: 2 sources")));
  EXPECT_TRUE(log[2].endsWith(QStringLiteral("RQ[3]05/03/2004: 5 readings of 05.03.2004")));
  EXPECT_TRUE(log[6].endsWith(QStringLiteral("QT")));
  EXPECT_TRUE(log[7].contains(QStringLiteral("disconnected after 6 requests")));
}

TEST_F(RemoteServerTest, ADatelessRequestAtTheEndIsAnsweredAfterAPause) {
  Client c(server->serverPort());
  c.socket.write("RQ[3]");
  ASSERT_TRUE(waitUntil([&] { return c.messages().size() == 1; }));
  EXPECT_TRUE(c.messages()[0].contains("18.12.2026"));
}

TEST_F(RemoteServerTest, GarbageIsSkippedAndTheRequestsAroundItAnswered) {
  Client c(server->serverPort());
  // The explicit length keeps the leading zero byte, where a plain C string would end. It counts
  // the 14 characters and the literal's closing zero. LX is a near miss of a request, and the 3000
  // bytes stay well below the 65536 bound.
  c.socket.write(QByteArray("\x00\x01\xfe garbage LX", 15) + "LS" + QByteArray(3000, '\x80') + "RQ[3]06/03/2004");
  ASSERT_TRUE(waitUntil([&] { return c.messages().size() == 2; }));
  EXPECT_TRUE(c.messages()[1].contains("06.03.2004"));
  c.socket.disconnectFromHost();
  ASSERT_TRUE(waitUntil([&] { return server->sessionCount() == 0; }));
  EXPECT_TRUE(log.last().contains(QStringLiteral("bytes ignored")));
}

TEST_F(RemoteServerTest, AClientPastTheRequestBoundIsDroppedWhileOthersAreServed) {
  Client stalled(server->serverPort());  // never finishes a request
  Client flood(server->serverPort());    // passes the bound
  ASSERT_TRUE(waitUntil([&] { return server->sessionCount() == 2; }));
  stalled.socket.write("RQ[3");
  // 70 * 1024 is 71680 bytes, past the bound of 65536, and with no closing bracket the request
  // never completes.
  flood.socket.write("RQ[" + QByteArray(70 * 1024, '1'));
  ASSERT_TRUE(waitUntil([&] { return flood.socket.state() == QAbstractSocket::UnconnectedState; }));
  Client fine(server->serverPort());
  fine.socket.write("LS");
  ASSERT_TRUE(waitUntil([&] { return fine.messages().size() == 1; }));
  EXPECT_EQ(stalled.socket.state(), QAbstractSocket::ConnectedState);
  EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("dropped: more than 65536 bytes")));
}

TEST_F(RemoteServerTest, AClientThatVanishesMidReplyCostsTheOthersNothing) {
  // A big day, so the answer is still being written when the client goes.
  for (int m = 0; m < 1440; ++m) addRow(db, 4, at(2004, 3, 7, m / 60, m % 60), m);
  for (int round = 0; round < 3; ++round) {
    auto quitter = std::make_unique<Client>(server->serverPort());
    quitter->socket.write("RQ[4]07/03/2004RQ[4]07/03/2004RQ[4]07/03/2004");
    // More than 1000 bytes received shows that the reply has begun; abort then drops the
    // connection without waiting for the rest.
    ASSERT_TRUE(waitUntil([&] { return quitter->received.size() > 1000; }));
    quitter->socket.abort();
    quitter.reset();
  }
  Client c(server->serverPort());
  c.socket.write("RQ[4]07/03/2004QT");
  ASSERT_TRUE(waitUntil([&] { return c.socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(c.messages().size(), 1440);
  ASSERT_TRUE(waitUntil([&] { return server->sessionCount() == 0; }));
}

TEST_F(RemoteServerTest, BadIdentifiersAndDaysAreLoggedAndAnsweredWithNothing) {
  Client c(server->serverPort());
  // The first identifier does not fit in 32 bits and the second request names 31 February. The LS
  // behind them shows that the session goes on, and being the only message it shows that neither
  // got a reply.
  c.socket.write("RQ[99999999999]RQ[3]31/02/2004LS");
  ASSERT_TRUE(waitUntil([&] { return c.messages().size() == 1; }));
  EXPECT_TRUE(c.messages()[0].startsWith("LS"));
  const QString all = log.join(u'\n');
  EXPECT_TRUE(all.contains(QStringLiteral("identifier out of range")));
  EXPECT_TRUE(all.contains(QStringLiteral("no such day")));
}

TEST_F(RemoteServerTest, ClientsPastTheCapAreClosedAtOnceAndTheNextIsServedWhenOneLeaves) {
  RemoteServer::Limits limits;
  limits.maxClients = 3;
  restart(limits);
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<Client>(server->serverPort()));
  ASSERT_TRUE(waitUntil([&] { return server->sessionCount() == 3; }));
  Client refused(server->serverPort());
  refused.socket.write("LS");
  // The refused client does get a connection, which is then closed, so the test waits for the
  // unconnected state and not for a connection error.
  ASSERT_TRUE(waitUntil([&] { return refused.socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_TRUE(refused.messages().isEmpty());
  EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("refused: 3 clients connected already")))
      << log.join(u'\n').toStdString();
  for (const auto& c : idle) EXPECT_EQ(c->socket.state(), QAbstractSocket::ConnectedState);
  idle.front()->socket.disconnectFromHost();
  // The server must have noticed the departure first, or the next client could still be counted as
  // one too many.
  ASSERT_TRUE(waitUntil([&] { return server->sessionCount() == 2; }));
  Client next(server->serverPort());
  next.socket.write("LS");
  ASSERT_TRUE(waitUntil([&] { return next.messages().size() == 1; }));
}

TEST_F(RemoteServerTest, AClientThatCompletesNoRequestWithinTheTimeOutIsDropped) {
  RemoteServer::Limits limits;
  limits.idleTimeoutMilliseconds = 300;
  restart(limits);
  Client silent(server->serverPort());
  Client unfinished(server->serverPort());
  Client busy(server->serverPort());
  // An unfinished request must not count as activity, so this client has to be dropped just like
  // the silent one.
  unfinished.socket.write("RQ[3");
  // busy completes a request every 100 ms, well inside the time-out.
  QTimer ask;
  QObject::connect(&ask, &QTimer::timeout, [&] { busy.socket.write("LS"); });
  ask.start(100);
  ASSERT_TRUE(waitUntil([&] {
    return silent.socket.state() == QAbstractSocket::UnconnectedState &&
           unfinished.socket.state() == QAbstractSocket::UnconnectedState;
  }));
  // The other two last about 300 ms, which leaves room for the requests sent at 100 and 200 ms.
  EXPECT_GE(busy.messages().size(), 2);
  EXPECT_EQ(busy.socket.state(), QAbstractSocket::ConnectedState);
  ask.stop();
  EXPECT_EQ(log.filter(QStringLiteral("dropped: no request completed and no answer taken for 0.3 s")).size(), 2);
}

TEST_F(RemoteServerTest, GarbagePastTheBoundDropsTheClientAndARequestStartsTheCountAgain) {
  Client garbage(server->serverPort());
  Client mixed(server->serverPort());
  garbage.socket.write(QByteArray(70 * 1024, 'x'));
  // Together the two runs are 81920 bytes, past the bound, but each is only 40960. The client
  // survives only if the LS between them resets the count.
  mixed.socket.write(QByteArray(40 * 1024, 'x') + "LS" + QByteArray(40 * 1024, 'x'));
  ASSERT_TRUE(waitUntil([&] { return garbage.socket.state() == QAbstractSocket::UnconnectedState; }));
  ASSERT_TRUE(waitUntil([&] { return mixed.messages().size() == 1; }));
  EXPECT_EQ(mixed.socket.state(), QAbstractSocket::ConnectedState);
  EXPECT_EQ(log.filter(QStringLiteral("dropped: more than 65536 bytes without a complete request")).size(), 1);
}

TEST_F(RemoteServerTest, AClientThatHalfClosesGetsEveryAnswerThenTheClose) {
  addDay(db, 4, at(2004, 3, 7));
  struct Case {
    QByteArray requests;
    int messages;
  };
  const Case cases[] = {
      {"LS", 1},
      {"RQ[3]", 1},  // today: no pause for a date that cannot come
      {"RQ[3]05/03/2004RQ[3", 5},
      // More than the output bound, so the answers wait for the client.
      {"RQ[4]07/03/2004RQ[4]07/03/2004RQ[4]07/03/2004", 3 * 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requests.constData());
    HalfClosingClient client(server->serverPort(), c.requests);
    ASSERT_TRUE(client.connected);
    ASSERT_TRUE(waitUntil([&] { return client.drain(); }));
    EXPECT_EQ(client.received.count("[END]"), c.messages);
  }
  ASSERT_TRUE(waitUntil([&] { return server->sessionCount() == 0; }));
}

}  // namespace
}  // namespace nephelon::testing

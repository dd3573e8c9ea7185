// Two installations on loopback: the server over one database, the fetch
// over another. In process for the exchange itself, as separate processes
// for the commands and for a server killed mid-transfer.

#include "prefs/SettingsStore.h"
#include "remote/FetchSession.h"
#include "remote/RemoteServer.h"
#include "RemoteFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nephelon::testing {
namespace {

// Dates are stored as text in the form dd.mm.yyyy, so the day is chosen by comparing strings.
const QString kDay = QStringLiteral("WHERE DateText = '05.03.2004'");

// A record of source id, as a server writes it, at minute m from 10:00 of
// the day given as dd.mm.yyyy.
QByteArray record(int id, const QByteArray& day, int m) {
  // Field 0 is the tag with the id; the tabs then make pressure field 1, wind direction field 9,
  // the time field 11 and the day field 12. Minutes run over into hours: m = 5 gives "10:05" and m
  // = 75 gives "11:15". Keep m below 840, where the hour would become 24.
  return "RQ[" + QByteArray::number(id) + "]\t1000\t20\t40\t5\t60\t1\t0\t3\tN\t10\t" + QByteArray::number(10 + m / 60) +
         ":" + QByteArray::number(m % 60).rightJustified(2, '0') + "\t" + day + "\t0\t0\t1\t1\t0[END]";
}

// Gives each test a server database and a client database of its own, filled so that mistakes
// show: other ids on the client, a second day, a source without a local counterpart, and quotes in
// a name and in a value.
class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    serverDb = makeDatabase(t, QStringLiteral("server.db"));
    clientDb = makeDatabase(t, QStringLiteral("client.db"));
    addSource(serverDb, 3, QStringLiteral("Backyard"));
    addSource(serverDb, 8, QStringLiteral("O'Brien's roof"));
    addSource(serverDb, 9, QStringLiteral("Elsewhere"));
    // One reading every 5 minutes, so 24 * 60 / 5 = 288 for the day that the tests ask for. The
    // next line adds hourly readings of the following day, which must not come along.
    addDay(serverDb, 3, at(2004, 3, 5), 5);
    addDay(serverDb, 3, at(2004, 3, 6), 60);
    // A reading without a wind direction, followed by one whose direction contains a quote (S'W
    // once the SQL literal is read). Both must arrive as they are stored on the server.
    addRow(serverDb, 8, at(2004, 3, 5, 12, 0), 1, QStringLiteral("NULL"));
    addRow(serverDb, 8, at(2004, 3, 5, 12, 1), 2, QStringLiteral("'S''W'"));
    // The client has no source called Elsewhere, so a fetch of every source cannot be complete.
    addRow(serverDb, 9, at(2004, 3, 5, 12, 0), 1);
    // Local keys differ from the server's: rows go under the local ones.
    addSource(clientDb, 0, QStringLiteral("Backyard"));
    addSource(clientDb, 1, QStringLiteral("O'Brien's roof"));
    store = std::make_unique<SettingsStore>(t.path(QStringLiteral("client.conf")));
    // With 0 the system picks the local port, so that a fetch does not depend on a particular port
    // being free.
    store->write(QStringLiteral("Data"), QStringLiteral("LocalPort"), QStringLiteral("0"));
  }

  // Runs one fetch of 5 March 2004 to its end and hands back the finished session for its tallies.
  // An empty list of names asks for every source the server lists. A fetch not done after 60 s is
  // recorded as a failure, but the session is still returned.
  std::unique_ptr<FetchSession> fetch(quint16 port, QStringList names) {
    FetchSession::Options o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.sources = std::move(names);
    o.days = {at(2004, 3, 5)};
    auto f = std::make_unique<FetchSession>(t.env, *store, clientDb, o);
    f->start();
    EXPECT_TRUE(waitUntil([&] { return f->done(); }, 60000));
    return f;
  }

  // The server's rows of the day for a source, as the client should hold them.
  QStringList serverRows(qint32 id) {
    return historyLines(serverDb, kDay + QStringLiteral(" AND SourceID = %1").arg(id));
  }
  // Unlike serverRows(), this does not filter by day: a reading of 6 March stored by mistake would
  // make the two lists differ.
  QStringList clientRows(qint32 id) { return historyLines(clientDb, QStringLiteral("WHERE SourceID = %1").arg(id)); }

  // Declared first and so destroyed last: the store, whose file lies in this environment, is gone
  // before it.
  TestEnv t;
  QString serverDb;
  QString clientDb;
  std::unique_ptr<SettingsStore> store;
};

TEST_F(FetchTest, TheClientHoldsExactlyTheServersRowsOfTheDayAndASecondFetchAddsNothing) {
  QStringList log;
  RemoteServer server(t.env, serverDb, [&](const QString& l) { log << l; });
  // Port 0 asks the system for a free port; serverPort() then tells which one it was.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0).ok());

  auto first = fetch(server.serverPort(), {QStringLiteral("Backyard"), QStringLiteral("O'Brien's roof")});
  EXPECT_TRUE(first->ok()) << first->failure().toStdString();
  ASSERT_EQ(first->tallies().size(), 2U);
  // 288 five-minute readings for Backyard; the roof has just the two added by hand, so the client
  // must hold 290 in all.
  EXPECT_EQ(first->tallies()[0].counts.stored, 288);
  EXPECT_EQ(first->tallies()[1].counts.stored, 2);
  EXPECT_EQ(clientRows(0), serverRows(3));
  EXPECT_EQ(clientRows(1), serverRows(8));
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT * FROM History")), 290);

  auto second = fetch(server.serverPort(), {});
  // Elsewhere has no local source: the fetch of every source is incomplete.
  EXPECT_FALSE(second->ok());
  ASSERT_EQ(second->tallies().size(), 3U);
  // Each reading is sent again and recognised, so it counts as present and not as stored, and the
  // total stays at 290.
  EXPECT_EQ(second->tallies()[0].counts.stored, 0);
  EXPECT_EQ(second->tallies()[0].counts.present, 288);
  EXPECT_EQ(second->tallies()[1].counts.present, 2);
  EXPECT_FALSE(second->tallies()[2].localSource);
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT * FROM History")), 290);
  // Neither the repeated readings nor the source without a local counterpart may be reported as
  // database errors.
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(FetchTest, ANameTheServerDoesNotListFailsTheFetch) {
  RemoteServer server(t.env, serverDb, [](const QString&) {});
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0).ok());
  auto f = fetch(server.serverPort(), {QStringLiteral("Backyard"), QStringLiteral("Nowhere")});
  EXPECT_FALSE(f->ok());
  // An unknown name makes the whole fetch fail but does not stop the others: Backyard's 288
  // readings are stored all the same.
  EXPECT_EQ(f->missing(), QStringList{QStringLiteral("Nowhere")});
  EXPECT_EQ(f->tallies().at(0).counts.stored, 288);
}

// As local sources are found: letter case aside, a name the server lists
// exactly first.
TEST_F(FetchTest, ANameMatchesTheServersWithoutRegardToCaseAnExactOneFirst) {
  RemoteServer server(t.env, serverDb, [](const QString&) {});
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0).ok());
  auto f = fetch(server.serverPort(), {QStringLiteral("bACKYARD")});
  EXPECT_TRUE(f->ok()) << f->failure().toStdString();
  EXPECT_TRUE(f->missing().isEmpty()) << f->missing().join(u',').toStdString();
  ASSERT_EQ(f->tallies().size(), 1U);
  // The tally carries the name as the server spells it, not as it was asked for.
  EXPECT_EQ(f->tallies()[0].counts.name, QStringLiteral("Backyard"));
  EXPECT_EQ(f->tallies()[0].counts.stored, 288);

  // The server now lists two names that differ only in letter case. Taking the first match would
  // choose id 3; the exact spelling must lead to id 10.
  addSource(serverDb, 10, QStringLiteral("BACKYARD"));
  auto g = fetch(server.serverPort(), {QStringLiteral("BACKYARD")});
  ASSERT_EQ(g->tallies().size(), 1U);
  EXPECT_EQ(g->tallies()[0].counts.name, QStringLiteral("BACKYARD"));
  EXPECT_EQ(g->tallies()[0].counts.remoteId, 10);
}

TEST_F(FetchTest, NoServerIsAFailedFetch) {
  // To get a port where nobody listens, the probe has the system choose a free one and gives it up
  // at the end of its block, before the fetch connects.
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  auto f = fetch(closedPort, {});
  EXPECT_FALSE(f->ok());
  EXPECT_FALSE(f->failure().isEmpty());
}

TEST_F(FetchTest, AConnectionCutMidTransferIsAFailedFetchWithOnlyCompleteRows) {
  // Plays the server by hand, so that the test decides which bytes arrive and when the connection
  // breaks.
  ScriptedPeer peer;
  FetchSession::Options o;
  o.host = QStringLiteral("127.0.0.1");
  o.port = peer.port();
  o.days = {at(2004, 3, 5)};
  FetchSession f(t.env, *store, clientDb, o);
  f.start();
  // The test waits for the client's exact bytes before each answer, which also pins the order of
  // the requests.
  ASSERT_TRUE(waitUntil([&] { return peer.received == "LS"; }));
  peer.send("LS\t[3]Backyard[END]");
  // The data request, then the list that would mark its end.
  ASSERT_TRUE(waitUntil([&] { return peer.received == "LSRQ[3]05/03/2004LS"; })) << peer.received.constData();
  // A hundred whole records, 10:00 to 11:39, and then the beginning of one more. That one stops in
  // its fourth field without "[END]", so it must never become a row.
  QByteArray day;
  for (int m = 0; m < 100; ++m) day += record(3, "05.03.2004", m);
  peer.send(day + "RQ[3]\t1000\t20\t40");
  // The cut has to wait until all hundred are stored: breaking the connection earlier could
  // discard bytes still on their way, and the count would vary from run to run.
  ASSERT_TRUE(waitUntil([&] { return f.tallies().size() == 1 && f.tallies()[0].counts.stored == 100; }));
  peer.socket().abort();
  ASSERT_TRUE(waitUntil([&] { return f.done(); }));
  EXPECT_FALSE(f.ok());
  EXPECT_TRUE(f.failure().contains(QStringLiteral("before the transfer was complete")));
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT * FROM History")), 100);
}

TEST_F(FetchTest, AReadingTheLocalDatabaseCannotTakeStopsTheFetchThere) {
  ScriptedPeer peer;
  FetchSession::Options o;
  o.host = QStringLiteral("127.0.0.1");
  o.port = peer.port();
  o.days = {at(2004, 3, 5)};
  FetchSession f(t.env, *store, clientDb, o);
  f.start();
  ASSERT_TRUE(waitUntil([&] { return peer.received == "LS"; }));
  peer.send("LS\t[3]Backyard[END]");
  ASSERT_TRUE(waitUntil([&] { return peer.received == "LSRQ[3]05/03/2004LS"; })) << peer.received.constData();
  // The table goes only after the data request has arrived. Connecting and matching the source
  // have worked by then, so the first insert is what fails.
  execSql(clientDb, QStringLiteral("DROP TABLE History"));
  QByteArray day;
  for (int m = 0; m < 100; ++m) day += record(3, "05.03.2004", m);
  peer.send(day);
  ASSERT_TRUE(waitUntil([&] { return f.done(); }));
  EXPECT_FALSE(f.ok());
  EXPECT_EQ(f.failure(), QStringLiteral("a reading could not be stored in the local database"));
  // One failure and not a hundred: the session stops at the first reading it cannot store.
  EXPECT_EQ(f.tallies().at(0).counts.failed, 1);
  // The failing reading is reported (on PostgreSQL also the commit of its
  // aborted transaction), not each of the 100; the connection is closed
  // without "QT".
  ASSERT_FALSE(t.errors.reports.empty());
  EXPECT_LE(t.errors.reports.size(), 2U);
  for (const QString& report : t.errors.reports) {
    EXPECT_TRUE(report.startsWith(QStringLiteral("Update Database Error: \r\n"))) << report.toStdString();
  }
  EXPECT_TRUE(waitUntil([&] { return peer.clientClosed; }));
  // Still the text seen before the table was dropped, so no farewell was sent that could pass for
  // a normal end.
  EXPECT_EQ(peer.received, "LSRQ[3]05/03/2004LS");
}

TEST_F(FetchTest, AServerThatCannotReadItsDatabaseBreaksTheTransferOff) {
  // Which table is gone decides which answer fails: the data or the list.
  for (const char* table : {"History", "Sources"}) {
    SCOPED_TRACE(table);
    const QString broken = makeDatabase(t, QStringLiteral("broken-%1.db").arg(QLatin1String(table)));
    // The name also exists on the client, so in the History pass the client gets as far as asking
    // for data.
    addSource(broken, 3, QStringLiteral("Backyard"));
    execSql(broken, QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    QStringList log;
    RemoteServer server(t.env, broken, [&](const QString& l) { log << l; });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0).ok());
    FetchSession::Options o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = server.serverPort();
    o.days = {at(2004, 3, 5)};
    o.idleTimeoutMilliseconds = 3000;  // only bounds the old silence
    FetchSession f(t.env, *store, clientDb, o);
    f.start();
    ASSERT_TRUE(waitUntil([&] { return f.done(); }));
    EXPECT_FALSE(f.ok());
    EXPECT_TRUE(f.failure().contains(QStringLiteral("before the transfer was complete"))) << f.failure().toStdString();
    EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("failed, closing the connection")))
        << log.join(u'\n').toStdString();
  }
  // Checked once after both passes, which share the client database: neither may have left a row.
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT * FROM History")), 0);
}

TEST_F(FetchTest, OnlyTheRequestedDayAndSourcesAreStoredAndAPeerThatNeverEndsMeetsTheDeadline) {
  ScriptedPeer peer;
  FetchSession::Options o;
  o.host = QStringLiteral("127.0.0.1");
  o.port = peer.port();
  o.sources = {QStringLiteral("Backyard")};
  o.days = {at(2004, 3, 5)};
  // Limits the whole transfer, and returns in the failure text below as "within 3 s".
  o.deadlineMilliseconds = 3000;
  FetchSession f(t.env, *store, clientDb, o);
  f.start();
  ASSERT_TRUE(waitUntil([&] { return peer.received == "LS"; }));
  // Source 8 is listed and has a local counterpart, so its records are refused for one reason
  // only: o.sources does not name it.
  peer.send("LS\t[3]Backyard\t[8]O'Brien's roof[END]");
  ASSERT_TRUE(waitUntil([&] { return peer.received == "LSRQ[3]05/03/2004LS"; })) << peer.received.constData();
  // Valid records without end: of the day asked for (20 minutes, over and
  // over), of other days, and of a source not asked for (it has a local
  // source of that name); the list that would end the transfer never comes.
  const auto some = [&](int round) {
    // Four records a round, of which one is wanted. Its minute repeats every 20 rounds, so round
    // 45 sends 10:05 again; the other three are of the next day, of the same day a year earlier,
    // and of source 8.
    return record(3, "05.03.2004", round % 20) + record(3, "06.03.2004", round) + record(3, "05.03.2003", round) +
           record(8, "05.03.2004", round);
  };
  // Twenty rounds go out at once, before the timer starts. They alone give 20 wanted minutes, 40
  // records of other days and 20 of source 8, so the lower bounds below do not depend on how often
  // the timer fires.
  QByteArray first;
  for (int round = 0; round < 20; ++round) first += some(round);
  peer.send(first);
  int round = 20;
  QTimer flood;
  QObject::connect(&flood, &QTimer::timeout, [&] { peer.send(some(round++)); });
  // Sending every 10 ms keeps the connection busy, so a limit on silence would not end this fetch;
  // the deadline has to.
  flood.start(10);
  ASSERT_TRUE(waitUntil([&] { return f.done(); }));
  flood.stop();
  EXPECT_FALSE(f.ok());
  EXPECT_TRUE(f.failure().contains(QStringLiteral("not complete within 3 s"))) << f.failure().toStdString();
  const FetchSession::Tally& backyard = f.tallies().at(0);
  // Exact, since the repeated minutes add nothing. The two counts after it are lower bounds, as
  // they grow with each round sent.
  EXPECT_EQ(backyard.counts.stored, 20);
  EXPECT_GE(backyard.otherDays, 40);
  EXPECT_GE(f.unrequestedRecords(), 20);
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT * FROM History")), 20);
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT * FROM History WHERE SourceID = 0 AND DateText = '05.03.2004'")),
            20);
}

// The commands as separate processes.
class CommandTest : public FetchTest {
 protected:
  // Writes a settings file for a separate process and returns its path. The process can see only
  // what is on disk, so sync() has to succeed here. The error log goes into the test's own folder.
  QString config(const QString& name, const QString& db, quint16 localPort = 0) {
    SettingsStore s(t.path(name));
    s.write(QStringLiteral("Data"), QStringLiteral("Database"), db);
    s.write(QStringLiteral("Data"), QStringLiteral("LocalPort"), QString::number(localPort));
    s.write(QStringLiteral("Misc"), QStringLiteral("ErrorLog"), t.path(QStringLiteral("errors.txt")));
    EXPECT_TRUE(s.sync());
    return t.path(name);
  }

  // Starts the server on a free port; its port.
  quint16 startServer(QProcess& p, QByteArray* output = nullptr) {
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(NEPHELON_REMOTE_CLI),
            {QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--config"),
             config(QStringLiteral("server.conf"), serverDb)});
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray out;
    quint16 port = 0;
    EXPECT_TRUE(waitUntil([&] {
      // Collected across calls, because the line with the port may arrive in pieces and a single
      // read could miss the match.
      out += p.readAllStandardOutput();
      const auto m = listening.match(QString::fromUtf8(out));
      if (m.hasMatch()) port = static_cast<quint16>(m.captured(1).toUInt());
      // Also stops when the process has ended, so that a server that fails to start does not use
      // up the whole wait. The port is then still 0, which the callers check.
      return port != 0 || p.state() == QProcess::NotRunning;
    })) << out.constData();
    // What was read here is gone from the process's channel, so a caller who needs the early
    // output gets it this way.
    if (output) *output = out;
    return port;
  }

  // How a finished command ended; its standard output comes first in the text, with the error
  // output after it.
  struct Run {
    int exitCode;
    QString out;
  };
  Run fetchCommand(quint16 port, const QStringList& extra) {
    QProcess p;
    p.start(QStringLiteral(NEPHELON_REMOTE_CLI),
            QStringList{QStringLiteral("fetch"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--config"),
                        config(QStringLiteral("client.conf"), clientDb)} +
                extra);
    EXPECT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
  }
};

TEST_F(CommandTest, TwoInstallationsExchangeADay) {
  QProcess server;
  const quint16 port = startServer(server);
  ASSERT_NE(port, 0);
  const QStringList args{QStringLiteral("--source"),       QStringLiteral("Backyard"), QStringLiteral("--source"),
                         QStringLiteral("O'Brien's roof"), QStringLiteral("--date"),   QStringLiteral("05/03/2004")};
  // Exit code 0 stands for a complete fetch. The second run with the same arguments must also end
  // with 0, as readings already present are no failure.
  const Run first = fetchCommand(port, args);
  EXPECT_EQ(first.exitCode, 0) << first.out.toStdString();
  EXPECT_TRUE(first.out.contains(QStringLiteral("Backyard: 288 readings stored, 0 already present")))
      << first.out.toStdString();
  EXPECT_TRUE(first.out.contains(QStringLiteral("O'Brien's roof: 2 readings stored, 0 already present")));
  EXPECT_EQ(clientRows(0), serverRows(3));
  const Run second = fetchCommand(port, args);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_TRUE(second.out.contains(QStringLiteral("Backyard: 0 readings stored, 288 already present")));
  // 31 February does not exist. Wrong arguments end with 2, unlike a fetch that starts and fails,
  // which ends with 1 in the tests below.
  const Run bad = fetchCommand(port, {QStringLiteral("--date"), QStringLiteral("31/02/2004")});
  EXPECT_EQ(bad.exitCode, 2);
  server.terminate();
  ASSERT_TRUE(server.waitForFinished(10000));
  // Read once the server has ended, so the whole of its remaining log is there.
  const QString log = QString::fromUtf8(server.readAllStandardOutput());
  EXPECT_TRUE(log.contains(QStringLiteral("RQ[3]05/03/2004: 288 readings of 05.03.2004"))) << log.toStdString();
  // Being told to stop is a normal end for the server, not an error.
  EXPECT_EQ(server.exitCode(), 0);
}

TEST_F(CommandTest, AServerKilledMidTransferLeavesOnlyCompleteRowsAndARefetchCompletesThem) {
  // Three days stored a record and a connection at a time take the server
  // a minute (some 4 ms to open each); the other fetches here run on it.
  if (testing::testOnPostgres()) GTEST_SKIP() << "too slow for the tests on a server: a connection per record";
  // One reading a minute, so 1440 a day and 4320 for 10 to 12 March: enough to be still under way
  // when the server dies.
  for (int d = 10; d < 13; ++d) addDay(serverDb, 3, at(2004, 3, d), 1);
  // Three days in one stream; how much of it the kernel had buffered when
  // the server died decides how far the first fetch gets, so only what
  // holds in every case is checked.
  QProcess server;
  const quint16 port = startServer(server);
  ASSERT_NE(port, 0);
  FetchSession::Options o;
  o.host = QStringLiteral("127.0.0.1");
  o.port = port;
  o.sources = {QStringLiteral("Backyard")};
  for (int d = 10; d < 13; ++d) o.days.push_back(at(2004, 3, d));
  FetchSession f(t.env, *store, clientDb, o);
  int seen = 0;
  // The kill is tied to progress and not to time. Comparing for equality makes it happen once,
  // although more records may be handled afterwards.
  QObject::connect(&f.client(), &RemoteClient::recordHandled, [&](int, StoreOutcome) {
    if (++seen == 200) server.kill();
  });
  f.start();
  ASSERT_TRUE(waitUntil([&] { return f.done(); }, 60000));
  // The first fetch may end either way. What must hold is that success and an empty failure text
  // go together.
  EXPECT_EQ(f.ok(), f.failure().isEmpty());
  const int stored = f.tallies().at(0).counts.stored;
  // The client held no readings before, so each of the 200 records handled before the kill has
  // become a new row.
  EXPECT_GE(stored, 200);
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT * FROM History")), stored);
  // These columns are spread over the record, so a row stored from a part of one would show up as
  // a NULL among them.
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT * FROM History WHERE Pressure IS NULL OR Storm IS NULL "
                                               "OR DateRead IS NULL OR TimeText IS NULL OR WindDir IS NULL")),
            0);
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT DateText, TimeText FROM History GROUP BY SourceID, DateText, "
                                               "TimeText HAVING COUNT(*) > 1")),
            0);

  QProcess again;
  // A new process gets a port of its own, so the options have to be updated before they are used
  // again.
  o.port = startServer(again);
  ASSERT_NE(o.port, 0);
  FetchSession refetch(t.env, *store, clientDb, o);
  refetch.start();
  ASSERT_TRUE(waitUntil([&] { return refetch.done(); }, 60000));
  EXPECT_TRUE(refetch.ok()) << refetch.failure().toStdString();
  // The two fetches together make up the three days: had the first stored 1000, this one would
  // store 4320 - 1000 = 3320 and find 1000 present.
  EXPECT_EQ(refetch.tallies().at(0).counts.stored, 3 * 1440 - stored);
  EXPECT_EQ(refetch.tallies().at(0).counts.present, stored);
  // "_" stands for exactly one character, so the pattern takes 10 to 12 March and leaves out the
  // 5th and 6th, which the server also holds.
  EXPECT_EQ(clientRows(0), historyLines(serverDb, QStringLiteral("WHERE SourceID = 3 AND DateText LIKE '1_.03.2004'")));
  again.terminate();
  ASSERT_TRUE(again.waitForFinished(10000));
}

// CPU seconds the process has used so far (user and system).
double cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  // The search goes from the end because a command name may itself contain blanks or a ")";
  // splitting from the start would then shift the fields.
  const QByteArray text = stat.readAll();
  // The fields after the command name, which is in parentheses.
  const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
  // Counted from the process state as 0, entries 11 and 12 are the user and system time in clock
  // ticks. With 100 ticks a second, 30 and 20 ticks give 0.5 s.
  return (f.value(11).toDouble() + f.value(12).toDouble()) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Opens a plain connection and returns its descriptor, which the caller must close. Connecting
// succeeds as soon as the kernel has queued the connection, so it works even while the server
// accepts nobody.
int connectedSocket(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

TEST_F(CommandTest, AServerOutOfDescriptorsPausesAcceptingAndServesAgainWhenSomeAreFree) {
  QProcess server;
  // A few descriptors beyond what the process holds at rest.
  server.setChildProcessModifier([] {
    // Runs in the child process before the server program starts, so the limit applies to the
    // server and not to the test.
    const rlimit few{32, 32};
    ::setrlimit(RLIMIT_NOFILE, &few);
  });
  QByteArray out;
  const quint16 port = startServer(server, &out);
  ASSERT_NE(port, 0) << out.constData();
  std::vector<int> idle;
  // More connections than the 32 descriptors the server may have, so it must run out whatever it
  // holds already.
  for (int i = 0; i < 40; ++i) idle.push_back(connectedSocket(port));
  ASSERT_TRUE(waitUntil([&] {
    out += server.readAllStandardOutput();
    return out.contains("cannot accept a client: Too many open files");
  })) << out.constData();
  // Waiting for descriptors costs next to nothing, where retrying at once
  // took a whole core.
  const double before = cpuSeconds(server.processId());
  // Lets 1.5 s pass with the event loop running. A server that retried without pause would use
  // about 1.5 s of CPU time in it, well above the 0.5 s allowed below.
  QEventLoop wait;
  QTimer::singleShot(1500, &wait, &QEventLoop::quit);
  wait.exec();
  EXPECT_LT(cpuSeconds(server.processId()) - before, 0.5);
  // Closing these ends lets the server drop its own, which gives it the descriptors it needs to
  // accept the next client.
  for (int fd : idle) ::close(fd);

  QTcpSocket client;
  QByteArray answer;
  QObject::connect(&client, &QTcpSocket::readyRead, [&] { answer += client.readAll(); });
  client.connectToHost(QHostAddress::LocalHost, port);
  // Written before the connection is up; the socket keeps the bytes and sends them once connected.
  client.write("LS");
  EXPECT_TRUE(waitUntil([&] { return answer.endsWith("[END]"); })) << answer.constData();
  EXPECT_TRUE(answer.startsWith("LS\t[3]Backyard"));
  server.terminate();
  ASSERT_TRUE(server.waitForFinished(10000));
}

TEST_F(CommandTest, FetchWhoseLocalPortIsTakenSaysHowToLetTheSystemChoose) {
  QTcpServer holder;
  // Held on all addresses, so the fetch cannot bind this port whichever local address it uses.
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  ScriptedPeer peer;
  QProcess fetch;
  // Kept apart because the test checks both: the message belongs on the error output, and the
  // standard output must stay empty.
  fetch.setProcessChannelMode(QProcess::SeparateChannels);
  fetch.start(QStringLiteral(NEPHELON_REMOTE_CLI),
              {QStringLiteral("fetch"), QStringLiteral("127.0.0.1:%1").arg(peer.port()), QStringLiteral("--config"),
               config(QStringLiteral("client.conf"), clientDb, holder.serverPort())});
  ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }));
  EXPECT_EQ(fetch.exitCode(), 1);
  const QString err = QString::fromUtf8(fetch.readAllStandardError());
  const QString out = QString::fromUtf8(fetch.readAllStandardOutput());
  // Anchored at both ends, so this one line must be the entire error output. The reason in the
  // middle comes from the system and is matched loosely, as any text without a semicolon or a line
  // break.
  const QRegularExpression said(
      QStringLiteral(
          "^nephelon fetch: cannot bind the local port %1 \\(Data/LocalPort\\): [^;\n]+; set Data/LocalPort=0 in the "
          "settings file to let the system choose\n$")
          .arg(holder.serverPort()));
  EXPECT_TRUE(said.match(err).hasMatch()) << err.toStdString();
  EXPECT_EQ(out, QString()) << out.toStdString();
  // The local port is bound before connecting, so the peer must not have seen a connection at all.
  EXPECT_FALSE(peer.accepted());
}

TEST_F(CommandTest, FetchSaysHowManyOfOtherDaysItSkippedAndGivesUpAtItsTimeOut) {
  struct Case {
    bool endsTheTransfer;
    const char* timeout;
    int exitCode;
    QString says;
  };
  // The same records in both cases. In the first, the closing list arrives and the fetch succeeds
  // although it skipped some; in the second it never comes, and the limit of 1 s ends the fetch.
  const Case cases[] = {
      {true, "60", 0, QStringLiteral("Backyard: 2 readings stored, 0 already present, 3 of other days skipped")},
      {false, "1", 1, QStringLiteral("nephelon fetch: the transfer was not complete within 1 s")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says.toStdString());
    ScriptedPeer peer;
    QProcess fetch;
    fetch.setProcessChannelMode(QProcess::MergedChannels);
    fetch.start(QStringLiteral(NEPHELON_REMOTE_CLI),
                {QStringLiteral("fetch"), QStringLiteral("127.0.0.1:%1").arg(peer.port()), QStringLiteral("--date"),
                 QStringLiteral("05/03/2004"), QStringLiteral("--timeout"), QLatin1String(c.timeout),
                 QStringLiteral("--config"), config(QStringLiteral("client.conf"), clientDb)});
    ASSERT_TRUE(waitUntil([&] { return peer.received == "LS"; }));
    peer.send("LS\t[3]Backyard[END]");
    ASSERT_TRUE(waitUntil([&] { return peer.received == "LSRQ[3]05/03/2004LS"; })) << peer.received.constData();
    // Two readings of 5 March 2004 and three of other days: the day before, the day after and the
    // same date a year later. The last would pass if only day and month were compared.
    peer.send(record(3, "05.03.2004", 0) + record(3, "04.03.2004", 0) + record(3, "05.03.2004", 1) +
              record(3, "06.03.2004", 0) + record(3, "05.03.2005", 0));
    if (c.endsTheTransfer) {
      // Answers the second "LS", which the client sent after its data request. This list is how it
      // learns that the data is complete, and it then takes its leave with "QT".
      peer.send("LS\t[3]Backyard[END]");
      ASSERT_TRUE(waitUntil([&] { return peer.received.endsWith("QT"); }));
      peer.close();
    }
    ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }));
    const QString out = QString::fromUtf8(fetch.readAll());
    EXPECT_EQ(fetch.exitCode(), c.exitCode) << out.toStdString();
    EXPECT_TRUE(out.contains(c.says)) << out.toStdString();
    // A limit of 0 is refused as a wrong argument, with exit code 2.
    const Run bad = fetchCommand(peer.port(), {QStringLiteral("--timeout"), QStringLiteral("0")});
    EXPECT_EQ(bad.exitCode, 2) << bad.out.toStdString();
  }
}

TEST_F(CommandTest, FetchSkipsAPeersImpossibleValuesAsMalformed) {
  // One altered field per record, so each row tests a single value. The field number counts the
  // parts between tabs.
  struct Case {
    int field;          // of the record; 0: the record as a server writes it
    const char* value;  // what the peer puts there
    bool kept;
  };
  // Two of the twelve are kept: the untouched record and the one with "---" as its wind direction,
  // which is stored as NULL. The others are not numbers, lie beyond what a reading can be, or have
  // text after the number, and make up the 10 reported as malformed.
  const Case cases[] = {
      {0, "", true},         {9, "---", true},   {5, "1e308", false},   {4, "-500", false},
      {10, "-1e300", false}, {2, "nan", false},  {4, "inf", false},     {1, "abc", false},
      {8, "1e400", false},   {3, "-0.5", false}, {1, "1013.5x", false}, {14, "100000", false},
  };
  ScriptedPeer peer;
  QProcess fetch;
  fetch.setProcessChannelMode(QProcess::MergedChannels);
  fetch.start(
      QStringLiteral(NEPHELON_REMOTE_CLI),
      {QStringLiteral("fetch"), QStringLiteral("127.0.0.1:%1").arg(peer.port()), QStringLiteral("--date"),
       QStringLiteral("05/03/2004"), QStringLiteral("--config"), config(QStringLiteral("client.conf"), clientDb)});
  ASSERT_TRUE(waitUntil([&] { return peer.received == "LS"; }));
  peer.send("LS\t[3]Backyard[END]");
  ASSERT_TRUE(waitUntil([&] { return peer.received == "LSRQ[3]05/03/2004LS"; })) << peer.received.constData();
  QByteArray records;
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    // The minute is the position in the table, 10:00 to 10:11, so the checks below can tell from
    // the time which record was stored.
    QList<QByteArray> fields = record(3, "05.03.2004", i).split('\t');
    // No case replaces the last field, which carries "[END]", so each altered record still ends
    // where it should.
    if (cases[i].field > 0) fields[cases[i].field] = cases[i].value;
    records += fields.join('\t');
  }
  peer.send(records + "LS\t[3]Backyard[END]");
  ASSERT_TRUE(waitUntil([&] { return peer.received.endsWith("QT"); }));
  peer.close();
  ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }));
  const QString out = QString::fromUtf8(fetch.readAll());
  // Malformed records are skipped and counted, but do not make the fetch fail.
  EXPECT_EQ(fetch.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Backyard: 2 readings stored, 0 already present, 10 malformed skipped")))
      << out.toStdString();
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].value);
    // The minute is padded to two digits, so record 7 is looked up as "10:07".
    EXPECT_EQ(countRows(clientDb,
                        QStringLiteral("SELECT * FROM History WHERE TimeText = '10:%1'").arg(i, 2, 10, QChar(u'0'))),
              cases[i].kept ? 1 : 0);
  }
  // The record as sent, and with no wind direction.
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT * FROM History WHERE TimeText = '10:00' AND Pressure = 1000 "
                                               "AND OutHumidity = 60 AND WindDir = 'N' AND RainTotal = 10")),
            1);
  EXPECT_EQ(countRows(clientDb, QStringLiteral("SELECT * FROM History WHERE TimeText = '10:01' AND WindDir IS NULL")),
            1);
}

TEST_F(CommandTest, FetchRefusesASourceListBeyondItsBoundsAtOnce) {
  // Twice the 10000 names allowed, each of them short, so that the limit on names is met and not
  // the one on bytes.
  QByteArray manyNames = "LS";
  for (int i = 0; i < 20000; ++i) manyNames += "\t[" + QByteArray::number(i) + "]s" + QByteArray::number(i);
  manyNames += "[END]";
  struct Case {
    QByteArray list;
    QString says;
  };
  const Case cases[] = {
      {manyNames, QStringLiteral("nephelon fetch: The server's source list has more than 10000 names.")},
      // One name without an end, beyond the bytes a list may take.
      {"LS\t[3]" + QByteArray(5 * 1024 * 1024, 'x'),
       QStringLiteral("nephelon fetch: The server's source list is longer than 4194304 bytes (4 MiB).")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says.toStdString());
    ScriptedPeer peer;
    QProcess fetch;
    fetch.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer took;
    took.start();
    fetch.start(QStringLiteral(NEPHELON_REMOTE_CLI),
                {QStringLiteral("fetch"), QStringLiteral("127.0.0.1:%1").arg(peer.port()), QStringLiteral("--timeout"),
                 QStringLiteral("60"), QStringLiteral("--config"), config(QStringLiteral("client.conf"), clientDb)});
    ASSERT_TRUE(waitUntil([&] { return peer.received == "LS"; }));
    peer.send(c.list);
    // Waits longer than the fetch's own limit of 60 s. A fetch that only gave up at its time-out
    // would still end here, and then fail on its message and on the time taken.
    ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }, 90000));
    const QString out = QString::fromUtf8(fetch.readAll());
    EXPECT_EQ(fetch.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(c.says)) << out.toStdString();
    // Refused as it comes, long before the time-out.
    EXPECT_LT(took.elapsed(), 20000);
  }
}

TEST_F(CommandTest, APeerThatTricklesBytesIsCutOffAtTheDeadline) {
  ScriptedPeer peer;
  QProcess fetch;
  fetch.setProcessChannelMode(QProcess::MergedChannels);
  // Started before the process, so the time checked at the end includes its start and its exit.
  QElapsedTimer took;
  took.start();
  fetch.start(QStringLiteral(NEPHELON_REMOTE_CLI),
              {QStringLiteral("fetch"), QStringLiteral("127.0.0.1:%1").arg(peer.port()), QStringLiteral("--timeout"),
               QStringLiteral("1"), QStringLiteral("--config"), config(QStringLiteral("client.conf"), clientDb)});
  ASSERT_TRUE(waitUntil([&] { return peer.received == "LS"; }));
  // A list that never ends, one byte every 100 ms.
  const QByteArray list = "LS\t[3]Backyard";
  int sent = 0;
  QTimer trickle;
  QObject::connect(&trickle, &QTimer::timeout, [&] {
    // Sends the text one byte at a time and starts over after its 14 bytes, so "[END]" never
    // appears. Once the client has hung up, the state check stops further sending.
    if (peer.socket().state() == QAbstractSocket::ConnectedState) peer.send(list.mid(sent++ % list.size(), 1));
  });
  // Ten bytes a second: the gaps are far shorter than the 1 s limit, so a limit that began anew
  // with each byte would never be reached.
  trickle.start(100);
  ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }, 30000));
  trickle.stop();
  const QString out = QString::fromUtf8(fetch.readAll());
  EXPECT_EQ(fetch.exitCode(), 1) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("nephelon fetch: the transfer was not complete within 1 s")))
      << out.toStdString();
  // The limit of 1 s, plus 2 s for starting and ending the process.
  EXPECT_LT(took.elapsed(), 1000 + 2000);
}

}  // namespace
}  // namespace nephelon::testing

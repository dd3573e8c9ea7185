// The client against a scripted peer on loopback: the framing cases, the
// list and its ticks, storeRecord into a real database, the close sequence,
// the local port, and the bad input a hostile peer can send.

#include "prefs/SettingsStore.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteProtocol.h"
#include "RemoteFixture.h"

#include <QSignalSpy>

namespace nephelon::testing {
namespace {

// An 18-field record of source id at the given minute of 5 March 2004.
QByteArray record(qint32 id, int minute, const QByteArray& windDir = "NNE", int fields = 18) {
  // The time counts on from 10:00, so minute 75 becomes 11:15. Tests vary the minute to get new
  // rows for one source, since a second record for a stored minute counts as a duplicate.
  QList<QByteArray> f{
      "RQ[" + QByteArray::number(id) + "]",
      "1013.5",
      "21.25",
      "45",
      "-3.5",
      "80",
      "-6",
      "-9.75",
      "12.5",
      windDir,
      "300.1",
      QByteArray::number(10 + minute / 60) + ":" + QByteArray::number(minute % 60).rightJustified(2, '0'),
      "05.03.2004",
      "0.3",
      "4.2",
      "1",
      "2",
      "0"};
  while (f.size() > fields) f.removeLast();
  while (f.size() < fields) f << "7";
  // The count is adjusted at the tail alone: 17 drops the final "0" and 19 appends a "7", so the
  // number of fields is the one thing wrong with such a record.
  return f.join('\t') + "[END]";
}

// A loopback port that nobody listens on.
quint16 closedPort() {
  // Port 0 lets the system pick. The number is read before the probe is destroyed and frees the
  // port again, so a connect to it is refused unless something else takes it in between.
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  return probe.serverPort();
}

// Remote and local ids are different numbers, joined by the source name: remote 7 is local source
// 0, Backyard, and remote 9 is local source 1, O'Brien's roof. The database holds no source named
// Roof, so nothing sent for remote 12 can be stored.
class RemoteClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    db = makeDatabase(t, QStringLiteral("local.db"));
    addSource(db, 0, QStringLiteral("Backyard"));
    addSource(db, 1, QStringLiteral("O'Brien's roof"));
    settings = std::make_unique<SettingsStore>(t.path(QStringLiteral("settings.conf")));
    // Must be written before load, which is where the client picks up the local port. With 0 the
    // system chooses one, so tests do not compete for a fixed port.
    settings->write(QStringLiteral("Data"), QStringLiteral("LocalPort"), QStringLiteral("0"));
    client = std::make_unique<RemoteClient>(t.env, *settings, db);
    client->load();
  }

  // Connected to the peer, with the peer's list [7]Backyard [12]Roof
  // [9]O'Brien's roof ticked as given.
  void connectWithList(bool tickAll = true) {
    // A failed ASSERT in here returns from this helper alone; the calling test runs on, so the
    // first failure reported is the one to look at.
    client->setAddress(QStringLiteral("127.0.0.1"));
    client->setPortText(QString::number(peer.port()));
    client->connectPressed();
    ASSERT_TRUE(waitUntil([&] { return peer.accepted() && client->state() == RemoteClient::State::Connected; }));
    // With no entries yet, Download asks for the list with "LS". Once entries are ticked, the same
    // call sends "RQ" requests instead.
    client->downloadPressed();
    ASSERT_TRUE(waitUntil([&] { return peer.received == "LS"; }));
    // Later tests compare the received bytes as a whole, so the "LS" must be gone before they
    // start.
    peer.received.clear();
    peer.send("LS\t[7]Backyard\t[12]Roof\t[9]O'Brien's roof[END]");
    ASSERT_TRUE(waitUntil([&] { return client->entries().size() == 3; }));
    // A new list arrives unticked, so the ticks can be set only after it has replaced the entries.
    for (std::size_t i = 0; i < 3; ++i) client->setTicked(i, tickAll);
  }

  int historyCount() { return countRows(db, QStringLiteral("SELECT * FROM History")); }

  TestEnv t;
  QString db;
  std::unique_ptr<SettingsStore> settings;
  ScriptedPeer peer;
  // Declared last and so destroyed first, while the settings, the peer and the environment it was
  // built with still exist.
  std::unique_ptr<RemoteClient> client;
};

// SetUp saves nothing but the local port, so the address and port expected here are what load
// supplies without saved values. The expected date is a constant, so today has to come from the
// test environment and not from the system clock.
TEST_F(RemoteClientTest, LoadShowsTheSavedServerAndTodaySwitchedOff) {
  EXPECT_EQ(client->address(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(client->portText(), QStringLiteral("5850"));
  EXPECT_EQ(client->state(), RemoteClient::State::NotConnected);
  EXPECT_TRUE(client->connectionEnabled());
  EXPECT_FALSE(client->downloadEnabled());
  EXPECT_EQ(client->connectionCaption(), QStringLiteral("Connection to remote Nephelon Server"));
  EXPECT_EQ(client->date(), at(2026, 12, 18));
  EXPECT_FALSE(client->dateOn());
  EXPECT_EQ(client->localPort(), 0);
}

TEST_F(RemoteClientTest, ConnectSavesTheTextsAsTypedAndSwapsTheFrames) {
  client->setAddress(QStringLiteral("127.0.0.1"));
  // The number is read from the front of the text and the rest is ignored: for port 40000 the
  // field holds " 40000abc" and the client still connects to 40000.
  client->setPortText(QStringLiteral(" %1abc").arg(peer.port()));
  client->connectPressed();
  // Checked before the event loop has run: Download is already enabled and Connect disabled while
  // the attempt is still under way.
  EXPECT_EQ(client->state(), RemoteClient::State::Connecting);
  EXPECT_FALSE(client->connectionEnabled());
  EXPECT_TRUE(client->downloadEnabled());
  ASSERT_TRUE(waitUntil([&] { return client->state() == RemoteClient::State::Connected; }));
  EXPECT_EQ(client->downloadCaption(), QStringLiteral("Connected to 127.0.0.1"));
  EXPECT_EQ(client->connectionCaption(), QStringLiteral("Connected to 127.0.0.1"));
  // A second store on the same file shows that the texts were written out, not just held in memory
  // by the first one.
  SettingsStore reread(t.path(QStringLiteral("settings.conf")));
  // As typed, but for the blanks around it, which the settings file never keeps.
  EXPECT_EQ(reread.read(QStringLiteral("Data"), QStringLiteral("RemotePort"), QString()),
            QStringLiteral("%1abc").arg(peer.port()));
  EXPECT_EQ(reread.read(QStringLiteral("Data"), QStringLiteral("RemoteIP"), QString()), QStringLiteral("127.0.0.1"));
}

TEST_F(RemoteClientTest, APortThatIsNoPortChangesNothing) {
  // "0" and "65536" lie just outside the range 1 to 65535, and the other two give no port either.
  // Each press adds one message, which makes the four counted below.
  for (const char* text : {"0", "65536", "-1", "abc"}) {
    client->setPortText(QString::fromLatin1(text));
    client->connectPressed();
    EXPECT_EQ(client->state(), RemoteClient::State::NotConnected) << text;
    EXPECT_TRUE(client->connectionEnabled());
  }
  EXPECT_EQ(t.ui.messages.size(), 4U);
}

TEST_F(RemoteClientTest, ARefusedConnectionIsReportedAndEndsTheAttempt) {
  // True means only that the attempt has started. The refusal arrives later through the event
  // loop, hence the wait for a report.
  ASSERT_TRUE(client->connectTo(QStringLiteral("127.0.0.1"), closedPort()));
  ASSERT_TRUE(waitUntil([&] { return !t.errors.reports.empty(); }));
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Socket Error: \r\n")));
  EXPECT_EQ(client->state(), RemoteClient::State::NotConnected);
  EXPECT_TRUE(client->connectionEnabled());
  client->downloadPressed();  // nothing to send on: must not crash or write
  EXPECT_TRUE(client->requestClose());
  EXPECT_EQ(client->state(), RemoteClient::State::Gone);
}

TEST_F(RemoteClientTest, DownloadWithoutAConnectionSendsNothing) {
  client->downloadPressed();
  EXPECT_FALSE(client->requestList());
  EXPECT_EQ(client->state(), RemoteClient::State::NotConnected);
}

TEST_F(RemoteClientTest, TheLocalPortSettingBindsTheSocket) {
  quint16 freePort = 0;
  {
    // The inner scope destroys the probe before the client binds; a probe still listening would
    // make that bind fail.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    freePort = probe.serverPort();
  }
  settings->write(QStringLiteral("Data"), QStringLiteral("LocalPort"), QString::number(freePort));
  // SetUp has already loaded the client with port 0, so the changed setting takes effect only
  // through another load.
  client->load();
  EXPECT_EQ(client->localPort(), freePort);
  ASSERT_TRUE(client->connectTo(QStringLiteral("127.0.0.1"), peer.port()));
  ASSERT_TRUE(waitUntil([&] { return peer.accepted(); }));
  // Seen from the peer, the client's local port is the remote end of the socket.
  EXPECT_EQ(peer.socket().peerPort(), freePort);
}

TEST_F(RemoteClientTest, ATakenLocalPortSaysWhichSettingChoseItAndChangesNothing) {
  // Stays in scope for the whole test and listens on all addresses, so the client's bind to the
  // same port fails.
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  settings->write(QStringLiteral("Data"), QStringLiteral("LocalPort"), QString::number(holder.serverPort()));
  client->load();
  client->setPortText(QString::number(peer.port()));
  client->connectPressed();
  EXPECT_EQ(client->state(), RemoteClient::State::NotConnected);
  EXPECT_TRUE(client->connectionEnabled());
  ASSERT_EQ(t.ui.messages.size(), 1U);
  const QString& text = t.ui.messages[0].text;
  EXPECT_TRUE(
      text.startsWith(QStringLiteral("cannot bind the local port %1 (Data/LocalPort): ").arg(holder.serverPort())))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("; set Data/LocalPort=0 in the settings file to let the system choose")))
      << text.toStdString();
  EXPECT_TRUE(t.errors.reports.empty());  // said once, in the message box
}

TEST_F(RemoteClientTest, ListsReplaceTheEntriesUnticked) {
  connectWithList();
  ASSERT_EQ(client->entries().size(), 3U);
  EXPECT_EQ(client->entries()[0].text, QStringLiteral("Backyard"));
  EXPECT_EQ(client->entries()[0].data, 7);
  EXPECT_EQ(client->entries()[1].data, 12);
  // A list without names is valid and empties the entries; it is not taken for a broken message.
  peer.send("LS[END]");
  ASSERT_TRUE(waitUntil([&] { return client->entries().empty(); }));
  peer.send("LS\t[3]Cellar[END]");
  ASSERT_TRUE(waitUntil([&] { return client->entries().size() == 1; }));
  EXPECT_FALSE(client->entries()[0].ticked);
}

TEST_F(RemoteClientTest, RequestsGoOutForTheTickedEntriesWithTheDateWhenSwitchedOn) {
  connectWithList(false);
  client->setTicked(1, true);
  client->setTicked(2, true);
  client->downloadPressed();
  // Requests follow the order of the list and are sent without a separator or an end mark.
  ASSERT_TRUE(waitUntil([&] { return peer.received == "RQ[12]RQ[9]"; })) << peer.received.constData();
  peer.received.clear();
  client->setDate(at(2004, 3, 5));
  client->setDateOn(true);
  client->setTicked(2, false);
  client->downloadPressed();
  // The date in a request is day first with slashes, while the records themselves carry it with
  // dots.
  ASSERT_TRUE(waitUntil([&] { return peer.received == "RQ[12]05/03/2004"; })) << peer.received.constData();
}

TEST_F(RemoteClientTest, ARecordSplitAtEveryBytePositionIsStoredOnce) {
  connectWithList();
  int handled = 0;
  QObject::connect(client.get(), &RemoteClient::recordHandled, [&](int, StoreOutcome o) {
    EXPECT_EQ(o, StoreOutcome::Stored);
    ++handled;
  });
  // The record is 89 bytes long, so the cuts run from 1 to 88 and leave 88 rows. Cuts 85 to 88
  // fall inside the closing "[END]". Minutes 1 to 88 are all written with two digits, so the
  // length holds for each record sent.
  const qsizetype length = record(7, 0).size();
  for (qsizetype cut = 1; cut < length; ++cut) {
    const QByteArray r = record(7, static_cast<int>(cut));
    peer.send(r.left(cut));
    // The second part may go out only once the client holds exactly the first; otherwise TCP could
    // deliver both together and the split would not be tested.
    ASSERT_TRUE(waitUntil([&] { return client->pendingBytes() == cut; })) << "cut " << cut;
    EXPECT_EQ(handled, cut - 1);
    peer.send(r.mid(cut));
    ASSERT_TRUE(waitUntil([&] { return handled == cut; })) << "cut " << cut;
  }
  EXPECT_EQ(historyCount(), length - 1);
}

TEST_F(RemoteClientTest, TheFramingCasesOfOneArrival) {
  struct Case {
    const char* what;
    QByteArray bytes;
    int rowsAdded;
    bool backyardTicked;  // after the arrival
  };
  // A record stored for Backyard clears its tick, and a rejected one leaves it set. "x[END][END]"
  // is a message of one character followed by an empty one. The explicit length 5 keeps the
  // leading zero byte, which would otherwise end the string at once.
  const Case cases[] = {
      {"two replies in one arrival", record(7, 1) + record(7, 2), 2, false},
      {"a message shorter than two characters first", "x[END][END]" + record(7, 3), 1, false},
      {"17 fields", record(7, 4, "N", 17), 0, true},
      {"19 fields", record(7, 5, "N", 19), 0, true},
      {"another name", "XY\tz[END]" + record(7, 6), 1, false},
      {"a record for an unknown remote id", record(55, 7), 0, true},
      {"a record for Roof, which has no local source", record(12, 8), 0, true},
      {"an invalid date", QByteArray(record(7, 9)).replace("05.03.2004", "31.02.2004"), 0, true},
      {"binary bytes then a record", QByteArray("\x00\xff\x80\t\t", 5) + "[END]" + record(7, 10), 1, false},
  };
  // One connection serves all cases, so rows pile up. The records therefore use different minutes,
  // and each case compares the growth in rows, not the total.
  connectWithList();
  for (const Case& c : cases) {
    // The list that ended the previous case has left the entries unticked.
    client->setTicked(0, true);
    client->setTicked(1, true);
    const int before = historyCount();
    int handled = 0;
    const auto connection = QObject::connect(client.get(), &RemoteClient::recordHandled, [&] { ++handled; });
    // A list after the case marks where its processing ends.
    peer.send(c.bytes + "LS\t[7]Backyard\t[12]Roof\t[9]O'Brien's roof[END]");
    bool listed = false;
    const auto marker = QObject::connect(client.get(), &RemoteClient::entriesReplaced, [&] {
      if (!listed) {
        listed = true;
        EXPECT_EQ(client->entries().size(), 3U);
      }
    });
    // The ticks are read before the list replaces them.
    bool backyardTicked = true;
    // Keeps the last tick seen before the list arrives, and stays true if no change is signalled.
    // This relies on entriesReplaced coming before any changed signal for the new list, whose
    // entries are unticked.
    const auto tickWatch = QObject::connect(client.get(), &RemoteClient::changed, [&] {
      if (!listed && !client->entries().empty()) backyardTicked = client->entries()[0].ticked;
    });
    ASSERT_TRUE(waitUntil([&] { return listed; })) << c.what;
    // The lambdas hold references to locals of this pass, while the client lives on into the next
    // one.
    QObject::disconnect(connection);
    QObject::disconnect(marker);
    QObject::disconnect(tickWatch);
    EXPECT_EQ(historyCount() - before, c.rowsAdded) << c.what;
    EXPECT_EQ(backyardTicked, c.backyardTicked) << c.what;
    EXPECT_TRUE(client->socketConnected()) << c.what;
  }
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(RemoteClientTest, StoredRowsCarryTheReceivedValuesUnderTheLocalSource) {
  connectWithList();
  // "---" stands for no wind direction and is stored as NULL. The apostrophe in "N'E" would end an
  // SQL string early if it were pasted in unescaped.
  peer.send(record(9, 0, "---") + record(7, 1, "N'E"));
  ASSERT_TRUE(waitUntil([&] { return historyCount() == 2; }));
  const QStringList rows = historyLines(db);
  ASSERT_EQ(rows.size(), 2);
  // Backyard is local source 0, O'Brien's roof local source 1.
  EXPECT_EQ(countRows(db, QStringLiteral("SELECT * FROM History WHERE SourceID = 1 AND WindDir IS NULL")), 1);
  EXPECT_EQ(countRows(db, QStringLiteral("SELECT * FROM History WHERE SourceID = 0 AND WindDir = 'N''E'")), 1);
  // This row was sent second yet is listed first, so historyLines does not follow the order of
  // arrival.
  EXPECT_EQ(rows[0], QStringLiteral("1013.5|21.25|45|-3.5|80|-6|-9.75|12.5|N'E|300.1|10:01|05.03.2004|"
                                    "2004-03-05 10:01:00|0.3|4.2|1|2|0"));
  EXPECT_FALSE(client->entries()[0].ticked);
  EXPECT_TRUE(client->entries()[1].ticked);
  EXPECT_FALSE(client->entries()[2].ticked);
}

TEST_F(RemoteClientTest, ADuplicateIsNotStoredAgainButClearsTheTick) {
  connectWithList();
  peer.send(record(7, 30));
  ASSERT_TRUE(waitUntil([&] { return historyCount() == 1; }));
  // Storing the first record cleared the tick; it is set again so that the duplicate has something
  // to clear.
  client->setTicked(0, true);
  std::vector<StoreOutcome> outcomes;
  QObject::connect(client.get(), &RemoteClient::recordHandled, [&](int, StoreOutcome o) { outcomes.push_back(o); });
  peer.send(record(7, 30));
  ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }));
  EXPECT_EQ(outcomes[0], StoreOutcome::AlreadyPresent);
  EXPECT_FALSE(client->entries()[0].ticked);
  EXPECT_EQ(historyCount(), 1);
}

TEST_F(RemoteClientTest, TheRecordCheckJudgesTheMinuteOfARecordWhoseValuesCannotBeStored) {
  connectWithList();
  addRow(db, 0, at(2004, 3, 5, 10, 30), 1);
  std::vector<DateTime> asked;
  // The check is asked before the values are judged and before a stored minute is reported as
  // present. Returning false refuses the record, so recordHandled is not emitted and the tick
  // stays.
  client->setRecordCheck([&](std::size_t, DateTime when) {
    asked.push_back(when);
    return false;
  });
  int refused = 0;
  int handled = 0;
  QObject::connect(client.get(), &RemoteClient::recordRefused, [&](int) { ++refused; });
  QObject::connect(client.get(), &RemoteClient::recordHandled, [&](int, StoreOutcome) { ++handled; });
  QByteArray bad = record(7, 30);
  bad.replace("\t1\t2\t0[END]", "\t1\t2\t1e30[END]");  // a storm code beyond 16 bits
  peer.send(bad);
  // Waiting for either signal lets a wrong outcome show up in the counts below instead of as a
  // timeout.
  ASSERT_TRUE(waitUntil([&] { return refused + handled > 0; }));
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(asked, std::vector<DateTime>{at(2004, 3, 5, 10, 30)});
  EXPECT_TRUE(client->entries()[0].ticked);
}

TEST_F(RemoteClientTest, AStoreFailureIsReportedAndKeepsTheTick) {
  connectWithList();
  execSql(db, QStringLiteral("DROP TABLE History"));
  peer.send(record(7, 0));
  ASSERT_TRUE(waitUntil([&] { return !t.errors.reports.empty(); }));
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Update Database Error: \r\n")));
  EXPECT_TRUE(t.errors.reports[0].endsWith(QStringLiteral(" (") + db + u')')) << t.errors.reports[0].toStdString();
  EXPECT_TRUE(client->entries()[0].ticked);
  // The download stops there: Connect may try again once the database is mended.
  EXPECT_FALSE(client->socketConnected());
  EXPECT_EQ(client->state(), RemoteClient::State::NotConnected);
}

TEST_F(RemoteClientTest, AfterEveryKindOfFailureConnectWorksAgainAndTheListStaysForTheSameServer) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    QByteArray downloadAfter;  // what Download sends on the next connection
  };
  // After the refusal there is no list, so Download asks for one. In the other cases the entries
  // and their ticks outlive the lost connection, so it sends the requests straight away. The last
  // case drops the History table for good; a case that stores records has to come before it.
  const Case cases[] = {
      {"refused",
       [&] {
         client->setPortText(QString::number(closedPort()));
         client->connectPressed();
       },
       "LS"},
      {"a list beyond its bounds",
       [&] {
         connectWithList();
         QByteArray list = "LS";
         // The bound is inclusive, so the loop makes one name more than is allowed.
         for (int i = 0; i <= kMaxListNames; ++i) list += "\t[" + QByteArray::number(i) + "]s";
         peer.send(list + "[END]");
       },
       "RQ[7]RQ[12]RQ[9]"},
      {"a reading the database cannot take",
       [&] {
         connectWithList();
         execSql(db, QStringLiteral("DROP TABLE History"));
         peer.send(record(7, 0));
       },
       "RQ[7]RQ[12]RQ[9]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer.received.clear();
    // A new client starts without entries, so no list is carried over from the case before.
    client = std::make_unique<RemoteClient>(t.env, *settings, db);
    client->load();
    t.errors.reports.clear();
    c.fail();
    ASSERT_TRUE(waitUntil([&] { return !t.errors.reports.empty(); }));
    EXPECT_TRUE(waitUntil([&] { return client->state() == RemoteClient::State::NotConnected; }));
    EXPECT_TRUE(client->connectionEnabled());
    EXPECT_FALSE(client->downloadEnabled());
    EXPECT_EQ(client->connectionCaption(), QStringLiteral("Connection to remote Nephelon Server"));

    peer.received.clear();
    // The refused case has left the port of a closed listener in the field.
    client->setPortText(QString::number(peer.port()));
    client->connectPressed();
    ASSERT_TRUE(waitUntil([&] { return client->state() == RemoteClient::State::Connected; }));
    EXPECT_TRUE(client->downloadEnabled());
    client->downloadPressed();
    EXPECT_TRUE(waitUntil([&] { return peer.received == c.downloadAfter; })) << peer.received.constData();
  }
}

TEST_F(RemoteClientTest, ClosingWhileConnectedSendsQuitAndWaitsForTheServer) {
  connectWithList();
  QSignalSpy gone(client.get(), &RemoteClient::gone);
  // False means the close is still pending: the client stays until the server hangs up or the quit
  // wait runs out.
  EXPECT_FALSE(client->requestClose());
  EXPECT_EQ(client->state(), RemoteClient::State::Closing);
  EXPECT_FALSE(client->requestClose());  // "QT" once only
  client->downloadPressed();             // nothing after "QT"
  ASSERT_TRUE(waitUntil([&] { return peer.received == "QT"; }));
  // The server still answers what came before, then closes.
  peer.send(record(7, 40));
  peer.close();
  ASSERT_TRUE(waitUntil([&] { return client->state() == RemoteClient::State::Gone; }));
  EXPECT_EQ(gone.count(), 1);
  // A record that arrives after "QT" is still stored, because the client reads on until the
  // connection ends.
  EXPECT_EQ(historyCount(), 1);
  EXPECT_EQ(peer.received, "QT");
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(RemoteClientTest, AServerSilentAfterQuitIsLeftAfterTheQuitWait) {
  connectWithList();
  client->setQuitWait(100);
  QSignalSpy gone(client.get(), &RemoteClient::gone);
  EXPECT_FALSE(client->requestClose());
  ASSERT_TRUE(waitUntil([&] { return peer.received == "QT"; }));
  // The peer never closes: the client does, once the wait is over.
  ASSERT_TRUE(waitUntil([&] { return client->state() == RemoteClient::State::Gone; }));
  EXPECT_EQ(gone.count(), 1);
  EXPECT_TRUE(waitUntil([&] { return peer.clientClosed; }));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(RemoteClientTest, ClosingWhileNotConnectedClosesAtOnce) {
  EXPECT_TRUE(client->requestClose());
  EXPECT_EQ(client->state(), RemoteClient::State::Gone);
  // Gone is final; a closed client does not connect again.
  EXPECT_FALSE(client->connectTo(QStringLiteral("127.0.0.1"), peer.port()));
}

TEST_F(RemoteClientTest, AMessageWithoutAnEndPastTheLimitDropsTheConnection) {
  // A small limit stands for the 16 MiB one; the behaviour is the same.
  client = std::make_unique<RemoteClient>(t.env, *settings, db, 64 * 1024);
  client->load();
  connectWithList();
  peer.send(record(7, 50));
  ASSERT_TRUE(waitUntil([&] { return historyCount() == 1; }));
  QSignalSpy errors(client.get(), &RemoteClient::socketError);
  const QByteArray junk(8192, 'j');
  // Eight chunks of 8192 bytes make exactly 64 KiB, so the ninth passes the limit. The cap of 100
  // chunks keeps the test finite if the client never objects.
  for (int i = 0; i < 100 && errors.isEmpty() && peer.socket().state() == QAbstractSocket::ConnectedState; ++i) {
    peer.send(junk);
    (void)waitUntil([&] { return peer.socket().bytesToWrite() == 0 || !errors.isEmpty(); }, 2000);
  }
  ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
  ASSERT_EQ(t.errors.reports.size(), 1U);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Socket Error: \r\n")));
  EXPECT_FALSE(client->socketConnected());
  EXPECT_LE(client->pendingBytes(), 64 * 1024);
  EXPECT_TRUE(waitUntil([&] { return peer.clientClosed; }));
  EXPECT_EQ(historyCount(), 1);
  EXPECT_TRUE(client->requestClose());
}

TEST_F(RemoteClientTest, AHundredMegabytesWithoutAnEndNeverPassTheBound) {
  connectWithList();
  QSignalSpy errors(client.get(), &RemoteClient::socketError);
  const QByteArray junk(1024 * 1024, '\x7f');
  qsizetype most = 0;
  const auto watch = QObject::connect(client.get(), &RemoteClient::changed, [&] {});
  (void)watch;
  for (int i = 0; i < 100 && errors.isEmpty(); ++i) {
    peer.send(junk);
    (void)waitUntil([&] {
      // Sampled at each poll, since the buffer may be emptied once the error is raised. Waiting
      // for the backlog to fall below 4 MiB keeps the peer from queuing all the data at once.
      most = std::max(most, client->pendingBytes());
      return peer.socket().bytesToWrite() < 4 * 1024 * 1024 || !errors.isEmpty();
    });
  }
  ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
  EXPECT_LE(most, MessageFramer::kDefaultMaxMessageBytes);
  EXPECT_TRUE(t.errors.reports.at(0).startsWith(QStringLiteral("Socket Error: ")));
}

TEST_F(RemoteClientTest, AListOfAMillionFieldsIsRefusedWithoutStallingTheLoop) {
  connectWithList();
  QSignalSpy errors(client.get(), &RemoteClient::socketError);
  QByteArray list = "LS";
  // The whole list is just under 10 million bytes, below the 16 MiB limit for one message, so it
  // is refused for its number of names and not for its size.
  for (int i = 0; i < 1000000; ++i) list += "\t[" + QByteArray::number(i) + "]s";
  list += "[END]";
  peer.send(list);
  bool timerRan = false;
  // The timer can fire only when the event loop gets its turn, so it shows that handling the list
  // did not block the loop until the error.
  QTimer::singleShot(1, [&] { timerRan = true; });
  ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 60000));
  EXPECT_TRUE(timerRan);
  EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("The server's source list has more than 10000 names."));
  EXPECT_EQ(client->entries().size(), 3U);  // the list before stays
  EXPECT_FALSE(client->socketConnected());
}

}  // namespace
}  // namespace nephelon::testing

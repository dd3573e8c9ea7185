// The remote data window driven with QTest: a whole session against the
// project's server on loopback, a peer that accepts and never answers, an
// address that does not resolve, a refused connection tried again, and
// closing in the middle of a download.

#include "prefs/SettingsStore.h"
#include "remote/RemoteClientWindow.h"
#include "remote/RemoteServer.h"
#include "RemoteFixture.h"
#include "support/WidgetApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace nephelon::testing {
namespace {

class RemoteClientWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    serverDb = makeDatabase(t, QStringLiteral("server.db"));
    addSource(serverDb, 0, QStringLiteral("Backyard"));
    addSource(serverDb, 1, QStringLiteral("Roof"));
    addDay(serverDb, 0, at(2004, 3, 5), 10);
    localDb = makeDatabase(t, QStringLiteral("local.db"));
    addSource(localDb, 3, QStringLiteral("Backyard"));
    server = std::make_unique<RemoteServer>(t.env, serverDb, [](const QString&) {});
    ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0).ok());
    settings = std::make_unique<SettingsStore>(t.path(QStringLiteral("settings.conf")));
    settings->write(QStringLiteral("Data"), QStringLiteral("LocalPort"), QStringLiteral("0"));
    window = std::make_unique<RemoteClientWindow>(t.env, *settings, [this] { return localDb; });
    window->show();
  }

  template <typename T>
  T* child(const char* name) {
    return namedChild<T>(*window, QString::fromLatin1(name));
  }
  void typeInto(const char* name, const QString& text) {
    auto* edit = child<QLineEdit>(name);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
  void connectTo(quint16 port) {
    typeInto("txt_1", QString::number(port));
    click("cmd_0");
    ASSERT_TRUE(
        waitUntil([&] { return child<QGroupBox>("frmRemote")->title() == QStringLiteral("Connected to 127.0.0.1"); }));
  }
  // Connected, the list fetched, Backyard ticked and the day set to 5 March 2004.
  void readyToDownload() {
    connectTo(server->serverPort());
    click("cmd_1");
    auto* lst = child<QListWidget>("lst");
    ASSERT_TRUE(waitUntil([&] { return lst->count() == 2; }));
    lst->item(0)->setCheckState(Qt::Checked);
    QTest::mouseClick(child<QCheckBox>("DPickOn"), Qt::LeftButton);
    child<QDateEdit>("DPick")->setDate(QDate(2004, 3, 5));
  }
  int localRows() { return countRows(localDb, QStringLiteral("SELECT * FROM History WHERE SourceID = 3")); }

  QApplication& app = nephelon::testing::widgetApplication();
  TestEnv t;
  QString serverDb;
  QString localDb;
  std::unique_ptr<RemoteServer> server;
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<RemoteClientWindow> window;
};

TEST_F(RemoteClientWindowTest, AWholeSessionShowsEachStateAndStoresTheTickedSource) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Remote Source Collection"));
  EXPECT_TRUE(window->isModal());
  EXPECT_EQ(child<QGroupBox>("frmConnect")->title(), QStringLiteral("Connection to remote Nephelon Server"));
  EXPECT_EQ(child<QGroupBox>("frmRemote")->title(), QStringLiteral("Remote Sources"));
  EXPECT_TRUE(child<QGroupBox>("frmConnect")->isEnabled());
  EXPECT_FALSE(child<QGroupBox>("frmRemote")->isEnabled());
  EXPECT_EQ(child<QLineEdit>("txt_0")->text(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(child<QLineEdit>("txt_1")->text(), QStringLiteral("5850"));
  EXPECT_FALSE(child<QCheckBox>("DPickOn")->isChecked());
  EXPECT_FALSE(child<QDateEdit>("DPick")->isEnabled());
  EXPECT_EQ(child<QDateEdit>("DPick")->date(), QDate(2026, 12, 18));
  EXPECT_EQ(child<QPushButton>("cmd_0")->text(), QStringLiteral("&Connect"));
  EXPECT_EQ(child<QPushButton>("cmd_1")->text(), QStringLiteral("&Download"));

  readyToDownload();
  EXPECT_FALSE(child<QGroupBox>("frmConnect")->isEnabled());
  EXPECT_EQ(child<QGroupBox>("frmConnect")->title(), QStringLiteral("Connected to 127.0.0.1"));
  auto* lst = child<QListWidget>("lst");
  EXPECT_EQ(lst->item(0)->text(), QStringLiteral("Backyard"));
  EXPECT_EQ(lst->item(1)->text(), QStringLiteral("Roof"));
  EXPECT_EQ(lst->item(1)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(window->client().entries()[0].ticked);
  EXPECT_TRUE(child<QDateEdit>("DPick")->isEnabled());

  click("cmd_1");
  // Stored under the local source of the same name; the tick goes with the
  // first reading stored, so the count is what tells the day is all there.
  ASSERT_TRUE(waitUntil([&] { return localRows() == 144; }));
  EXPECT_EQ(lst->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(historyLines(localDb), historyLines(serverDb));

  // Close: "QT", and the window goes when the server has closed.
  window->close();
  ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
  EXPECT_EQ(window->client().state(), RemoteClient::State::Gone);
  EXPECT_TRUE(t.errors.reports.empty());

  // The next opening starts again from the address and port saved.
  bool checked = false;
  QTimer::singleShot(0, window.get(), [&] {
    EXPECT_TRUE(child<QGroupBox>("frmConnect")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("txt_1")->text(), QString::number(server->serverPort()));
    EXPECT_EQ(child<QListWidget>("lst")->count(), 0);
    checked = true;
    window->close();
  });
  window->exec();
  EXPECT_TRUE(checked);
}

TEST_F(RemoteClientWindowTest, ASilentPeerLeavesTheWindowResponsiveAndClosable) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  std::unique_ptr<QTcpSocket> accepted;
  bool peerSawClose = false;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    accepted.reset(silent.nextPendingConnection());
    accepted->setParent(nullptr);
    QObject::connect(accepted.get(), &QTcpSocket::disconnected, [&] { peerSawClose = true; });
  });
  connectTo(silent.serverPort());
  click("cmd_1");  // "LS", never answered
  // The window still takes input meanwhile.
  QTest::mouseClick(child<QCheckBox>("DPickOn"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return accepted && accepted->bytesAvailable() == 2; }));
  EXPECT_TRUE(window->client().dateOn());

  window->client().setQuitWait(100);  // stands for the window's 5 s
  window->close();
  EXPECT_TRUE(window->isVisible());  // "QT" sent: waiting for the server
  EXPECT_EQ(window->client().state(), RemoteClient::State::Closing);
  ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
  EXPECT_TRUE(waitUntil([&] { return peerSawClose; }));
  EXPECT_EQ(accepted->readAll(), "LSQT");
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(RemoteClientWindowTest, AnAddressThatDoesNotResolveIsReportedAndTheWindowCloses) {
  // A name with blanks is refused without asking a resolver, so the test
  // never waits for one.
  for (const bool waitForTheReport : {false, true}) {
    SCOPED_TRACE(waitForTheReport);
    t.errors.reports.clear();
    if (!window->isVisible()) {
      window = std::make_unique<RemoteClientWindow>(t.env, *settings, [this] { return localDb; });
      window->show();
    }
    typeInto("txt_0", QStringLiteral("no such host"));
    click("cmd_0");
    EXPECT_EQ(window->client().state(), RemoteClient::State::Connecting);
    EXPECT_FALSE(child<QGroupBox>("frmConnect")->isEnabled());
    if (waitForTheReport) {
      ASSERT_TRUE(waitUntil([&] { return !t.errors.reports.empty(); }));
      EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Socket Error: \r\n")))
          << t.errors.reports[0].toStdString();
      // The attempt is over: the address can be changed and tried again.
      EXPECT_EQ(window->client().state(), RemoteClient::State::NotConnected);
      EXPECT_TRUE(child<QGroupBox>("frmConnect")->isEnabled());
      EXPECT_FALSE(child<QGroupBox>("frmRemote")->isEnabled());
    }
    window->close();  // not connected: at once
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->client().state(), RemoteClient::State::Gone);
    // Nothing arrives later from a session that is over.
    QTest::qWait(50);
    EXPECT_EQ(t.errors.reports.size(), waitForTheReport ? 1U : 0U);
  }
}

TEST_F(RemoteClientWindowTest, AfterARefusedConnectionConnectWorksAgainAndTheDownloadTellsWhatItStored) {
  const quint16 port = server->serverPort();
  server.reset();  // nobody listens there now
  typeInto("txt_1", QString::number(port));
  click("cmd_0");
  ASSERT_TRUE(waitUntil([&] { return !t.errors.reports.empty(); }));
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Socket Error: \r\n")))
      << t.errors.reports[0].toStdString();
  EXPECT_TRUE(child<QGroupBox>("frmConnect")->isEnabled());
  EXPECT_TRUE(child<QLineEdit>("txt_0")->isEnabled());
  EXPECT_TRUE(child<QLineEdit>("txt_1")->isEnabled());
  EXPECT_FALSE(child<QGroupBox>("frmRemote")->isEnabled());
  EXPECT_EQ(child<QGroupBox>("frmConnect")->title(), QStringLiteral("Connection to remote Nephelon Server"));

  // The server starts on that port, with a reading no station measures and
  // one of Roof, which has no local source.
  addRow(serverDb, 0, at(2004, 3, 5, 0, 5), 5);
  execSql(serverDb, QStringLiteral("UPDATE History SET OutHumidity = 150 WHERE SourceID = 0 AND TimeText = %1")
                        .arg(sqlTimeText(at(2004, 3, 5, 0, 5))));
  addRow(serverDb, 1, at(2004, 3, 5, 12, 0), 7);
  server = std::make_unique<RemoteServer>(t.env, serverDb, [](const QString&) {});
  ASSERT_TRUE(server->listen(QHostAddress::LocalHost, port).ok());
  readyToDownload();
  child<QListWidget>("lst")->item(1)->setCheckState(Qt::Checked);
  click("cmd_1");
  auto* counts = child<QLabel>("lblCounts");
  const QString expected = QStringLiteral(
      "Backyard: 144 readings stored, 0 already present, 1 malformed skipped\n"
      "Roof: 0 readings stored, 0 already present, 1 with no local source of that name skipped");
  ASSERT_TRUE(waitUntil([&] { return counts->text() == expected; })) << counts->text().toStdString();
  EXPECT_EQ(localRows(), 144);
  EXPECT_EQ(t.errors.reports.size(), 1U);

  // Roof keeps its tick; downloading the day again stores nothing more, and says so.
  EXPECT_EQ(child<QListWidget>("lst")->item(1)->checkState(), Qt::Checked);
  child<QListWidget>("lst")->item(0)->setCheckState(Qt::Checked);
  click("cmd_1");
  const QString again = QStringLiteral(
      "Backyard: 0 readings stored, 144 already present, 1 malformed skipped\n"
      "Roof: 0 readings stored, 0 already present, 1 with no local source of that name skipped");
  ASSERT_TRUE(waitUntil([&] { return counts->text() == again; })) << counts->text().toStdString();
}

TEST_F(RemoteClientWindowTest, ClosingInTheMiddleOfADownloadStoresWholeReadingsAndCloses) {
  readyToDownload();
  click("cmd_1");
  window->close();  // "QT" right behind the request: the server answers it first
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
  EXPECT_EQ(historyLines(localDb), historyLines(serverDb));
  EXPECT_TRUE(t.errors.reports.empty());
}

}  // namespace
}  // namespace nephelon::testing

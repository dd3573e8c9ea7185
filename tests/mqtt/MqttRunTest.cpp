// MQTT publishing through the built program against a real broker: the
// will of a killed --headless run, a broker stopped and started again while
// the cycle logs on, --once with and without a broker, and `nephelon mqtt
// test` for a broker that takes the message, refuses the login, or checks
// TLS against an authority made here.
#include "mqtt/MqttBroker.h"
#include "mqtt/MqttSubscriber.h"
#include "support/RunProgram.h"
#include "support/StationFile.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

namespace nephelon {
namespace {

using testing::MqttBroker;
using testing::MqttSubscriber;
using testing::ProgramRun;
using testing::TestEnv;

// Each test gets its own folder, database and station file, and one source, "Back Garden", whose
// topics start with nephelon/back_garden. A test starts its broker first, then writes n.conf anew
// with that broker's port, and only then runs the program.
class MqttRun : public ::testing::Test {
 protected:
  // The order counts: the settings name the database, and adding the source needs both the
  // settings and the station's file. A failed ASSERT here ends SetUp, and gtest then skips the
  // test's body.
  void SetUp() override {
    db = t.path(QStringLiteral("weather.db"));
    ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
    station = t.writeFile(QStringLiteral("currdat.lst"),
                          testing::wholeSectionedFile("[outdoor_temperature]\r\ndeg_C =  -3.2\"\r\n"));
    config = writeConfig("");
    ASSERT_EQ(
        run({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Back Garden"),
             QStringLiteral("--file"), station, QStringLiteral("--config"), config})
            .exitCode,
        0);
  }
  // The settings with mqtt's lines in [Mqtt]; the station's file never
  // stale, as a run with its clock sped up would find it.
  QString writeConfig(const QByteArray& mqtt) {
    // Each call writes over the same n.conf. The [Mqtt] section stands last, so that whatever a
    // caller passes lands in it.
    return t.writeFile(QStringLiteral("n.conf"),
                       "[Misc]\nFirstRun=False\nErrorLog=" + t.path(QStringLiteral("log.txt")).toUtf8() +
                           "\n[Data]\nDatabase=" + db.toUtf8() + "\nAutoDataBase=1\nStaleMinutes=0\n[Mqtt]\n" + mqtt);
  }
  // The lines in more still belong to [Mqtt], as "User=weather" does, unless they open a section
  // of their own, as "[Alarms]\nAlarm1=..." does.
  QString brokerConfig(int port, const QByteArray& more = "") {
    return writeConfig("Enabled=1\nHost=127.0.0.1\nPort=" + QByteArray::number(port) + "\n" + more);
  }
  ProgramRun run(const QStringList& args) const {
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }
  // A failed ASSERT leaves only this helper, not the test that called it. The failure is recorded,
  // but the test goes on to its first wait.
  void start(QProcess& p, const QStringList& args) {
    ASSERT_TRUE(testing::startProgram(p, QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home"))));
  }
  // --headless with its cycle due every second.
  void startFastHeadless(QProcess& p) {
    // A factor of 600 makes 600 s of the run's clock pass in one real second.
    start(p, {QStringLiteral("--headless"), QStringLiteral("--config"), config, QStringLiteral("--time-factor"),
              QStringLiteral("600")});
  }
  // The rows logged so far.
  int loggedRows() const {
    // Counted by the sqlite3 tool in a process of its own, while the run may still be writing. The
    // result is -1 if the tool does not start or end in time, and 0 if its output is no number.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT COUNT(*) FROM History")});
    return sqlite.waitForFinished(30000) ? sqlite.readAllStandardOutput().trimmed().toInt() : -1;
  }
  // Takes what has come since the last call and empties the buffer, so a caller that needs the
  // whole text has to add the pieces up.
  static QString errorsOf(QProcess& p) { return QString::fromUtf8(p.readAllStandardError()); }

  TestEnv t;
  QString db;
  QString station;
  QString config;
};

// SIGKILL cannot be caught, so the run has no chance to say "offline" itself: the message can come
// only from the broker, which holds the will since the connection was made.
TEST_F(MqttRun, AKilledRunLeavesOfflineAsItsWill) {
  MqttBroker broker(t.dir.path());
  ASSERT_TRUE(broker.start()) << broker.log().toStdString();
  MqttSubscriber watcher;
  ASSERT_TRUE(watcher.follow(broker.port()));
  config = brokerConfig(broker.port());
  QProcess headless;
  startFastHeadless(headless);
  std::size_t at = 0;
  const auto online = watcher.waitFor("nephelon/status", 20000, 0, &at);
  ASSERT_TRUE(online.has_value()) << errorsOf(headless).toStdString();
  EXPECT_EQ(online->payload, "online");
  const auto state = watcher.waitFor("nephelon/back_garden/state", 20000);
  ASSERT_TRUE(state.has_value()) << errorsOf(headless).toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(state->payload).object().value(QStringLiteral("Temperature Out")).toDouble(), -3.2);
  ::kill(static_cast<pid_t>(headless.processId()), SIGKILL);
  ASSERT_TRUE(headless.waitForFinished(10000));
  // The search starts after the "online" found at index at, or that older message on the same
  // topic would be returned at once.
  const auto will = watcher.waitFor("nephelon/status", 20000, at + 1);
  ASSERT_TRUE(will.has_value());
  EXPECT_EQ(will->payload, "offline");
}

// The watcher is held by pointer because it is replaced halfway: the new one starts with an empty
// list, so a state it finds was sent after the restart and is not one left from before.
TEST_F(MqttRun, ABrokerStoppedMidRunIsReportedOnceAndGetsTheNextReadingWhenBack) {
  auto broker = std::make_unique<MqttBroker>(t.dir.path());
  ASSERT_TRUE(broker->start()) << broker->log().toStdString();
  auto watcher = std::make_unique<MqttSubscriber>();
  ASSERT_TRUE(watcher->follow(broker->port()));
  config = brokerConfig(broker->port());
  QProcess headless;
  startFastHeadless(headless);
  ASSERT_TRUE(watcher->waitFor("nephelon/back_garden/state", 20000).has_value()) << errorsOf(headless).toStdString();

  watcher.reset();
  broker->stop();
  // Counted once the broker is down, so that each row above this number was logged without it.
  const int before = loggedRows();
  QString err;
  QElapsedTimer clock;
  clock.start();
  // No event loop runs here, so waitForReadyRead is what lets QProcess read the pipes. Its result
  // does not matter: the text gathered in err decides, or the 20 s run out.
  while (!err.contains(QStringLiteral("cannot be reached")) && clock.elapsed() < 20000) {
    headless.waitForReadyRead(200);
    err += errorsOf(headless);
  }
  EXPECT_TRUE(err.contains(QStringLiteral("MQTT Error: "))) << err.toStdString();
  // With a cycle due every second, about three fall into this pause, and one new row is enough for
  // the check.
  QThread::msleep(3000);
  EXPECT_GT(loggedRows(), before);  // the cycle logged on meanwhile

  // The run still has the port it read at its start, so it finds the broker again only on that
  // same port.
  ASSERT_TRUE(broker->start()) << broker->log().toStdString();
  watcher = std::make_unique<MqttSubscriber>();
  ASSERT_TRUE(watcher->follow(broker->port()));
  // The broker keeps nothing over its restart: what comes is published anew.
  EXPECT_TRUE(watcher->waitFor("nephelon/back_garden/state", 60000).has_value());
  EXPECT_TRUE(watcher->waitFor("homeassistant/sensor/nephelon_back_garden_barometer/config", 5000).has_value());
  clock.restart();
  while (!err.contains(QStringLiteral("reached again")) && clock.elapsed() < 10000) {
    headless.waitForReadyRead(200);
    err += errorsOf(headless);
  }
  // err was added to in both loops, so a second report made between the stop and the return would
  // be counted here. The run may fail to connect many times in that span but has to say so once.
  EXPECT_EQ(err.count(QStringLiteral("cannot be reached")), 1) << err.toStdString();
  EXPECT_EQ(err.count(QStringLiteral("reached again")), 1) << err.toStdString();
  ::kill(static_cast<pid_t>(headless.processId()), SIGTERM);
  // SIGTERM, unlike SIGKILL, can be handled, and the run is expected to leave in order with 0.
  ASSERT_TRUE(headless.waitForFinished(10000));
  EXPECT_EQ(headless.exitCode(), 0);
}

// The run's alarms go out on the source's alarm topic, once: a second --once
// finds the alarm on already and tells it again to no one.
TEST_F(MqttRun, OnceTellsAnAlarmRaisedOnceOnItsTopic) {
  MqttBroker broker(t.dir.path());
  ASSERT_TRUE(broker.start()) << broker.log().toStdString();
  MqttSubscriber watcher;
  ASSERT_TRUE(watcher.follow(broker.port()));
  // The station's file says -3.2 and does not change, so the rule holds in both runs. Only the
  // alarm being on already keeps the second one quiet.
  config = brokerConfig(broker.port(), "[Alarms]\nAlarm1=Temperature Out below 0\n");
  // Kept over both runs: the first stops just past its own "offline", and the second searches from
  // there. Starting again at 0 would find the first run's "offline" and end the wait before the
  // second run's messages were in.
  std::size_t from = 0;
  for (int runs = 1; runs <= 2; ++runs) {
    SCOPED_TRACE(runs);
    const ProgramRun once = run({QStringLiteral("--once"), QStringLiteral("--config"), config});
    ASSERT_EQ(once.exitCode, 0) << once.err.toStdString();
    std::size_t index = 0;
    while (auto status = watcher.waitFor("nephelon/status", 10000, from, &index)) {
      from = index + 1;
      if (status->payload == "offline") break;
    }
  }
  // Both runs have said "offline" by now, so their alarms are in the list. The topic is compared
  // whole, which leaves out nephelon/back_garden/alarms.
  std::vector<QJsonObject> alarms;
  for (const auto& m : watcher.received()) {
    if (m.topic == "nephelon/back_garden/alarm") alarms.push_back(QJsonDocument::fromJson(m.payload).object());
  }
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].value(QStringLiteral("rule")).toInt(), 1);
  EXPECT_EQ(alarms[0].value(QStringLiteral("text")).toString(), QStringLiteral("Temperature Out below 0"));
  EXPECT_EQ(alarms[0].value(QStringLiteral("state")).toString(), QStringLiteral("on"));
  EXPECT_EQ(alarms[0].value(QStringLiteral("value")).toDouble(), -3.2);
}

// The run is over when run() returns, but its messages may still be on their way from the broker
// to the watcher, so the list is read only after the wait below.
TEST_F(MqttRun, OncePublishesItsReadingAndExitsWithTheLoggingsStatus) {
  MqttBroker broker(t.dir.path());
  ASSERT_TRUE(broker.start()) << broker.log().toStdString();
  MqttSubscriber watcher;
  ASSERT_TRUE(watcher.follow(broker.port()));
  config = brokerConfig(broker.port());
  const ProgramRun once = run({QStringLiteral("--once"), QStringLiteral("--config"), config});
  EXPECT_EQ(once.exitCode, 0) << once.err.toStdString();
  EXPECT_TRUE(once.err.isEmpty()) << once.err.toStdString();
  // The broker took them before it exited, but hands them on in its own
  // time: the last, "offline", marks that all have come.
  std::size_t from = 0;
  std::size_t index = 0;
  while (auto status = watcher.waitFor("nephelon/status", 10000, from, &index)) {
    if (status->payload == "offline") break;
    from = index + 1;
  }
  const auto messages = watcher.received();
  QByteArrayList topics;
  for (const auto& m : messages) topics << m.topic;
  EXPECT_TRUE(topics.contains("nephelon/back_garden/state")) << topics.join(' ').toStdString();
  EXPECT_EQ(topics.count("homeassistant/sensor/nephelon_back_garden_temperature_out/config"), 1);
  // An ASSERT, as back() on an empty vector is undefined. That "offline" is the very last message
  // shows that nothing was published after the goodbye.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().topic, "nephelon/status");
  EXPECT_EQ(messages.back().payload, "offline");

  // Without a broker: said, and the logging decides the exit.
  broker.stop();
  // The settings still name the port of the stopped broker. The reading can be logged all the
  // same, so the exit code stays 0 and only the error output tells of MQTT.
  const ProgramRun alone = run({QStringLiteral("--once"), QStringLiteral("--config"), config});
  EXPECT_EQ(alone.exitCode, 0) << alone.err.toStdString();
  EXPECT_TRUE(alone.err.contains(QStringLiteral("MQTT Error: "))) << alone.err.toStdString();
  EXPECT_TRUE(alone.err.contains(QStringLiteral("cannot be reached"))) << alone.err.toStdString();
}

// A throwaway authority and a certificate for 127.0.0.1 signed by it, in
// folder; false when openssl fails.
bool makeCertificates(const QString& folder, const QString& name) {
  // Runs in folder, so the file names below can be relative. A tool that cannot be started counts
  // as a failure too.
  const auto openssl = [&](const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
  };
  // A client that connects to an IP address looks for it among the certificate's alternative
  // names, and the signing step below takes them from this file. It is closed first, so that
  // openssl does not find it still empty.
  QFile ext(folder + QStringLiteral("/san.ext"));
  if (!ext.open(QIODevice::WriteOnly)) return false;
  ext.write("subjectAltName=IP:127.0.0.1\n");
  ext.close();
  // Three steps, each using the files of the one before: a self-signed authority, a server key
  // with its request, and the request signed by the authority. -nodes leaves the keys without a
  // passphrase, which the broker would otherwise need at its start. The name in front keeps two
  // authorities apart in one folder.
  return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                  QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral("-ca.key"),
                  QStringLiteral("-out"), name + QStringLiteral("-ca.crt"), QStringLiteral("-days"),
                  QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name}) &&
         openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                  QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral("-server.key"),
                  QStringLiteral("-out"), name + QStringLiteral("-server.csr"), QStringLiteral("-subj"),
                  QStringLiteral("/CN=127.0.0.1")}) &&
         openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                  name + QStringLiteral("-server.csr"), QStringLiteral("-CA"), name + QStringLiteral("-ca.crt"),
                  QStringLiteral("-CAkey"), name + QStringLiteral("-ca.key"), QStringLiteral("-CAcreateserial"),
                  QStringLiteral("-out"), name + QStringLiteral("-server.crt"), QStringLiteral("-days"),
                  QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("san.ext")});
}

// One broker setup and one set of client settings per case, run through the same command, whose
// exit code and words are both checked. The broker's certificate comes from "good" in both TLS
// cases, so the last one differs from its neighbour only in the authority the client is given.
TEST_F(MqttRun, TheTestCommandSaysWhetherTheBrokerTookItsMessage) {
  const QString dir = t.dir.path();
  ASSERT_TRUE(makeCertificates(dir, QStringLiteral("good")));
  ASSERT_TRUE(makeCertificates(dir, QStringLiteral("other")));
  QProcess passwd;
  // -c creates the password file and -b takes the password from the command line, so the tool does
  // not stop to ask for it.
  passwd.start(QStringLiteral("mosquitto_passwd"),
               {QStringLiteral("-c"), QStringLiteral("-b"), dir + QStringLiteral("/passwords"),
                QStringLiteral("weather"), QStringLiteral("s3cret")});
  ASSERT_TRUE(passwd.waitForFinished(30000) && passwd.exitCode() == 0);
  // Run as root, the broker keeps to root, so that it reads the test's files.
  const QByteArray keep = "user root\n";
  const QByteArray login = keep + "allow_anonymous false\npassword_file " + dir.toUtf8() + "/passwords\n";
  const QByteArray tls = keep + "allow_anonymous true\ncafile " + dir.toUtf8() + "/good-ca.crt\ncertfile " +
                         dir.toUtf8() + "/good-server.crt\nkeyfile " + dir.toUtf8() + "/good-server.key\n";
  const struct {
    const char* what;
    QByteArray broker;  // empty: none running
    QByteArray settings;
    int exitCode;
    const char* said;
  } cases[] = {
      {"anonymous", keep + "allow_anonymous true\n", "", 0, "took a test message on nephelon/test"},
      {"login", login, "User=weather\nMqttPass=s3cret\n", 0, "took a test message on nephelon/test"},
      {"wrong password", login, "User=weather\nMqttPass=wrong\n", 1, "not authorised"},
      {"no login", login, "", 1, "not authorised"},
      {"no broker", "", "", 1, "cannot"},
      {"tls", tls, "TLS=1\nCAFile=" + dir.toUtf8() + "/good-ca.crt\n", 0, "took a test message on nephelon/test"},
      {"tls, another authority", tls, "TLS=1\nCAFile=" + dir.toUtf8() + "/other-ca.crt\n", 1,
       "certificate verify failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made even when the case wants no broker, since its port goes into the settings. It is then
    // not started, and the command has to fail to connect.
    MqttBroker broker(dir, c.broker);
    if (!c.broker.isEmpty()) {
      ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    }
    config = brokerConfig(broker.port(), c.settings);
    const ProgramRun tested = run({QStringLiteral("mqtt"), QStringLiteral("test"), QStringLiteral("--config"), config});
    EXPECT_EQ(tested.exitCode, c.exitCode) << tested.out.toStdString() << tested.err.toStdString();
    // Output and errors are searched together and without regard to case, so a case fixes what is
    // said but not on which stream.
    EXPECT_TRUE((tested.out + tested.err).contains(QLatin1String(c.said), Qt::CaseInsensitive))
        << tested.out.toStdString() << tested.err.toStdString();
  }
}

}  // namespace
}  // namespace nephelon

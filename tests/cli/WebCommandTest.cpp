// nephelon web and [Web] through the real programs on loopback: the page and
// its API answer, a rewrite of the station's file and a reading logged by
// another process reach a client of the event stream, and a long run whose
// port is taken says so and goes on with its cycle.
#include "support/RunProgram.h"
#include "support/StationFile.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

namespace nephelon {
namespace {

using testing::ProgramRun;
using testing::TestEnv;

// The literal up to the value is nine characters long, so the temperature begins at column 10,
// where valueAt(10, ...) puts it in the reader's tests.
QByteArray stationFile(const char* temperature) {
  return testing::wholeSectionedFile(QByteArray("[outdoor_temperature]\r\ndeg_C =  ") + temperature + "\"\r\n");
}

// Gives each test a created database, a station file reading 10.0 degrees and a source named Hill
// that points at it. A fatal failure in SetUp keeps the test body from running on a half-made
// setup.
class WebCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    db = testDatabaseName(t, QStringLiteral("weather.db"));
    ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
    station = t.writeFile(QStringLiteral("currdat.lst"), stationFile("10.0"));
    // The database name must be set before this call, because writeConfig copies it into the file.
    config = writeConfig("");
    ASSERT_EQ(
        run({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Hill"),
             QStringLiteral("--file"), station, QStringLiteral("--database"), db, QStringLiteral("--config"), config})
            .exitCode,
        0);
  }
  // The extra text lands after the [Data] keys, so it must open with a section header of its own
  // or its keys would count as [Data] keys.
  QString writeConfig(const QByteArray& more) {
    return t.writeFile(QStringLiteral("n.conf"),
                       "[Misc]\nFirstRun=False\nErrorLog=" + t.path(QStringLiteral("log.txt")).toUtf8() +
                           "\n[Data]\nDatabase=" + db.toUtf8() + "\n" + more);
  }
  ProgramRun run(const QStringList& args) const {
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }
  // A long run of the program, its output gathered as it comes.
  void start(QProcess& p, const QStringList& args) {
    // A failed assertion here ends only this helper; the caller goes on to its own checks of the
    // output.
    ASSERT_TRUE(testing::startProgram(p, QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home"))));
  }
  // Waits until what the process wrote on out (or err) matches; its text.
  static QString waitFor(QProcess& p, QString& seen, const QRegularExpression& pattern, bool errors = false) {
    QElapsedTimer clock;
    clock.start();
    // The text gathered so far is tested first, so a match already seen returns at once. The wait
    // also ends after 20 seconds or when the process is gone, so the caller must check the result
    // itself.
    while (!pattern.match(seen).hasMatch() && clock.elapsed() < 20000 && p.state() == QProcess::Running) {
      // The wait watches standard output, the default channel. Text on standard error is picked up
      // when this short slice of 200 ms runs out.
      p.waitForReadyRead(200);
      seen += QString::fromUtf8(errors ? p.readAllStandardError() : p.readAllStandardOutput());
    }
    return seen;
  }
  // A long run must take SIGTERM as an ordinary request to end: it has ten seconds to finish and
  // must return 0.
  static void stop(QProcess& p) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }

  TestEnv t;
  QString db;
  QString station;
  // Tests that need more sections call writeConfig again before they start the program.
  QString config;
};

// One whole answer of a GET over HTTP/1.0.
QByteArray get(quint16 port, const QByteArray& path) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  if (!socket.waitForConnected(5000)) return {};
  // An HTTP/1.0 request without keep-alive makes the server close after its answer, and the loop
  // below takes that close as the end.
  socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray answer;
  while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) answer += socket.readAll();
  // Bytes can still lie in the socket's buffer once the connection is down.
  return answer + socket.readAll();
}

TEST_F(WebCommand, ServesThePageAndTellsOfRewritesAndOfReadingsLoggedBesideIt) {
  // The file's 10.0 degrees does not meet this alarm; the later -3.5 does, so the alarm belongs to
  // the rewrite.
  config = writeConfig("[Alarms]\nAlarm1=Temperature Out below 0\n");
  QProcess web;
  // Port 0 lets the system pick a free port, so the real number has to be read from the program's
  // output.
  start(web,
        {QStringLiteral("web"), QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--config"), config});
  QString out;
  const QRegularExpression at(QStringLiteral("the web page is at http://127\\.0\\.0\\.1:(\\d+)/, serving "));
  const auto found = at.match(waitFor(web, out, at));
  ASSERT_TRUE(found.hasMatch()) << out.toStdString() << web.readAllStandardError().toStdString();
  const auto port = static_cast<quint16>(found.captured(1).toUInt());

  const QByteArray sources = get(port, "/api/sources");
  EXPECT_TRUE(sources.startsWith("HTTP/1.1 200")) << sources.toStdString();
  EXPECT_TRUE(sources.endsWith(R"([{"id":0,"name":"Hill","type":0}])")) << sources.toStdString();
  const QByteArray page = get(port, "/");
  EXPECT_TRUE(page.contains("Content-Type: text/html; charset=utf-8")) << page.left(400).toStdString();
  EXPECT_TRUE(page.contains("Hill")) << page.left(2000).toStdString();
  // The literal is split before the C because a hex escape takes in every hex digit that follows,
  // and C is one.
  EXPECT_TRUE(
      page.contains("<dd data-key=\"Temperature Out\">10 \xc2\xb0"
                    "C</dd>"))
      << page.toStdString();
  EXPECT_TRUE(get(port, "/nothing").startsWith("HTTP/1.1 404"));

  // The stream stays open, so get(), which reads until the close, cannot serve here.
  QTcpSocket events;
  events.connectToHost(QStringLiteral("127.0.0.1"), port);
  ASSERT_TRUE(events.waitForConnected(5000));
  events.write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray stream;
  // Searches all that has come since the connection opened, so an event that arrived during an
  // earlier wait still counts.
  const auto readUntil = [&](const QByteArray& wanted, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!stream.contains(wanted) && clock.elapsed() < ms) {
      events.waitForReadyRead(100);
      stream += events.readAll();
    }
    return stream.contains(wanted);
  };
  ASSERT_TRUE(readUntil("retry: 2000", 5000)) << stream.toStdString();
  // The feed has noted the file and History by now (it polls every half
  // second and every two); a rewrite is told within two seconds.
  QThread::msleep(2500);
  QElapsedTimer rewritten;
  rewritten.start();
  t.writeFile(QStringLiteral("currdat.lst"), stationFile("-3.5"));
  EXPECT_TRUE(readUntil("\"Temperature Out\":-3.5", 2000)) << stream.toStdString();
  // readUntil may overrun its limit by one wait of 100 ms, for instance from 1990 to 2090 ms, so
  // the time is checked on its own.
  EXPECT_LT(rewritten.elapsed(), 2000);
  EXPECT_TRUE(stream.contains("event: reading\ndata: {")) << stream.toStdString();

  // cron's run beside it logs a reading.
  const ProgramRun once = run({QStringLiteral("--once"), QStringLiteral("--config"), config});
  ASSERT_EQ(once.exitCode, 0) << once.out.toStdString() << once.err.toStdString();
  // Source 0 is Hill's id from /api/sources.
  EXPECT_TRUE(readUntil("event: logged\ndata: {\"source\":0,\"time\":\"", 5000)) << stream.toStdString();
  // Its reading raised an alarm, which the page learns of from the alarms' state.
  EXPECT_TRUE(readUntil("event: alarm\ndata: {", 5000)) << stream.toStdString();
  EXPECT_TRUE(stream.contains("\"text\":\"Temperature Out below 0\"")) << stream.toStdString();
  const QByteArray alarms = get(port, "/api/alarms");
  EXPECT_TRUE(alarms.contains("\"state\":\"on\"")) << alarms.toStdString();
  EXPECT_TRUE(alarms.contains("\"source\":\"Hill\"")) << alarms.toStdString();

  stop(web);
  // What the program wrote while stopping is still buffered after its end and is added to the text
  // waitFor took.
  out += QString::fromUtf8(web.readAllStandardOutput());
  EXPECT_TRUE(out.endsWith(QStringLiteral("stopped\n"))) << out.toStdString();
}

TEST_F(WebCommand, ALongRunWhosePortIsTakenSaysSoAndGoesOn) {
  // Listens on a port the system picks and holds it until the test ends, so the program cannot get
  // it.
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
  config = writeConfig("[Web]\nEnabled=1\nPort=" + QByteArray::number(taken.serverPort()) + "\n");
  QProcess headless;
  start(headless, {QStringLiteral("--headless"), QStringLiteral("--config"), config});
  QString err;
  const QString said =
      QStringLiteral("the web page could not listen on 127.0.0.1:%1: the port is in use").arg(taken.serverPort());
  waitFor(headless, err, QRegularExpression(QRegularExpression::escape(said)), true);
  EXPECT_TRUE(err.contains(said)) << err.toStdString();
  // Standard error is not read again after the match, so this title must have come by then.
  EXPECT_TRUE(err.contains(QStringLiteral("Web Page Error"))) << err.toStdString();
  // Standard output was buffered while the test watched standard error, so a cycle line printed
  // meanwhile is still found.
  QString out;
  waitFor(headless, out, QRegularExpression(QStringLiteral("next cycle: ")));
  EXPECT_TRUE(out.contains(QStringLiteral("next cycle: "))) << out.toStdString();
  QThread::msleep(500);
  EXPECT_EQ(headless.state(), QProcess::Running);
  stop(headless);
}

}  // namespace
}  // namespace nephelon

// The alarms through the built program: told once over the cycles of
// --headless (its clock sped up), across its restarts and across separate
// --once runs, cleared once at the clearing value and raised again; a rule
// for one source in the units of [Units]; the silent station; the mail
// through a real SMTP server on loopback and a server that is away; and the
// alarm commands.
#include "SmtpSink.h"
#include "support/RunProgram.h"
#include "support/StationFile.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <ostream>

// The lines as text in a failure's message.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace nephelon {
namespace {

using testing::ProgramRun;
using testing::SmtpSink;
using testing::TestEnv;

class AlarmRun : public ::testing::Test {
 protected:
  void SetUp() override {
    db = t.path(QStringLiteral("weather.db"));
    ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
    writeConfig("");
    garden = writeStation(QStringLiteral("garden.lst"), "31.2");
    addSource(QStringLiteral("Garden"), garden);
  }
  // The settings: the database, logging each cycle, and more after them.
  void writeConfig(const QByteArray& more) {
    config = t.writeFile(QStringLiteral("n.conf"),
                         "[Misc]\nFirstRun=False\nErrorLog=" + t.path(QStringLiteral("ErrorLog.txt")).toUtf8() +
                             "\n[Data]\nDatabase=" + db.toUtf8() + "\nAutoDataBase=1\n" + more);
  }
  // A station's current-data file with this outdoor temperature.
  QString writeStation(const QString& name, const QByteArray& temperature) {
    return t.writeFile(name,
                       testing::wholeSectionedFile("[outdoor_temperature]\r\ndeg_C =  " + temperature + "\"\r\n"));
  }
  void addSource(const QString& name, const QString& file) {
    ASSERT_EQ(run({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"), name,
                   QStringLiteral("--file"), file})
                  .exitCode,
              0);
  }
  // nephelon ARGS --config <the settings>
  ProgramRun run(QStringList args) const {
    args << QStringLiteral("--config") << config;
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }
  ProgramRun once() const { return run({QStringLiteral("--once")}); }
  // The alarm log's lines (beside the error log), each without its time.
  QStringList alarmLog() const {
    QFile file(t.path(QStringLiteral("AlarmLog.txt")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      EXPECT_TRUE(QDateTime::fromString(line.left(20), QStringLiteral("dd-MMM-yyyy HH:mm:ss")).isValid())
          << line.toStdString();
      lines << line.mid(21);
    }
    return lines;
  }
  int loggedRows() const {
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT COUNT(*) FROM History")});
    return sqlite.waitForFinished(30000) ? sqlite.readAllStandardOutput().trimmed().toInt() : -1;
  }
  // --headless with its cycle due every simulated ten minutes, a second
  // apart, until at least cycles more rows are logged; then stopped.
  void headlessFor(int cycles) {
    const int until = loggedRows() + cycles;
    QProcess p;
    QStringList args{QStringLiteral("--headless"), QStringLiteral("--time-factor"), QStringLiteral("600"),
                     QStringLiteral("--config"), config};
    ASSERT_TRUE(testing::startProgram(p, QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home"))));
    QElapsedTimer waited;
    waited.start();
    while (loggedRows() < until && waited.elapsed() < 60000) QThread::msleep(200);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_GE(loggedRows(), until);
  }

  TestEnv t;
  QString db;
  QString config;
  QString garden;
};

TEST_F(AlarmRun, ToldOnceAcrossCyclesRestartsAndOnceRunsAndClearedOnlyAtTheClearingValue) {
  // A clock sped up finds every file stale: the silent station stays out.
  writeConfig("StaleMinutes=0\n[Alarms]\nAlarm1=Temperature Out above 30 clear at 28\n");
  const QString raised = QStringLiteral("Alarm: Garden: Temperature Out above 30: 31.2");
  headlessFor(3);
  EXPECT_EQ(alarmLog(), QStringList{raised});
  headlessFor(2);  // a restart with the alarm still on
  EXPECT_EQ(alarmLog(), QStringList{raised});

  QStringList expected{raised};
  struct Step {
    const char* temperature;
    const char* told;  // nullptr: nothing
  };
  const Step steps[] = {
      {"31.2", nullptr},
      {"29", nullptr},  // under the threshold, above the clearing value
      {"28", "Alarm cleared: Garden: Temperature Out above 30: 28"},
      {"28", nullptr},
      {"30", nullptr},
      {"30.5", "Alarm: Garden: Temperature Out above 30: 30.5"},
      {"31", nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.temperature);
    writeStation(QStringLiteral("garden.lst"), s.temperature);
    const ProgramRun r = once();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    if (s.told != nullptr) expected << QString::fromUtf8(s.told);
    EXPECT_EQ(alarmLog(), expected);
  }
}

TEST_F(AlarmRun, ARuleForOneSourceComparesInTheUnitsOfTheSettings) {
  addSource(QStringLiteral("Roof"), writeStation(QStringLiteral("roof.lst"), "31.2"));
  writeConfig(
      "[Units]\nTemperature=F\n[Alarms]\nAlarm1=Temperature Out above 86 for roof\nAlarm2=Temperature Out above "
      "88.2\n");
  const ProgramRun r = once();
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // 31.2 °C is 88.16 °F, shown and compared as 88.2.
  EXPECT_EQ(alarmLog(), QStringList{QStringLiteral("Alarm: Roof: Temperature Out above 86: 88.2")});
}

TEST_F(AlarmRun, TheSilentStationIsRaisedWhileItsFileIsStaleAndClearedWhenWrittenAgain) {
  const auto age = [this] {
    QFile file(garden);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600), QFileDevice::FileModificationTime));
  };
  writeConfig("StaleMinutes=30\n");
  age();
  (void)once();
  (void)once();
  EXPECT_EQ(alarmLog(), QStringList{QStringLiteral("Alarm: Garden: station silent")});
  writeStation(QStringLiteral("garden.lst"), "20");
  EXPECT_EQ(once().exitCode, 0);
  const QStringList told{QStringLiteral("Alarm: Garden: station silent"),
                         QStringLiteral("Alarm cleared: Garden: station silent")};
  EXPECT_EQ(alarmLog(), told);

  writeConfig("StaleMinutes=30\n[Alarms]\nSilent=0\n");
  age();
  (void)once();
  EXPECT_EQ(alarmLog(), told);
}

TEST_F(AlarmRun, RaisesAndClearsAreMailedToTheAlarmRecipients) {
  SmtpSink sink;
  ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
  // The error mail's server, sender and recipients, in a [Misc] after the first.
  const QByteArray mail = "ErrorSMTP=" + sink.hostAndPort().toUtf8() +
                          "\nErrorFrom=station@home.test\nErrorTo=errors@home.test\n"
                          "[Alarms]\nAlarm1=Temperature Out above 30\nAlarmMail=1\n";
  writeConfig("[Misc]\n" + mail + "AlarmTo=alarms@home.test\n");
  EXPECT_EQ(once().exitCode, 0);
  writeStation(QStringLiteral("garden.lst"), "25");
  EXPECT_EQ(once().exitCode, 0);
  const auto messages = sink.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].value(QStringLiteral("subject")).toString(),
            QStringLiteral("Nephelon Alarm: Garden: Temperature Out above 30"));
  EXPECT_TRUE(messages[0]
                  .value(QStringLiteral("body"))
                  .toString()
                  .contains(QStringLiteral("Alarm: Garden: Temperature Out above 30: 31.2")));
  EXPECT_EQ(messages[0].value(QStringLiteral("rcpt_tos")).toVariant().toStringList(),
            QStringList{QStringLiteral("alarms@home.test")});
  EXPECT_EQ(messages[1].value(QStringLiteral("subject")).toString(),
            QStringLiteral("Nephelon Alarm cleared: Garden: Temperature Out above 30"));

  // Without AlarmTo, to the error mail's recipients.
  writeConfig("[Misc]\n" + mail);
  writeStation(QStringLiteral("garden.lst"), "31");
  EXPECT_EQ(once().exitCode, 0);
  ASSERT_EQ(sink.messages().size(), 3u);
  EXPECT_EQ(sink.messages()[2].value(QStringLiteral("rcpt_tos")).toVariant().toStringList(),
            QStringList{QStringLiteral("errors@home.test")});
}

TEST_F(AlarmRun, AMailServerAwayIsReportedOnceAndTheLogStillGetsItsLines) {
  // Nothing listens on port 1 of loopback.
  writeConfig(
      "[Misc]\nErrorSMTP=127.0.0.1:1\nErrorFrom=station@home.test\nErrorTo=errors@home.test\n[Alarms]\n"
      "AlarmMail=1\nAlarm1=Temperature Out above 30\nAlarm2=Humidity Out above 50\n");
  const ProgramRun r = once();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err.count(QStringLiteral("Alarm Mail Error")), 1) << r.err.toStdString();
  EXPECT_EQ(alarmLog(), (QStringList{QStringLiteral("Alarm: Garden: Temperature Out above 30: 31.2"),
                                     QStringLiteral("Alarm: Garden: Humidity Out above 50: 80")}));
}

TEST_F(AlarmRun, TheCommandsListAddRemoveAndCheckTheRules) {
  ASSERT_EQ(once().exitCode, 0);  // a stored reading, while there is no rule
  const auto out = [this](const QStringList& args) {
    const ProgramRun r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
  };
  EXPECT_EQ(out({QStringLiteral("alarm"), QStringLiteral("add"), QStringLiteral("temperature out above 30")}),
            QStringLiteral("1\n"));
  EXPECT_EQ(out({QStringLiteral("alarm"), QStringLiteral("add"), QStringLiteral("Windspeed above 5"),
                 QStringLiteral("--for"), QStringLiteral("Garden")}),
            QStringLiteral("2\n"));
  EXPECT_EQ(out({QStringLiteral("alarm"), QStringLiteral("list")}),
            QStringLiteral("1\ttemperature out above 30\n2\tWindspeed above 5 for Garden\n"));
  // Checked against the stored reading (4 knots of wind): nobody is told,
  // and --once then raises the alarm all the same.
  EXPECT_EQ(out({QStringLiteral("alarm"), QStringLiteral("check")}),
            QStringLiteral("1\tGarden\ton\t31.2\n2\tGarden\toff\t4\n"));
  EXPECT_TRUE(alarmLog().isEmpty());
  ASSERT_EQ(once().exitCode, 0);
  EXPECT_EQ(alarmLog(), QStringList{QStringLiteral("Alarm: Garden: Temperature Out above 30: 31.2")});

  EXPECT_EQ(out({QStringLiteral("alarm"), QStringLiteral("remove"), QStringLiteral("1")}), QString());
  EXPECT_EQ(out({QStringLiteral("alarm"), QStringLiteral("add"), QStringLiteral("Barometer below 990")}),
            QStringLiteral("3\n"));
  EXPECT_EQ(out({QStringLiteral("alarm"), QStringLiteral("list")}),
            QStringLiteral("2\tWindspeed above 5 for Garden\n3\tBarometer below 990\n"));

  struct Refusal {
    QStringList args;
    int exitCode;
    const char* said;
  };
  const Refusal refusals[] = {
      {{QStringLiteral("alarm"), QStringLiteral("add"), QStringLiteral("Temperature Out abov 30")},
       2,
       "a rule reads TYPE above|below VALUE"},
      {{QStringLiteral("alarm"), QStringLiteral("add"), QStringLiteral("Windspeed above 30 for Roof"),
        QStringLiteral("--for"), QStringLiteral("Garden")},
       2,
       "the rule names its source already"},
      {{QStringLiteral("alarm"), QStringLiteral("add"), QStringLiteral("Windspeed above 30"), QStringLiteral("--for"),
        QStringLiteral("Gardn")},
       1,
       "there is no source named \"Gardn\""},
      {{QStringLiteral("alarm"), QStringLiteral("add")}, 2, "wrong number of arguments"},
      {{QStringLiteral("alarm"), QStringLiteral("remove"), QStringLiteral("two")}, 2, "N is a rule's number"},
      {{QStringLiteral("alarm"), QStringLiteral("remove"), QStringLiteral("1")}, 1, "there is no rule 1"},
  };
  for (const Refusal& f : refusals) {
    SCOPED_TRACE(f.args.join(u' ').toStdString());
    const ProgramRun r = run(f.args);
    EXPECT_EQ(r.exitCode, f.exitCode);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(f.said))) << r.err.toStdString();
  }
  EXPECT_EQ(out({QStringLiteral("alarm"), QStringLiteral("list")}),
            QStringLiteral("2\tWindspeed above 5 for Garden\n3\tBarometer below 990\n"));
}

}  // namespace
}  // namespace nephelon

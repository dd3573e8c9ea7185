// Alarms told on the desktop: without a tray, as notifications that a
// notification server of the test's own receives on a private session bus
// (a clear replacing its raise, a refusal reported once); with a tray, as
// its message and nothing on the bus.

#include "tray/DesktopAlarmNotifier.h"

#include "support/PrivateSessionBus.h"
#include "support/TestEnv.h"
#include "support/WidgetApplication.h"
#include "tray/SystemTray.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QVariantMap>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace nephelon {
namespace {

// The arguments of one Notify call that the tests compare. A replaces of 0 means a new
// notification, and an urgency of -1 means the call carried no such hint.
struct Notification {
  QString app;
  quint32 replaces = 0;
  QString summary;
  QString body;
  int urgency = -1;
};

// Serves Notify on its own thread, as a desktop's notification server does.
class FakeNotifications final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // Atomic because the test's thread sets it while the server's thread reads it.
  std::atomic<bool> refuse{false};

  // Hands out a copy made under the lock, so a test can index it while the server's thread goes on
  // adding.
  std::vector<Notification> received() {
    const std::lock_guard lock(mutex_);
    return received_;
  }

 public slots:
  // The parameter types and their order form the D-Bus signature susssasa{sv}i of the desktop
  // notification standard. Changing one of them would keep calls from reaching this slot. The
  // unnamed ones are the icon, the actions and the timeout.
  quint32 Notify(const QString& app, quint32 replaces, const QString&, const QString& summary, const QString& body,
                 const QStringList&, const QVariantMap& hints, qint32) {
    if (refuse) {
      // sendErrorReply already answers the call, so the 0 returned after it is not sent. A refused
      // call is not recorded either, which lets the tests count only accepted ones.
      sendErrorReply(QDBusError::AccessDenied, QStringLiteral("notifications are off"));
      return 0;
    }
    const std::lock_guard lock(mutex_);
    received_.push_back({app, replaces, summary, body, hints.value(QStringLiteral("urgency"), -1).toInt()});
    // The size is taken after the push, so the first notification gets 101, the second 102. The
    // tests work out the expected ids by the same sum.
    return 100 + static_cast<quint32>(received_.size());
  }

 private:
  std::mutex mutex_;
  std::vector<Notification> received_;
};

class DesktopAlarmNotifierTest : public ::testing::Test {
 protected:
  // One bus and one server serve the whole suite, so the received list grows from test to test.
  // That is why the tests note its size first and compare against it.
  static void SetUpTestSuite() {
    testing::widgetApplication();
    server_ = new FakeNotifications;
    ASSERT_TRUE(bus_.serve(server_, QStringLiteral("/org/freedesktop/Notifications"),
                           QStringLiteral("org.freedesktop.Notifications")));
  }

  static void TearDownTestSuite() { bus_.stop(); }

  // Runs the events until every notification sent has had its answer handled.
  static bool answered(const DesktopAlarmNotifier& notifier) {
    QElapsedTimer waited;
    waited.start();
    // A call still under way shows as a QDBusPendingCallWatcher child of the notifier. This works
    // only while the notifier parents its watchers to itself and deletes them once the answer is
    // handled. Ten seconds bound the wait.
    while (!notifier.findChildren<QDBusPendingCallWatcher*>().isEmpty() && waited.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      // processEvents leaves deleteLater requests alone, so they are carried out here; otherwise a
      // finished watcher would stay a child until the time ran out.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Looks again instead of judging by the clock, so an answer handled in the last round still
    // counts.
    return notifier.findChildren<QDBusPendingCallWatcher*>().isEmpty();
  }

  static inline testing::PrivateSessionBus bus_;
  static inline FakeNotifications* server_ = nullptr;  // served by bus_
};

// Station name and time are the same for every alarm; on is true for a raise and false for a
// clear, and a value of nullopt stands for an alarm without a reading.
AlarmEvent alarm(int rule, const char* text, bool on, std::optional<double> value) {
  return {rule, QStringLiteral("Garden"), QString::fromUtf8(text), on, value, QStringLiteral("2026-12-18T12:00:00")};
}

TEST_F(DesktopAlarmNotifierTest, WithoutATrayEachAlarmIsANotificationOnTheBus) {
  testing::TestEnv t;
  SystemTray tray(false, nullptr);
  DesktopAlarmNotifier notifier(t.env, tray);
  const std::size_t before = server_->received().size();

  struct Step {
    AlarmEvent event;
    const char* body;
    int replacesStep;  // the step whose notification this one replaces; -1 none
    int urgency;
  };
  // Rule 1 is raised, cleared and raised again, with rule 0 in between to show that rules are kept
  // apart. The clear replaces step 0, while the second raise replaces nothing, as the first one is
  // already cleared. Without a value the body ends after the text. Raises have urgency 2, critical
  // in the standard, and clears 1, normal.
  const Step steps[] = {
      {alarm(1, "Temperature Out below 0", true, -1.5), "Garden: Temperature Out below 0: -1.5", -1, 2},
      {alarm(0, "station silent", true, std::nullopt), "Garden: station silent", -1, 2},
      {alarm(1, "Temperature Out below 0", false, 0.5), "Alarm cleared: Garden: Temperature Out below 0: 0.5", 0, 1},
      {alarm(1, "Temperature Out below 0", true, -0.2), "Garden: Temperature Out below 0: -0.2", -1, 2},
  };
  std::vector<quint32> ids;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    notifier.alarmChanged(step.event);
    // The id of a notification is known only from the server's reply, so each step waits for it
    // before a later clear can name it.
    ASSERT_TRUE(answered(notifier));
    const std::vector<Notification> received = server_->received();
    ASSERT_EQ(received.size(), before + i + 1);
    const Notification& n = received.back();
    // If nothing had been received before, the four steps get 101 to 104, and the clear at step 2
    // must carry replaces 101.
    ids.push_back(static_cast<quint32>(100 + received.size()));
    EXPECT_EQ(n.app, u"Nephelon");
    EXPECT_EQ(n.summary, u"Nephelon Alarm");
    EXPECT_EQ(n.body, QString::fromUtf8(step.body));
    EXPECT_EQ(n.replaces, step.replacesStep < 0 ? 0u : ids[static_cast<std::size_t>(step.replacesStep)]);
    EXPECT_EQ(n.urgency, step.urgency);
  }
  EXPECT_TRUE(t.errors.reports.empty());

  // Refused twice: one report; once one gets through, a new refusal is told.
  server_->refuse = true;
  // Both calls go out before either answer is handled, and the two refusals must still yield a
  // single report.
  notifier.alarmChanged(steps[0].event);
  notifier.alarmChanged(steps[1].event);
  ASSERT_TRUE(answered(notifier));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].contains(QStringLiteral("Desktop Notification Error")))
      << t.errors.reports[0].toStdString();
  EXPECT_TRUE(t.errors.reports[0].contains(QStringLiteral("notifications are off")))
      << t.errors.reports[0].toStdString();
  server_->refuse = false;
  // This one is accepted, which ends the run of refusals; the refusal of the next step is
  // therefore reported anew and brings the total to two.
  notifier.alarmChanged(steps[2].event);
  ASSERT_TRUE(answered(notifier));
  server_->refuse = true;
  notifier.alarmChanged(steps[3].event);
  ASSERT_TRUE(answered(notifier));
  server_->refuse = false;
  EXPECT_EQ(t.errors.reports.size(), 2u);
}

// The preferences' test alarm: answered with whether the bus took it (the
// server's refusal named), and never reported.
TEST_F(DesktopAlarmNotifierTest, ATestAlarmIsAnsweredWithTheOutcomeAndNotReported) {
  testing::TestEnv t;
  SystemTray tray(false, nullptr);
  DesktopAlarmNotifier notifier(t.env, tray);
  // The refusal comes first, so that the last notification received after the loop is the accepted
  // one.
  for (const bool refuse : {true, false}) {
    SCOPED_TRACE(refuse);
    server_->refuse = refuse;
    const std::size_t before = server_->received().size();
    std::optional<Status> told;
    // The outcome arrives through the callback only once the bus has answered, so told is read
    // after answered() has run the events.
    notifier.test(alarm(0, "test alarm", true, std::nullopt), [&](const Status& s) { told = s; });
    ASSERT_TRUE(answered(notifier));
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->ok(), !refuse);
    if (refuse) {
      EXPECT_EQ(told->error(), QStringLiteral("notifications are off"));
    }
    // A refused alarm leaves the count as it was, an accepted one adds one.
    EXPECT_EQ(server_->received().size(), before + (refuse ? 0 : 1));
  }
  server_->refuse = false;
  EXPECT_EQ(server_->received().back().body, QStringLiteral("Garden: test alarm"));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(DesktopAlarmNotifierTest, WithATrayItIsTheTraysMessageAndNothingGoesOverTheBus) {
  testing::TestEnv t;
  SystemTray tray(true, nullptr);
  tray.install();
  DesktopAlarmNotifier notifier(t.env, tray);
  const std::size_t before = server_->received().size();
  notifier.alarmChanged(alarm(2, "Windspeed above 30", true, 34));
  // With no call pending this returns at once; had the notifier used the bus, it would wait for
  // the answer, so the count below could not be read too early.
  ASSERT_TRUE(answered(notifier));
  EXPECT_EQ(server_->received().size(), before);
  EXPECT_TRUE(t.errors.reports.empty());
}

}  // namespace
}  // namespace nephelon

#include "DesktopAlarmNotifierTest.moc"

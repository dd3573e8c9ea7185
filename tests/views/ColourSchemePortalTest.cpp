// The appearance portal's answer as the window run reads it, from a portal
// of the test's own on a private session bus: the value in one variant or
// two, a setting the portal does not have, and a portal that never answers.

#include "views/ColourSchemePortal.h"

#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

enum class Answer { Nested, Plain, NoSuchSetting, Silent };

// Serves Read on its own thread, so that the test's blocking call can wait
// for it.
class FakePortal final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  Answer answer = Answer::Nested;
  quint32 scheme = 1;

 public slots:
  QDBusVariant Read(const QString& nameSpace, const QString& key) {
    if (answer == Answer::Silent) {
      setDelayedReply(true);  // and never sends it
      return {};
    }
    if (answer == Answer::NoSuchSetting || nameSpace != QLatin1String("org.freedesktop.appearance") ||
        key != QLatin1String("color-scheme")) {
      sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
      return {};
    }
    if (answer == Answer::Plain) return QDBusVariant(scheme);
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
  }
};

class ColourSchemePortalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt's D-Bus wants an application; this one lives as long as the program.
    static int argc = 1;
    static char name[] = "colour-scheme-portal-test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    portal_ = new FakePortal;
    ASSERT_TRUE(bus_.serve(portal_, QStringLiteral("/org/freedesktop/portal/desktop"),
                           QStringLiteral("org.freedesktop.portal.Desktop")));
  }

  static void TearDownTestSuite() { bus_.stop(); }

  static inline testing::PrivateSessionBus bus_;
  static inline FakePortal* portal_ = nullptr;  // served by bus_
};

TEST_F(ColourSchemePortalTest, ReadsTheSchemeOrNothing) {
  struct Case {
    Answer answer;
    quint32 scheme;
    std::optional<quint32> read;
  };
  for (const Case& c : {Case{Answer::Nested, 1, 1u}, Case{Answer::Nested, 2, 2u}, Case{Answer::Plain, 0, 0u},
                        Case{Answer::Plain, 1, 1u}, Case{Answer::NoSuchSetting, 1, std::nullopt},
                        Case{Answer::Silent, 1, std::nullopt}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    portal_->answer = c.answer;
    portal_->scheme = c.scheme;
    EXPECT_EQ(askColourSchemePortal(std::chrono::milliseconds(300)), c.read);
  }
}

}  // namespace
}  // namespace nephelon

#include "ColourSchemePortalTest.moc"

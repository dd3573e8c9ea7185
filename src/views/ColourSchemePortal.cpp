/*
 * Makes one blocking call on the session bus and unwraps the answer to an unsigned number, giving
 * nothing as soon as a step does not yield what it needs.
 */
#include "views/ColourSchemePortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace nephelon {

std::optional<quint32> askColourSchemePortal(std::chrono::milliseconds timeout) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  // The calling thread waits here without running its event loop. An error or an expired timeout
  // comes back as a message that is not a ReplyMessage, which the next line turns into nothing.
  const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  // The value comes as a variant, which older portals wrap in one more.
  QVariant value = reply.arguments().constFirst();
  // A bare number skips the loop, and one or two wrappings are removed. A third would leave a
  // variant, which the type check below refuses.
  for (int depth = 0; depth < 2 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  if (value.metaType().id() != QMetaType::UInt) return std::nullopt;
  return value.toUInt();
}

}  // namespace nephelon

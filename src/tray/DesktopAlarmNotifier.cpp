/*
 * Turns alarm events into desktop messages, through the tray icon when one is installed and over
 * the session bus otherwise. alarmChanged and test share that path and differ in where the outcome
 * goes: test hands it to its callback, while a failure under alarmChanged goes to failed, which
 * reports through the Env. Bus calls are asynchronous. Their replies keep shown_, the ids by which
 * a later event replaces an earlier notification, and reported_, which holds repeated failures to
 * one report.
 */
#include "tray/DesktopAlarmNotifier.h"

#include "core/Numbers.h"
#include "tray/SystemTray.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace nephelon {

DesktopAlarmNotifier::DesktopAlarmNotifier(const Env& env, const SystemTray& tray, QObject* parent)
    : QObject(parent), env_(env), tray_(tray) {}

QString DesktopAlarmNotifier::text(const AlarmEvent& event) {
  QString text = event.source + QStringLiteral(": ") + event.text;
  if (event.value) text += QStringLiteral(": ") + generalNumber(*event.value);
  return event.on ? text : QStringLiteral("Alarm cleared: ") + text;
}

bool DesktopAlarmNotifier::showOnTray(const AlarmEvent& event) const {
  // available() alone is not enough: the tray has no icon before install() and after remove(), and
  // the event then goes over the bus.
  if (!tray_.available() || tray_.icon() == nullptr) return false;
  tray_.icon()->showMessage(title(), text(event), event.on ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                            kTrayMessageMs);
  return true;
}

void DesktopAlarmNotifier::alarmChanged(const AlarmEvent& event) {
  if (!showOnTray(event)) notifyOverBus(event);
}

void DesktopAlarmNotifier::test(const AlarmEvent& event, std::function<void(const Status&)> done) {
  if (showOnTray(event)) {
    done(success());
    return;
  }
  notifyOverBus(event, std::move(done));
}

void DesktopAlarmNotifier::notifyOverBus(const AlarmEvent& event, std::function<void(const Status&)> done) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    const QString why = QStringLiteral("there is no session bus (%1)").arg(bus.lastError().message());
    if (done) {
      done(Error(ErrorKind::NotFound, why));
    } else {
      failed(why);
    }
    return;
  }
  // The key leaves out the value and the on flag, so a raise at 31.2 and its clear at 29.5 find
  // the same entry as long as rule, source and text agree.
  const Key key{event.rule, event.source, event.text};
  const auto shown = shown_.find(key);
  // An id of 0 asks the notification server for a new notification; a stored id makes it replace
  // that one.
  const quint32 replaces = shown == shown_.end() ? 0 : shown->second;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // A raise is critical: the desktop keeps it until it is seen.
  const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(event.on ? 2 : 1)},
                          {QStringLiteral("desktop-entry"), QStringLiteral("nephelon")}};
  // Notify expects these arguments in this order and with these D-Bus types, hence the explicit
  // quint32 and qint32. The empty list offers no actions, and -1 leaves the display time to the
  // server.
  call << QStringLiteral("Nephelon") << replaces << QStringLiteral("nephelon") << title() << text(event)
       << QStringList() << hints << qint32(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kBusTimeoutMs), this);
  // Copied because event is a reference and may be gone when the reply arrives.
  const bool on = event.on;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, key, on, done = std::move(done)](QDBusPendingCallWatcher* finished) {
            // Deleted later, since the watcher is still emitting the signal this runs in.
            finished->deleteLater();
            const QDBusPendingReply<quint32> reply = *finished;
            // A test's notification is no alarm's: it neither clears the
            // report nor is replaced by a clear.
            if (done) {
              done(reply.isError() ? Status(Error(ErrorKind::Peer, reply.error().message())) : success());
              return;
            }
            if (reply.isError()) {
              failed(reply.error().message());
              return;
            }
            // A notification got through, so the next failure is reported again.
            reported_ = false;
            if (on) {
              shown_[key] = reply.value();
            } else {
              // The alarm is over: a later raise of it starts a new notification instead of
              // replacing this one.
              shown_.erase(key);
            }
          });
}

void DesktopAlarmNotifier::failed(const QString& why) {
  if (reported_) return;
  reported_ = true;
  env_.reportError(QStringLiteral("Desktop Notification Error: "),
                   QStringLiteral("An alarm could not be shown on the desktop: %1").arg(why));
}

}  // namespace nephelon

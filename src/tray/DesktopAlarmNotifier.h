#pragma once
// Tells each alarm raised or cleared on the desktop while the window runs:
// as the tray icon's message where the desktop has a notification area, else
// as a freedesktop notification (org.freedesktop.Notifications.Notify on the
// session bus), a clear replacing the notification of its raise. Titled
// "Nephelon Alarm"; the text "Garden: Temperature Out above 30: 31.2", or
// "Alarm cleared: Garden: ..." (no value for the silent station).
//
// Never waits for the bus: the call goes out asynchronously and its answer
// comes on this thread's event loop. A bus that is not there or refuses is
// reported once ("Desktop Notification Error: "), and again only after a
// notification has got through.
//
// Lives on the window's thread, the cycle's; the Env and the tray outlive it.

#include "alarm/AlarmEvent.h"
#include "core/Env.h"
#include "core/Result.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <tuple>

namespace nephelon {

class SystemTray;

class DesktopAlarmNotifier final : public QObject, public AlarmListener {
  Q_OBJECT

 public:
  static constexpr int kBusTimeoutMs = 5000;
  static constexpr int kTrayMessageMs = 15000;

  DesktopAlarmNotifier(const Env& env, const SystemTray& tray, QObject* parent = nullptr);

  void alarmChanged(const AlarmEvent& event) override;
  // Shows event as alarmChanged does and hands done whether it got there (at
  // once for the tray, when the bus answers for a notification), reporting
  // nothing: the preferences' test alarm says it itself.
  void test(const AlarmEvent& event, std::function<void(const Status&)> done);

  [[nodiscard]] static QString title() { return QStringLiteral("Nephelon Alarm"); }
  [[nodiscard]] static QString text(const AlarmEvent& event);

 private:
  using Key = std::tuple<int, QString, QString>;  // rule, source, text: one alarm
  // Shows event as the tray's message, where there is a tray.
  bool showOnTray(const AlarmEvent& event) const;
  // done, when given, takes the outcome in place of the report.
  void notifyOverBus(const AlarmEvent& event, std::function<void(const Status&)> done = {});
  void failed(const QString& why);

  const Env& env_;
  const SystemTray& tray_;
  std::map<Key, quint32> shown_;  // the bus's id of each raise shown
  bool reported_ = false;
};

}  // namespace nephelon

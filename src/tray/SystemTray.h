#pragma once
// The tray icon on QSystemTrayIcon: the TrayIcon port of the refresh cycle
// and the pop-up menu "Show Nephelon", "Pause", "About...", "Exit".
//
// The menu's items only emit signals; the window connects them: "Show
// Nephelon" shows it maximized, a double click on the icon (either button)
// shows it as it was, "Pause" stops the cycle's timer while checked and
// starts it again when unchecked, "About..." opens the about box, "Exit"
// closes the window. A left click does nothing; the right button opens the
// menu.
//
// The picture shows the cycle's state (0 idle, 1 reading the shown source,
// 2 logging or drawing) and is handed to the system tray only when the state
// changes. Where the desktop has no system tray, nothing is installed and
// available() says so; the window works the same without it.

#include "app/MainExtensions.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

class QAction;
class QMenu;

namespace nephelon {

class SystemTray final : public QObject, public TrayIcon {
  Q_OBJECT

 public:
  explicit SystemTray(QObject* parent = nullptr);
  // trayAvailable false: a tray that installs nothing; true: installs the
  // icon whatever the desktop offers (where there is no tray, Qt keeps it
  // hidden).
  SystemTray(bool trayAvailable, QObject* parent);
  ~SystemTray() override;

  // The TrayIcon port: install() adds the icon with its menu, the tip
  // "Nephelon!" and the idle picture; remove() takes it away.
  void install() override;
  void setTrayState(int state) override;
  void setTip(const QString& tip) override;
  void remove() override;

  [[nodiscard]] bool available() const { return available_; }
  [[nodiscard]] bool installed() const { return icon_ != nullptr; }
  // The state shown, -1 before install().
  [[nodiscard]] int trayState() const { return state_; }
  // How many times a picture was handed to the system tray.
  [[nodiscard]] int pictureChanges() const { return pictureChanges_; }
  [[nodiscard]] bool paused() const;
  [[nodiscard]] QMenu* menu() const { return menu_.get(); }
  // The installed icon, nullptr when none.
  [[nodiscard]] QSystemTrayIcon* icon() const { return icon_.get(); }

  // The picture of a state, 0..2; the null icon for any other.
  [[nodiscard]] static QIcon statePicture(int state);

 signals:
  void showRequested(bool maximized);
  void pauseToggled(bool paused);
  void aboutRequested();
  void exitRequested();

 private:
  void activated(QSystemTrayIcon::ActivationReason reason);

  bool available_;
  std::unique_ptr<QMenu> menu_;
  QAction* pause_ = nullptr;
  std::unique_ptr<QSystemTrayIcon> icon_;
  QString tip_ = QStringLiteral("Nephelon!");  // until the cycle has something to say
  int state_ = -1;
  int pictureChanges_ = 0;
};

}  // namespace nephelon

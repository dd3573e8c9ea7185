/*
 * Keeps a tray icon with its pop-up menu and passes the user's choices on as signals. The menu is
 * built in the constructor and lasts as long as the object, while the icon exists only between
 * install() and remove(). A tip set without an icon is remembered and used at the next install(),
 * whereas a state set without one is dropped.
 */
#include "tray/SystemTray.h"

#include <QAction>
#include <QFont>
#include <QMenu>

namespace nephelon {

SystemTray::SystemTray(QObject* parent) : SystemTray(QSystemTrayIcon::isSystemTrayAvailable(), parent) {}

SystemTray::SystemTray(bool trayAvailable, QObject* parent)
    : QObject(parent), available_(trayAvailable), menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName(QStringLiteral("mnuPopup"));
  QAction* show = menu_->addAction(QStringLiteral("Show Nephelon"));
  show->setObjectName(QStringLiteral("mnuSysTray_0"));
  menu_->setDefaultAction(show);
  pause_ = menu_->addAction(QStringLiteral("Pause"));
  pause_->setObjectName(QStringLiteral("mnuSysTray_1"));
  pause_->setCheckable(true);
  menu_->addSeparator()->setObjectName(QStringLiteral("mnuSysTray_2"));
  QAction* about = menu_->addAction(QStringLiteral("About..."));
  about->setObjectName(QStringLiteral("mnuSysTray_3"));
  menu_->addSeparator()->setObjectName(QStringLiteral("mnuSysTray_4"));
  QAction* exit = menu_->addAction(QStringLiteral("Exit"));
  exit->setObjectName(QStringLiteral("mnuSysTray_5"));

  connect(show, &QAction::triggered, this, [this] { emit showRequested(true); });
  // toggled, unlike triggered, also fires when the check mark is changed from code, so listeners
  // hear of that too.
  connect(pause_, &QAction::toggled, this, &SystemTray::pauseToggled);
  connect(about, &QAction::triggered, this, &SystemTray::aboutRequested);
  connect(exit, &QAction::triggered, this, &SystemTray::exitRequested);
}

SystemTray::~SystemTray() = default;

bool SystemTray::paused() const { return pause_->isChecked(); }

QIcon SystemTray::statePicture(int state) {
  switch (state) {
    case 0:
      return QIcon(QStringLiteral(":/tray/idle.svg"));
    case 1:
      return QIcon(QStringLiteral(":/tray/reading.svg"));
    case 2:
      return QIcon(QStringLiteral(":/tray/logging.svg"));
    default:
      return QIcon();
  }
}

void SystemTray::install() {
  if (!available_ || icon_) return;
  icon_ = std::make_unique<QSystemTrayIcon>();
  // The icon does not own the menu. menu_ is declared before icon_, so the icon is destroyed first
  // and does not outlive its menu.
  icon_->setContextMenu(menu_.get());
  icon_->setToolTip(tip_);
  connect(icon_.get(), &QSystemTrayIcon::activated, this, &SystemTray::activated);
  // state_ is still -1 here, so 0 counts as a change and the icon has its picture before it is
  // shown.
  setTrayState(0);
  icon_->show();
}

void SystemTray::setTrayState(int state) {
  if (!icon_ || state == state_) return;
  const QIcon picture = statePicture(state);
  // A state without a picture, such as 3, leaves the icon, state_ and the count as they were.
  if (picture.isNull()) return;
  state_ = state;
  icon_->setIcon(picture);
  ++pictureChanges_;
}

void SystemTray::setTip(const QString& tip) {
  tip_ = tip;
  if (icon_) icon_->setToolTip(tip_);
}

void SystemTray::remove() {
  if (!icon_) return;
  icon_->hide();
  icon_.reset();
  // Forgetting the state lets the next install() set the idle picture on its new icon. Were 0 left
  // here, setTrayState(0) would return early as unchanged.
  state_ = -1;
}

void SystemTray::activated(QSystemTrayIcon::ActivationReason reason) {
  // The context menu opens by itself on the right button; a single left
  // click does nothing.
  if (reason == QSystemTrayIcon::DoubleClick) emit showRequested(false);
}

}  // namespace nephelon

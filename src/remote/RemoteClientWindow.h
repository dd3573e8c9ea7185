#pragma once
// The remote data client's window: shows the state of a
// RemoteClient and forwards the buttons, the fields, the ticks and the close
// request to it. Nothing here waits for the server: the socket's events come
// through the event loop, so a server that never answers leaves the window
// responsive, and closing it while connecting ends the session at once.
// Closing while connected sends "QT" and waits for the server to close,
// kQuitWaitMilliseconds at most after the last thing it sent. After a
// failed attempt the connection fields are enabled again for another, and
// below the frames each source of the last download says how many of its
// readings were stored.
//
// Each opening is a session of its own: exec() starts again from the saved
// address with an empty list once the last session is over. The primary
// database is asked for when a session starts.
//
//   RemoteClientWindow window(env, store, [&] { return settings.data().database; }, mainWindow);
//   window.exec();  // the cycle timer stopped meanwhile

#include "core/Env.h"
#include "remote/RemoteClient.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class RemoteClientWindow;
}

namespace nephelon {

class SettingsStore;

class RemoteClientWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kQuitWaitMilliseconds = 5000;

  RemoteClientWindow(const Env& env, SettingsStore& store, std::function<QString()> primaryDb,
                     QWidget* parent = nullptr);
  ~RemoteClientWindow() override;

  int exec() override;

  // The session shown now (tests, and how long to wait after "QT").
  [[nodiscard]] RemoteClient& client() { return *client_; }

 protected:
  // The window's close request (title bar, Esc): the client decides.
  void reject() override;

 private:
  void startSession();
  void showState();
  void showEntries();
  void onItemChanged();

  const Env& env_;
  SettingsStore& store_;
  std::function<QString()> primaryDb_;
  std::unique_ptr<Ui::RemoteClientWindow> ui_;
  std::unique_ptr<RemoteClient> client_;
};

}  // namespace nephelon

#pragma once
// One running Nephelon per settings file. A window run or a headless run
// claims the settings file for as long as the guard lives; another run with
// the same file finds it taken:
//
// - a second window run asks the window that holds it to come to the front
//   (the holder's guard emits raiseRequested) and hears back that it did;
// - a headless run, or a window run while a headless run holds the file,
//   is refused.
//
// The claim is two flocks, so the kernel drops it when its process ends
// however it ends: a run that was killed never blocks the next one.
//
// - One on a lock file beside the settings file (its canonical path +
//   ".lock"), which also says who holds it. It does not depend on the
//   environment, so cron beside a service with another XDG_RUNTIME_DIR is
//   one claim, and two spellings of one path are one claim.
// - One on the settings file itself, so another name of the same file (a
//   hard link) is the same claim. Saving the settings replaces the file,
//   which then is no longer the linked one; the lock beside it still holds.
//
// Where no lock file can be made beside the settings file (a folder the
// user cannot write, where the settings cannot be saved either), the lock
// on the settings file alone holds the claim.
//
// A window holder also listens on a local socket in the user's runtime
// folder for the raise request; the socket file a killed run left behind is
// removed by the next holder. The runtime folder is $XDG_RUNTIME_DIR, else
// /run/user/UID, else a folder of our own in the temporary folder; one that
// others can enter is not used (mode 0700, ours, checked), and a window
// then claims its file without listening.

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace nephelon {

class InstanceGuard final : public QObject {
  Q_OBJECT

 public:
  enum class Outcome {
    Claimed,        // this run holds the settings file now
    RaisedOther,    // a window holds it and was brought to the front
    HeldElsewhere,  // another run holds it; message says which
    Unavailable,    // neither lock can be taken (no lock file, no settings file); message says why
  };
  struct Claim {
    Outcome outcome = Outcome::Unavailable;
    QString message;  // empty when Claimed
  };

  // runtimeFolder empty: the user's runtime folder.
  explicit InstanceGuard(QString runtimeFolder = QString(), QObject* parent = nullptr);
  ~InstanceGuard() override;

  [[nodiscard]] Claim claimForWindow(const QString& settingsPath);
  [[nodiscard]] Claim claimForHeadless(const QString& settingsPath);
  [[nodiscard]] bool holds() const { return lockFd_ >= 0 || settingsFd_ >= 0; }
  // Gives the claim up (also done by the destructor).
  void release();

  // "nephelon-" and 16 hex digits of the canonical path's SHA-256: the
  // socket's name.
  [[nodiscard]] static QString claimName(const QString& settingsPath);
  [[nodiscard]] static QString defaultRuntimeFolder();

  // The canonical settings path + ".lock".
  [[nodiscard]] static QString lockPath(const QString& settingsPath);
  [[nodiscard]] QString socketPath(const QString& settingsPath) const;

 signals:
  // A second window run asked this one's window to come to the front.
  void raiseRequested();

 private:
  enum class Role { Window, Headless };
  [[nodiscard]] Claim claim(Role role, const QString& settingsPath);
  enum class Lock { Taken, Held, Unusable };
  // Opens path with flags and takes its flock into fd.
  [[nodiscard]] static Lock tryLock(const QString& path, int flags, int& fd, QString& problem);
  void listen(const QString& path);
  void answer();

  QString runtimeFolder_;
  int lockFd_ = -1;      // the lock file beside the settings file
  int settingsFd_ = -1;  // the settings file itself
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace nephelon

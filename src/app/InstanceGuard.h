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
// The claim is an flock on a lock file in the user's runtime folder, so the
// kernel drops it when its process ends however it ends: a run that was
// killed never blocks the next one. A window holder also listens on a local
// socket beside it for the raise request; the socket file a killed run left
// behind is removed by the next holder. Both names come from the canonical
// path of the settings file, so two spellings of one file are one claim.
//
// The runtime folder is $XDG_RUNTIME_DIR, else /run/user/UID, else a folder
// of our own in the temporary folder (mode 0700, ours, checked).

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
    Unavailable,    // the runtime folder or lock file cannot be used; message says why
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
  [[nodiscard]] bool holds() const { return lockFd_ >= 0; }
  // Gives the claim up (also done by the destructor).
  void release();

  // The file's path with links resolved, also for a file that does not
  // exist yet (its nearest existing folder is resolved).
  [[nodiscard]] static QString canonicalSettingsPath(const QString& path);
  // "nephelon-" and 16 hex digits of the canonical path's SHA-256.
  [[nodiscard]] static QString claimName(const QString& settingsPath);
  [[nodiscard]] static QString defaultRuntimeFolder();

  [[nodiscard]] QString lockPath(const QString& settingsPath) const;
  [[nodiscard]] QString socketPath(const QString& settingsPath) const;

 signals:
  // A second window run asked this one's window to come to the front.
  void raiseRequested();

 private:
  enum class Role { Window, Headless };
  [[nodiscard]] Claim claim(Role role, const QString& settingsPath);
  [[nodiscard]] bool tryLock(const QString& path, QString& problem);
  void listen(const QString& path);
  void answer();

  QString runtimeFolder_;
  int lockFd_ = -1;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace nephelon

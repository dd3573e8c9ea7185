#include "app/InstanceGuard.h"

#include "core/StateFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nephelon {

namespace {

// How long a second run waits for the holder's answer, and for a holder that
// has just taken the lock to say what it is and start listening.
constexpr int kAnswerMs = 5000;
constexpr int kStartingMs = 2000;
// A request is one short line; anything longer is not ours.
constexpr qsizetype kMaxRequest = 64;

const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("raised\n");

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A folder only this user can enter, so nobody else can put a socket or a
// lock file where we look for ours.
bool privateFolder(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

struct Holder {
  QByteArray role;  // "window" or "headless"; empty while the holder is still starting
  qint64 pid = 0;
};

Holder readHolder(const QString& lockPath) {
  QFile f(lockPath);
  Holder h;
  if (!f.open(QIODevice::ReadOnly)) return h;
  const QList<QByteArray> words = f.read(kMaxRequest).trimmed().split(' ');
  if (words.size() == 2 && (words[0] == "window" || words[0] == "headless")) {
    h.role = words[0];
    h.pid = words[1].toLongLong();
  }
  return h;
}

Holder waitForHolder(const QString& lockPath) {
  QDeadlineTimer deadline(kStartingMs);
  Holder h = readHolder(lockPath);
  while (h.role.isEmpty() && !deadline.hasExpired()) {
    QThread::msleep(20);
    h = readHolder(lockPath);
  }
  return h;
}

enum class RaiseAnswer { Raised, NoServer, NoAnswer };

// Asks the window holding the socket to come to the front. Runs a local
// event loop rather than blocking, so a holder in this same process (or any
// other object of this thread) keeps working meanwhile.
RaiseAnswer askToRaise(const QString& socketPath) {
  QElapsedTimer since;
  since.start();
  for (;;) {
    QLocalSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QByteArray reply;
    bool done = false;
    bool failed = false;
    QLocalSocket::LocalSocketError error = QLocalSocket::UnknownSocketError;
    const auto finish = [&] {
      done = true;
      loop.quit();
    };
    QObject::connect(&socket, &QLocalSocket::connected, &loop, [&] { socket.write(kRaise); });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
      reply += socket.readAll();
      if (reply.contains('\n') || reply.size() > kMaxRequest) finish();
    });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, [&](QLocalSocket::LocalSocketError e) {
      error = e;
      failed = true;
      finish();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, finish);
    timer.start(kAnswerMs);
    socket.connectToServer(socketPath);
    if (!done) loop.exec();
    if (reply.startsWith(kRaised)) return RaiseAnswer::Raised;
    const bool nobodyListens =
        failed && (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError);
    if (!nobodyListens) return RaiseAnswer::NoAnswer;
    if (since.elapsed() >= kStartingMs) return RaiseAnswer::NoServer;
    QThread::msleep(50);
  }
}

}  // namespace

InstanceGuard::InstanceGuard(QString runtimeFolder, QObject* parent)
    : QObject(parent), runtimeFolder_(runtimeFolder.isEmpty() ? defaultRuntimeFolder() : std::move(runtimeFolder)) {}

InstanceGuard::~InstanceGuard() { release(); }

QString InstanceGuard::defaultRuntimeFolder() {
  const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QFileInfo(xdg).isDir()) return xdg;
  // A run from cron or a bare shell has no XDG_RUNTIME_DIR; the folder the
  // session would have named is still there while the user is logged in.
  const QString session = QStringLiteral("/run/user/%1").arg(::getuid());
  if (privateFolder(session)) return session;
  const QString own = QDir::tempPath() + QStringLiteral("/nephelon-runtime-%1").arg(::getuid());
  (void)::mkdir(QFile::encodeName(own).constData(), 0700);  // checked when claiming
  return own;
}

QString InstanceGuard::claimName(const QString& settingsPath) {
  const QByteArray digest =
      QCryptographicHash::hash(canonicalSettingsPath(settingsPath).toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("nephelon-") + QString::fromLatin1(digest.toHex().left(16));
}

QString InstanceGuard::lockPath(const QString& settingsPath) {
  return canonicalSettingsPath(settingsPath) + QStringLiteral(".lock");
}

QString InstanceGuard::socketPath(const QString& settingsPath) const {
  return runtimeFolder_ + QLatin1Char('/') + claimName(settingsPath) + QStringLiteral(".socket");
}

InstanceGuard::Claim InstanceGuard::claimForWindow(const QString& settingsPath) {
  return claim(Role::Window, settingsPath);
}

InstanceGuard::Claim InstanceGuard::claimForHeadless(const QString& settingsPath) {
  return claim(Role::Headless, settingsPath);
}

InstanceGuard::Lock InstanceGuard::tryLock(const QString& path, int flags, int& fd, QString& problem) {
  const int opened = ::open(QFile::encodeName(path).constData(), flags, 0600);
  if (opened < 0) {
    problem = QStringLiteral("%1: %2").arg(path, systemError());
    return Lock::Unusable;
  }
  if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    if (!held) problem = QStringLiteral("%1: %2").arg(path, systemError());
    ::close(opened);
    return held ? Lock::Held : Lock::Unusable;
  }
  fd = opened;
  return Lock::Taken;
}

InstanceGuard::Claim InstanceGuard::claim(Role role, const QString& settingsPath) {
  if (holds()) return {Outcome::Claimed, {}};
  const QString file = canonicalSettingsPath(settingsPath);
  const QString lock = lockPath(settingsPath);
  const QString running = QStringLiteral("Nephelon is already running with the settings file %1").arg(file);
  const bool socketUsable = privateFolder(runtimeFolder_);
  // Twice: a holder that ends while we ask it leaves the lock free.
  for (int attempt = 0; attempt < 2; ++attempt) {
    QString problem;
    const Lock beside = tryLock(lock, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, lockFd_, problem);
    if (beside == Lock::Held) {
      const Holder holder = waitForHolder(lock);
      if (holder.role == "headless") {
        return {Outcome::HeldElsewhere, running + QStringLiteral(" (without a window, process %1)").arg(holder.pid)};
      }
      if (holder.role.isEmpty()) return {Outcome::HeldElsewhere, running};
      if (role == Role::Headless) {
        return {Outcome::HeldElsewhere, running + QStringLiteral(" (a window, process %1)").arg(holder.pid)};
      }
      const QString silent =
          running + QStringLiteral(" (a window, process %1), but its window did not answer").arg(holder.pid);
      if (!socketUsable) return {Outcome::HeldElsewhere, silent};
      switch (askToRaise(socketPath(settingsPath))) {
        case RaiseAnswer::Raised:
          return {Outcome::RaisedOther, running + QStringLiteral(": its window was brought to the front")};
        case RaiseAnswer::NoAnswer:
          return {Outcome::HeldElsewhere, silent};
        case RaiseAnswer::NoServer:
          if (attempt == 0) continue;
          return {Outcome::HeldElsewhere, silent};
      }
    }
    // The same file by another name (a hard link) has no lock file beside
    // this name, but it is the same file.
    QString fileProblem;
    const Lock itself =
        QFileInfo::exists(file) ? tryLock(file, O_RDONLY | O_CLOEXEC, settingsFd_, fileProblem) : Lock::Unusable;
    if (itself == Lock::Held) {
      release();
      return {Outcome::HeldElsewhere, running};
    }
    if (beside == Lock::Unusable && itself == Lock::Unusable) {
      return {Outcome::Unavailable, QStringLiteral("cannot claim the settings file %1: %2").arg(file, problem)};
    }
    if (beside == Lock::Taken) {
      const QByteArray who = (role == Role::Window ? QByteArrayLiteral("window ") : QByteArrayLiteral("headless ")) +
                             QByteArray::number(QCoreApplication::applicationPid()) + '\n';
      const bool written = ::ftruncate(lockFd_, 0) == 0 &&
                           ::pwrite(lockFd_, who.constData(), static_cast<size_t>(who.size()), 0) == who.size();
      (void)written;  // the claim holds without it; another run's message is only vaguer
    }
    // Where others could put a socket of their own, nobody is listened to.
    if (role == Role::Window && socketUsable) listen(socketPath(settingsPath));
    return {Outcome::Claimed, {}};
  }
  return {Outcome::HeldElsewhere, running};
}

void InstanceGuard::listen(const QString& path) {
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Holding the lock, any socket file there is one a killed run left.
  QLocalServer::removeServer(path);
  if (!server_->listen(path)) {
    // Still the only run; a second window run is then told there was no answer.
    server_.reset();
    return;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &InstanceGuard::answer);
}

void InstanceGuard::answer() {
  while (QLocalSocket* peer = server_->nextPendingConnection()) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::errorOccurred, peer, &QObject::deleteLater);
    // A peer that says nothing is dropped, so it cannot hold a socket open.
    QTimer::singleShot(kAnswerMs, peer, [peer] { peer->abort(); });
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
      if (peer->bytesAvailable() > kMaxRequest) {
        peer->abort();
        return;
      }
      if (!peer->canReadLine()) return;
      const QByteArray line = peer->readLine(kMaxRequest + 1);
      if (line == kRaise) {
        peer->write(kRaised);
        peer->flush();
        peer->disconnectFromServer();
        emit raiseRequested();
      } else {
        peer->abort();
      }
    });
  }
}

void InstanceGuard::release() {
  server_.reset();  // closing it removes its socket file
  // The lock file stays: removing it could let two runs lock two files.
  for (int* fd : {&lockFd_, &settingsFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

}  // namespace nephelon

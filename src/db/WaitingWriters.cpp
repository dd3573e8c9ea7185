#include "db/WaitingWriters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nephelon {

namespace {

int openSideFile(const QString& path, int flags) {
  const QByteArray name = QFile::encodeName(path);
  int fd;
  do {
    fd = ::open(name.constData(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int lockFile(int fd, int operation) {
  int r;
  do {
    r = ::flock(fd, operation);
  } while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

QString WaitingWriters::sideFileOf(const QString& databasePath) {
  return QFileInfo(databasePath).absoluteFilePath() + QStringLiteral("-writers");
}

WaitingWriters::WaitingWriters(QString databasePath)
    : sideFile_(databasePath.isEmpty() ? QString() : sideFileOf(databasePath)) {}

WaitingWriters::~WaitingWriters() {
  if (probe_ >= 0) ::close(probe_);
}

WaitingWriters::Announcement::~Announcement() {
  if (fd_ >= 0) ::close(fd_);  // closing the file drops its lock
}

WaitingWriters::Announcement WaitingWriters::announce() const {
  const int fd = openSideFile(sideFile_, O_RDWR | O_CREAT);
  if (fd < 0) return Announcement(-1);
  // Blocks only for the instant a batch writer holds its exclusive test.
  if (lockFile(fd, LOCK_SH) != 0) {
    ::close(fd);
    return Announcement(-1);
  }
  return Announcement(fd);
}

bool WaitingWriters::anyWaiting() {
  if (probe_ < 0) {
    // No side file: nobody has ever had to wait.
    probe_ = openSideFile(sideFile_, O_RDONLY);
    if (probe_ < 0) return false;
  }
  if (lockFile(probe_, LOCK_EX | LOCK_NB) == 0) {
    (void)lockFile(probe_, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

void WaitingWriters::letWaitingWritersIn() {
  if (!anyWaiting()) return;
  QElapsedTimer waited;
  waited.start();
  // A waiter retries after at most SQLite's longest busy sleep (100 ms), and
  // stops announcing as soon as its BEGIN has returned.
  while (anyWaiting() && waited.elapsed() < kMaxYieldMillis) QThread::msleep(1);
}

}  // namespace nephelon

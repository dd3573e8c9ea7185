#include "core/PublishedFile.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace nephelon {

namespace {

Error failed(ErrorKind kind, const QString& reason, const QString& path) {
  return {kind, reason + QStringLiteral(": ") + path};
}

QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Owns a descriptor; closes it at the end unless closed (and checked) before.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  // 0, or the errno of a failed close.
  [[nodiscard]] int close() { return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno; }

 private:
  int fd_;
};

// 0, or the errno of the first failure.
int readAll(int fd, QByteArray& bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done), done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;  // shorter than it was a moment ago
    done += n;
  }
  bytes.truncate(done);
  return 0;
}

int writeAll(int fd, const QByteArray& bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += n;
  }
  return 0;
}

// The file holds exactly these bytes, on disk: 0, or the errno of the
// first step that failed.
int overwrite(int fd, const QByteArray& bytes) {
  if (const int e = writeAll(fd, bytes); e != 0) return e;
  if (::ftruncate(fd, bytes.size()) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// refusal: why the new file could not be made beside it, reported when
// there is no file to rewrite either.
Status rewriteInPlace(const QString& path, const QByteArray& bytes, const QString& refusal) {
  Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int e = errno;
    return failed(ErrorKind::NotFound, e == ENOENT ? refusal : reasonOf(e), path);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failed(ErrorKind::Io, reasonOf(errno), path);
  if (!S_ISREG(info.st_mode)) return failed(ErrorKind::NotFound, QStringLiteral("Not a regular file"), path);
  QByteArray old(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
  if (const int e = readAll(fd.get(), old); e != 0) return failed(ErrorKind::Io, reasonOf(e), path);

  // Room for the growth first: a full disk refuses here, before a byte of
  // the old file has changed.
  if (bytes.size() > old.size()) {
    const int e = ::posix_fallocate(fd.get(), 0, bytes.size());
    if (e != 0 && e != EOPNOTSUPP) {
      (void)::ftruncate(fd.get(), old.size());  // best effort: a failed reservation may have lengthened it
      return failed(ErrorKind::Io, reasonOf(e), path);
    }
  }
  if (const int e = overwrite(fd.get(), bytes); e != 0) {
    // The old bytes fit where they were. Nothing better is left to try if
    // even they fail, and the first failure is what the user must hear.
    (void)overwrite(fd.get(), old);
    return failed(ErrorKind::Io, reasonOf(e), path);
  }
  if (const int e = fd.close(); e != 0) return failed(ErrorKind::Io, reasonOf(e), path);
  return success();
}

}  // namespace

Status replacePublishedFile(const QString& path, const QByteArray& bytes) {
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return rewriteInPlace(path, bytes, out.errorString());
  // Each step is checked on its own: commit() syncs without looking at the
  // result, and a buffered write says nothing of a disk that is full.
  if (out.write(bytes) != bytes.size() || !out.flush()) {
    const QString reason = out.errorString();
    out.cancelWriting();  // the new file is removed, the old one left alone
    return failed(ErrorKind::Io, reason, path);
  }
  if (::fsync(out.handle()) != 0) {
    const int e = errno;
    out.cancelWriting();
    return failed(ErrorKind::Io, reasonOf(e), path);
  }
  if (!out.commit()) return failed(ErrorKind::Io, out.errorString(), path);
  return success();
}

}  // namespace nephelon

/*
 * Opening leaves its outcome in the object, as a descriptor, an errno or the not-regular mark, and
 * the queries read it from there. Ownership rests on fd_ alone: a move, close() and a successful
 * hand-over each set it to -1, so the destructor then finds nothing to close.
 */
#include "core/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace nephelon {

RegularFile RegularFile::openForReading(const QString& path) {
  RegularFile file(path);
  const QByteArray name = QFile::encodeName(path);
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    file.error_ = errno;
    return file;
  }
  file.fd_ = fd;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved before close(), which may change errno.
    file.error_ = errno;
    file.close();
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    file.notRegular_ = true;
    file.close();
    return file;
  }
  // Reads of a regular file never wait anyway; clear the flag so the
  // descriptor behaves as an ordinary one wherever it goes.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // The size at the time of opening; it does not follow a file that grows later.
  file.size_ = static_cast<qint64>(info.st_size);
  return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      notRegular_(other.notRegular_),
      size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    // Releases the descriptor held so far; without the self-check above, assigning an object to
    // itself would close its own file.
    close();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    notRegular_ = other.notRegular_;
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() { close(); }

void RegularFile::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

// ENOENT also comes from a missing folder on the way or a link whose target is gone.
bool RegularFile::missing() const { return !isOpen() && error_ == ENOENT; }

QString RegularFile::reason() const {
  // Asked first, since error_ is still 0 in this case and strerror would describe a success.
  if (notRegular_) return QStringLiteral("Not a regular file");
  return QString::fromLocal8Bit(std::strerror(error_));
}

QString RegularFile::errorString() const { return reason() + QStringLiteral(": ") + path_; }

std::unique_ptr<QFile> RegularFile::intoQFile() {
  if (!isOpen()) return nullptr;
  auto file = std::make_unique<QFile>();
  // On refusal fd_ is kept, so this object still closes it.
  if (!file->open(fd_, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return nullptr;
  fd_ = -1;  // the QFile closes it now
  return file;
}

}  // namespace nephelon

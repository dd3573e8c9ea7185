/*
 * Seals a password with a secret key kept in a file, and opens the sealed form again. protect()
 * goes through readOrCreateKey(), which makes a key file when there is none, then seals under a
 * fresh nonce; unprotect() decodes the stored text, takes the key from readKey() and opens it.
 * Both start libsodium before they touch a key. Nothing is cached: the object holds just the path,
 * so the key is read from disk on each call that needs it. The small guard types above the
 * functions close descriptors and wipe keys and UTF-8 password buffers on early returns too.
 */
#include "prefs/PasswordProtector.h"

#include "core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace nephelon {

namespace {

// A file descriptor closed on every path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  // Closes now, reporting whether the close (the last chance for a write
  // error to show) succeeded.
  [[nodiscard]] bool close() {
    // The descriptor is given up before it is closed, so the destructor finds -1 and does not
    // close the same number again, which might by then belong to another file.
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The secret key; wiped when it goes out of scope.
struct Key {
  std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes{};
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Moving an array copies its bytes, so the source would keep the key; it is wiped here.
  Key(Key&& other) noexcept : bytes(other.bytes) { sodium_memzero(other.bytes.data(), other.bytes.size()); }
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Wipes a buffer that held a password when it goes out of scope.
class WipeOnExit {
 public:
  // Keeps a reference, so the buffer must be declared before its guard: locals go in reverse
  // order, and the wipe has to run while the buffer still exists.
  explicit WipeOnExit(QByteArray& bytes) : bytes_(bytes) {}
  ~WipeOnExit() {
    if (!bytes_.isEmpty()) sodium_memzero(bytes_.data(), static_cast<size_t>(bytes_.size()));
  }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  QByteArray& bytes_;
};

// Takes the error number instead of reading errno, so a caller can save it before cleanup calls
// overwrite it.
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

Result<bool> startLibrary() {
  // Safe to call again and again; only the first call does the work.
  if (sodium_init() < 0) return Error(ErrorKind::Other, QStringLiteral("The password protection could not be started"));
  return true;
}

// write() may take fewer bytes than asked: if 20 of 32 go out, the next round starts at byte 20
// with 12 left. On false, errno tells why.
bool writeAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      // A signal came before any byte was written, so the same piece is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The path as one word of a shell command line.
QString shellWord(const QString& path) {
  static const QString plain =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+-,:@%");
  // An empty path is quoted too; left bare it would vanish from the command line.
  if (!path.isEmpty() && std::all_of(path.cbegin(), path.cend(), [](QChar c) { return plain.contains(c); })) {
    return path;
  }
  QString quoted = path;
  // Inside single quotes a quote cannot be escaped, so each one ends the quoting, adds an escaped
  // quote and starts again: it's becomes 'it'\''s'.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Reads the key file. missing is set when there is no key file at all.
Result<Key> readKey(const QString& path, bool* missing) {
  *missing = false;
  // Never waits on a FIFO put in the key file's place.
  const RegularFile file = RegularFile::openForReading(path);
  if (file.notRegular()) {
    return Error(ErrorKind::InvalidInput, QStringLiteral("The password key file %1 is not a regular file").arg(path));
  }
  // missing is what lets readOrCreateKey() make a key. A file that is there but cannot be opened
  // leaves it false, so no attempt is made to put a new key in its place.
  if (!file.isOpen()) {
    *missing = file.missing();
    return Error(ErrorKind::Io,
                 QStringLiteral("The password key file %1 cannot be opened: %2").arg(path, file.reason()));
  }
  if (file.size() != static_cast<qint64>(crypto_secretbox_KEYBYTES)) {
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("The password key file %1 has the wrong size; it was left as it is").arg(path));
  }
  // A key others may read guards nothing: refused, the way a private key
  // is, with the command that makes it private again.
  struct stat info {};
  // Asks about the open descriptor, not the path, so the mode checked belongs to the very file
  // that is read below.
  if (::fstat(file.descriptor(), &info) != 0) {
    return Error(ErrorKind::Io,
                 QStringLiteral("The password key file %1 cannot be read: %2").arg(path, systemError(errno)));
  }
  // Any bit for group or others is enough to refuse: 0640 leaves 0040 here, while 0600 leaves 0.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return Error(
        ErrorKind::Io,
        QStringLiteral("The password key file %1 is open to other users (mode %2) and was not used; "
                       "make it private with: chmod 600 %3")
            .arg(path, QString::number(info.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')), shellWord(path)));
  }
  Key key;
  size_t done = 0;
  while (done < key.bytes.size()) {
    const ssize_t got = ::read(file.descriptor(), key.bytes.data() + done, key.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended early, having shrunk since its size was checked. errno says
    // nothing in that case, so the message gives no system reason.
    if (got <= 0) {
      return Error(ErrorKind::Io, QStringLiteral("The password key file %1 cannot be read").arg(path));
    }
    done += static_cast<size_t>(got);
  }
  // Key cannot be copied; it is moved into the result, which wipes this local.
  return key;
}

// Makes a new key file. The key is written to a private temporary file that
// only this user can ever read, then linked under its name: link() never
// replaces a file, so a key made meanwhile by another run wins and no reader
// ever sees a half-written key.
Result<bool> createKeyFile(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    return Error(ErrorKind::Io, QStringLiteral("The folder %1 for the password key cannot be made").arg(folder));
  }
  std::array<unsigned char, 8> tag{};
  randombytes_buf(tag.data(), tag.size());
  // The eight random bytes become 16 hex digits, so runs at the same moment get different names.
  // The temporary file lies in the key's own folder because link() cannot cross file systems.
  const QString temporary =
      path + QStringLiteral(".new-") +
      QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(tag.data()), tag.size()).toHex());
  const QByteArray temporaryName = QFile::encodeName(temporary);
  // O_EXCL refuses a name that exists, even as a symbolic link. The umask can take bits away from
  // 0600 but not add any.
  FileDescriptor fd(::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    return Error(ErrorKind::Io,
                 QStringLiteral("The password key file %1 cannot be made: %2").arg(path, systemError(errno)));
  }
  Key key;
  randombytes_buf(key.bytes.data(), key.bytes.size());
  // The bytes are synced before the file gets its final name, so a crash cannot leave that name on
  // an empty or partial key.
  const bool written = writeAll(fd.get(), key.bytes.data(), key.bytes.size()) && ::fsync(fd.get()) == 0;
  // Saved at once, since close() and unlink() may change errno.
  const int writeError = errno;
  const bool closed = fd.close();
  if (!written || !closed) {
    ::unlink(temporaryName.constData());
    return Error(ErrorKind::Io, QStringLiteral("The password key file %1 cannot be written: %2")
                                    .arg(path, systemError(written ? EIO : writeError)));
  }
  const QByteArray finalName = QFile::encodeName(path);
  const int linked = ::link(temporaryName.constData(), finalName.constData());
  const int linkError = errno;
  ::unlink(temporaryName.constData());
  // EEXIST counts as success: another run's key is in place, and readOrCreateKey() reads that one.
  if (linked != 0 && linkError != EEXIST) {
    return Error(ErrorKind::Io,
                 QStringLiteral("The password key file %1 cannot be made: %2").arg(path, systemError(linkError)));
  }
  // The new name must outlive a crash, or the sealed password would be lost.
  FileDescriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Failure here is not reported, as the key already stands under its name.
  if (dir.valid()) ::fsync(dir.get());
  return true;
}

// After making a key file it reads the file back instead of using the bytes just generated,
// because another run's key may have won. The second read also applies the checks on size and
// mode.
Result<Key> readOrCreateKey(const QString& path) {
  bool missing = false;
  Result<Key> key = readKey(path, &missing);
  if (key.ok() || !missing) return key;
  const Result<bool> created = createKeyFile(path);
  if (!created.ok()) return created.failure();
  return readKey(path, &missing);
}

}  // namespace

PasswordProtector::PasswordProtector(QString keyFile) : keyFile_(std::move(keyFile)) {}

QString PasswordProtector::prefix() { return QStringLiteral("sodium:"); }

// A relative settingsFile is resolved against the current folder; /a/b/settings.ini gives
// /a/b/Nephelon.key.
QString PasswordProtector::keyFileBeside(const QString& settingsFile) {
  return QFileInfo(settingsFile).absoluteDir().filePath(QStringLiteral("Nephelon.key"));
}

// Looks at the prefix alone, so a value with damaged data after it still counts as protected and
// gets its error from unprotect().
bool PasswordProtector::isProtected(const QString& stored) { return stored.startsWith(prefix()); }

Result<QString> PasswordProtector::protect(const QString& password) const {
  if (password.isEmpty()) return QString();
  if (const auto started = startLibrary(); !started.ok()) return started.failure();
  const Result<Key> key = readOrCreateKey(keyFile_);
  if (!key.ok()) return key.failure();

  QByteArray plain = password.toUtf8();
  WipeOnExit wipePlain(plain);
  // Laid out as nonce (24 bytes), authentication tag (16), then as many bytes as the password has
  // in UTF-8. Eight bytes of password make 48, or 64 base64 characters.
  QByteArray sealed(static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                    '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  // A nonce must not repeat under one key. A new random one each time also gives the same password
  // a different stored form on each call.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                            reinterpret_cast<const unsigned char*>(plain.constData()),
                            static_cast<unsigned long long>(plain.size()), nonce, key.value().bytes.data()) != 0) {
    return Error(ErrorKind::Other, QStringLiteral("The mail password could not be protected"));
  }
  return prefix() + QString::fromLatin1(sealed.toBase64());
}

Result<QString> PasswordProtector::unprotect(const QString& stored) const {
  if (!isProtected(stored)) return stored;
  const auto decoded =
      QByteArray::fromBase64Encoding(stored.mid(prefix().size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  constexpr auto overhead = static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
  // Less than 24 + 16 = 40 bytes cannot hold a nonce and a tag, and would make the sizes below
  // negative. Exactly 40 is a sealed empty text.
  if (!decoded || decoded.decoded.size() < overhead) {
    return Error(ErrorKind::InvalidInput, QStringLiteral("The stored mail password is damaged; it was taken as empty"));
  }
  if (const auto started = startLibrary(); !started.ok()) return started.failure();
  bool missing = false;
  // Uses readKey(), not readOrCreateKey(): a new key could not open a value sealed with the old
  // one.
  const Result<Key> key = readKey(keyFile_, &missing);
  if (!key.ok()) {
    return Error(key.errorKind(), key.error() + QStringLiteral("; the stored mail password was taken as empty"));
  }

  const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
  // Undoes the layout of protect(): of 48 bytes, 24 follow the nonce, and less the tag 8 are the
  // password.
  const auto sealedSize = decoded.decoded.size() - static_cast<qsizetype>(crypto_secretbox_NONCEBYTES);
  QByteArray plain(sealedSize - static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
  WipeOnExit wipePlain(plain);
  // The tag is checked as part of opening. A wrong key and altered data fail alike, so the message
  // can only name the key file.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 static_cast<unsigned long long>(sealedSize), nonce, key.value().bytes.data()) != 0) {
    return Error(ErrorKind::Io,
                 QStringLiteral("The stored mail password cannot be opened with the key in %1; it was taken as empty")
                     .arg(keyFile_));
  }
  return QString::fromUtf8(plain);
}

}  // namespace nephelon

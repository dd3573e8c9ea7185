#pragma once
// Opens a file for reading only when it is a regular file. A FIFO, a device
// or a folder given where an input file belongs would hang a read (a FIFO
// with no writer) or never end (/dev/zero), so it is refused before any
// read. The open itself never blocks: it is made non-blocking, and the check
// is made on the opened descriptor, so the name cannot be swapped between
// the check and the open.
//
// Owns the descriptor and closes it, unless it is handed on to a QFile.

#include <QFile>
#include <QString>
#include <memory>

namespace nephelon {

class RegularFile {
 public:
  [[nodiscard]] static RegularFile openForReading(const QString& path);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  // Nothing exists under the name.
  [[nodiscard]] bool missing() const;
  // Something exists under the name, but it is no regular file.
  [[nodiscard]] bool notRegular() const { return notRegular_; }
  // Why the file is not open, without the path: the system's description,
  // or "Not a regular file".
  [[nodiscard]] QString reason() const;
  // The reason followed by ": " and the path.
  [[nodiscard]] QString errorString() const;

  [[nodiscard]] const QString& path() const { return path_; }
  [[nodiscard]] int descriptor() const { return fd_; }
  [[nodiscard]] qint64 size() const { return size_; }

  // Hands the descriptor to a read-only QFile, which closes it; null when
  // nothing is open or the QFile refuses it.
  [[nodiscard]] std::unique_ptr<QFile> intoQFile();

 private:
  explicit RegularFile(QString path) : path_(std::move(path)) {}
  void close();

  QString path_;
  int fd_ = -1;
  int error_ = 0;  // errno of the failed open
  bool notRegular_ = false;
  qint64 size_ = 0;
};

}  // namespace nephelon

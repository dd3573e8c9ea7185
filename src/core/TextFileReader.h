#pragma once
// Reads a text file line by line. A line ends at a carriage return, and a
// carriage return followed by a line feed is one line end; on this platform
// a line feed alone ends a line too, unless the reader is asked to keep line
// feeds inside lines (LineEnds::CarriageReturn). The last line needs no line
// end; lineEnded() tells whether it had one. The file is streamed, never
// held whole: a line longer than kMaxLineBytes is an error naming the file,
// found before more than that is held.
//
// Only regular files are read (see RegularFile): a FIFO or a device is
// refused at open, never waited on.
//
// Files are 8-bit text. A line that is valid UTF-8 is decoded as UTF-8 (the
// Linux system encoding); any other line is taken byte for byte as Latin-1,
// so no byte is ever lost or replaced and character positions in ASCII
// lines are byte positions.

#include "core/Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

namespace nephelon {

enum class LineEnds {
  Any,             // CR, CR LF or LF
  CarriageReturn,  // CR or CR LF; a line feed alone stays in the line
};

class TextFileReader {
 public:
  static constexpr qsizetype kMaxLineBytes = 1024 * 1024;

  // Fails with the reason and the path when the file cannot be opened or is
  // not a regular file, so a report says which of several files it was.
  [[nodiscard]] static Result<std::shared_ptr<TextFileReader>> open(const QString& path, LineEnds ends = LineEnds::Any);

  // False while a read error is pending, so the next readLine reports it.
  [[nodiscard]] bool atEnd();
  // The next line without its end; reading past the end, a failing read or
  // a line that is too long is an error.
  [[nodiscard]] Result<QString> readLine();
  // The same, undecoded.
  [[nodiscard]] Result<QByteArray> readLineBytes();
  // The same bytes in the reader's own buffer, valid until the next call of
  // atEnd or a read: a reader of many lines (an import) copies none of them.
  [[nodiscard]] Result<QByteArrayView> readLineView();
  // Whether the line last read ended with a line end (false only for a last
  // line cut off by the end of the file).
  [[nodiscard]] bool lineEnded() const { return lineEnded_; }
  [[nodiscard]] const QString& path() const { return path_; }
  // How far the reading is, for a progress display: the bytes of the file
  // taken by the lines read so far, and the file's size when it was opened.
  [[nodiscard]] qint64 bytesRead() const { return file_->pos() - (buffer_.size() - position_); }
  [[nodiscard]] qint64 size() const { return size_; }

  TextFileReader(std::unique_ptr<QFile> file, QString path, LineEnds ends)
      : file_(std::move(file)), path_(std::move(path)), ends_(ends), size_(file_->size()) {}

 private:
  bool fill();
  // Where the line at position_ ends in the chunk, -1 when not in it.
  [[nodiscard]] qsizetype findLineEnd();
  [[nodiscard]] qsizetype nextOf(char c, qsizetype& cached);

  std::unique_ptr<QFile> file_;
  QString path_;
  LineEnds ends_;
  qint64 size_ = 0;
  QByteArray buffer_;
  QByteArray carried_;  // a line that crosses chunks, joined
  qsizetype position_ = 0;
  qsizetype nextCarriageReturn_ = -1;  // found in the chunk, or its size for none
  qsizetype nextLineFeed_ = -1;
  qint64 lineNumber_ = 0;
  bool skipLineFeed_ = false;  // the previous line ended in CR at a chunk's end
  bool lineEnded_ = false;
  QString readError_;  // a failed read, reported by the next readLine
  ErrorKind readErrorKind_ = ErrorKind::Io;
};

// The decoding described above, for one line.
[[nodiscard]] QString decodeLine(const QByteArray& bytes);

}  // namespace nephelon

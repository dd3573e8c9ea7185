#pragma once
// Reads a text file line by line the way every file this program reads is
// laid out: a line ends at a carriage return, and a carriage return followed
// by a line feed is one line end; a line feed alone does not end a line. The
// last line needs no line end. The file is streamed, never held whole.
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

class TextFileReader {
 public:
  // Fails with the system's description and the path when the file cannot
  // be opened, so a report says which of several files is missing.
  [[nodiscard]] static Result<std::shared_ptr<TextFileReader>> open(const QString& path);

  // False while a read error is pending, so the next readLine reports it.
  [[nodiscard]] bool atEnd();
  // The next line without its end; reading past the end, or a failing
  // read, is an error.
  [[nodiscard]] Result<QString> readLine();
  // The same, undecoded.
  [[nodiscard]] Result<QByteArray> readLineBytes();

  explicit TextFileReader(std::unique_ptr<QFile> file) : file_(std::move(file)) {}

 private:
  bool fill();

  std::unique_ptr<QFile> file_;
  QByteArray buffer_;
  qsizetype position_ = 0;
  bool skipLineFeed_ = false;  // the previous line ended in CR at a chunk's end
  QString readError_;          // a failed read, reported by the next readLine
};

// The decoding described above, for one line.
[[nodiscard]] QString decodeLine(const QByteArray& bytes);

}  // namespace nephelon

#include "core/TextFileReader.h"

#include "core/RegularFile.h"

#include <QStringDecoder>
#include <algorithm>

namespace nephelon {

namespace {
constexpr qint64 kChunk = 64 * 1024;
}

Result<std::shared_ptr<TextFileReader>> TextFileReader::open(const QString& path, LineEnds ends) {
  RegularFile regular = RegularFile::openForReading(path);
  if (!regular.isOpen()) return Error(regular.errorString());
  auto file = regular.intoQFile();
  if (!file) return Error(QStringLiteral("The file cannot be opened: ") + path);
  return std::make_shared<TextFileReader>(std::move(file), path, ends);
}

bool TextFileReader::fill() {
  // A loop, since a chunk may hold nothing but the line feed of a CR LF
  // split at the chunk before.
  while (position_ >= buffer_.size()) {
    if (!readError_.isEmpty()) return false;
    buffer_.resize(kChunk);
    const qint64 got = file_->read(buffer_.data(), kChunk);
    if (got < 0) {
      readError_ = file_->errorString() + QStringLiteral(": ") + path_;
      buffer_.clear();
      position_ = 0;
      return false;
    }
    buffer_.resize(got);
    position_ = 0;
    if (got == 0) return false;
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (buffer_.front() == '\n') position_ = 1;
    }
  }
  return true;
}

qsizetype TextFileReader::findLineEnd() const {
  const char* begin = buffer_.constData() + position_;
  const char* end = buffer_.constData() + buffer_.size();
  const char* found = ends_ == LineEnds::Any
                          ? std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; })
                          : std::find(begin, end, '\r');
  return found == end ? -1 : found - buffer_.constData();
}

bool TextFileReader::atEnd() { return !fill() && readError_.isEmpty(); }

Result<QByteArray> TextFileReader::readLineBytes() {
  lineEnded_ = false;
  if (!fill()) return Error(readError_.isEmpty() ? errors::inputPastEndOfFile() : readError_);
  ++lineNumber_;
  QByteArray line;
  // Checked before each append, so no more than the limit is ever held.
  const auto tooLong = [&](qsizetype more) {
    if (line.size() + more <= kMaxLineBytes) return false;
    readError_ = QStringLiteral("Line %1 is longer than %2 bytes: %3")
                     .arg(lineNumber_)
                     .arg(kMaxLineBytes)
                     .arg(path_);
    buffer_.clear();
    position_ = 0;
    return true;
  };
  while (fill()) {
    const qsizetype at = findLineEnd();
    if (at < 0) {
      const qsizetype rest = buffer_.size() - position_;
      if (tooLong(rest)) return Error(readError_);
      line.append(buffer_.constData() + position_, rest);
      position_ = buffer_.size();
      continue;
    }
    if (tooLong(at - position_)) return Error(readError_);
    line.append(buffer_.constData() + position_, at - position_);
    const bool carriageReturn = buffer_.at(at) == '\r';
    position_ = at + 1;
    if (carriageReturn) {
      if (position_ < buffer_.size()) {
        if (buffer_.at(position_) == '\n') ++position_;
      } else {
        skipLineFeed_ = true;
      }
    }
    lineEnded_ = true;
    return line;
  }
  if (!readError_.isEmpty()) return Error(readError_);
  return line;  // the last line, without a line end
}

Result<QString> TextFileReader::readLine() {
  auto bytes = readLineBytes();
  if (!bytes) return Error(bytes.error());
  return decodeLine(bytes.value());
}

QString decodeLine(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (utf8.hasError()) return QString::fromLatin1(bytes);
  return text;
}

}  // namespace nephelon

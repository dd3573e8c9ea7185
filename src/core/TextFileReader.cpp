#include "core/TextFileReader.h"

#include "core/RegularFile.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace nephelon {

namespace {
constexpr qint64 kChunk = 64 * 1024;
}

Result<std::shared_ptr<TextFileReader>> TextFileReader::open(const QString& path, LineEnds ends) {
  RegularFile regular = RegularFile::openForReading(path);
  if (!regular.isOpen()) return Error(regular.missing() ? ErrorKind::NotFound : ErrorKind::Io, regular.errorString());
  auto file = regular.intoQFile();
  if (!file) return Error(ErrorKind::Io, QStringLiteral("The file cannot be opened: ") + path);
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
      readErrorKind_ = ErrorKind::Io;
      buffer_.clear();
      position_ = 0;
      return false;
    }
    buffer_.resize(got);
    position_ = 0;
    nextCarriageReturn_ = nextLineFeed_ = -1;
    if (got == 0) return false;
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (buffer_.front() == '\n') position_ = 1;
    }
  }
  return true;
}

qsizetype TextFileReader::nextOf(char c, qsizetype& cached) {
  // Each search runs to the next occurrence or the chunk's end and is kept
  // until the reading passes it, so no byte is searched twice for one kind.
  if (cached < position_) {
    const void* found = std::memchr(buffer_.constData() + position_, c, buffer_.size() - position_);
    cached = found == nullptr ? buffer_.size() : static_cast<const char*>(found) - buffer_.constData();
  }
  return cached;
}

qsizetype TextFileReader::findLineEnd() {
  qsizetype at = nextOf('\r', nextCarriageReturn_);
  if (ends_ == LineEnds::Any) at = std::min(at, nextOf('\n', nextLineFeed_));
  return at == buffer_.size() ? -1 : at;
}

bool TextFileReader::atEnd() { return !fill() && readError_.isEmpty(); }

Result<QByteArrayView> TextFileReader::readLineView() {
  lineEnded_ = false;
  if (!fill()) {
    return readError_.isEmpty() ? Error(ErrorKind::EndOfInput, errors::inputPastEndOfFile())
                                : Error(readErrorKind_, readError_);
  }
  ++lineNumber_;
  // A line inside one chunk is a view of it; one that crosses chunks is
  // joined in carried_, whose room is kept from line to line.
  bool carried = false;
  carried_.resize(0);
  // Checked before each append, so no more than the limit is ever held.
  const auto tooLong = [&](qsizetype more) {
    if (carried_.size() + more <= kMaxLineBytes) return false;
    readError_ = QStringLiteral("Line %1 is longer than %2 bytes: %3").arg(lineNumber_).arg(kMaxLineBytes).arg(path_);
    readErrorKind_ = ErrorKind::InvalidInput;
    buffer_.clear();
    position_ = 0;
    return true;
  };
  while (fill()) {
    const qsizetype at = findLineEnd();
    if (at < 0) {
      const qsizetype rest = buffer_.size() - position_;
      if (tooLong(rest)) return Error(readErrorKind_, readError_);
      carried_.append(buffer_.constData() + position_, rest);
      carried = true;
      position_ = buffer_.size();
      continue;
    }
    if (tooLong(at - position_)) return Error(readErrorKind_, readError_);
    QByteArrayView line(buffer_.constData() + position_, at - position_);
    if (carried) {
      carried_.append(line);
      line = carried_;
    }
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
  if (!readError_.isEmpty()) return Error(readErrorKind_, readError_);
  return QByteArrayView(carried_);  // the last line, without a line end
}

Result<QByteArray> TextFileReader::readLineBytes() {
  auto line = readLineView();
  if (!line) return line.failure();
  return line.value().toByteArray();
}

Result<QString> TextFileReader::readLine() {
  auto bytes = readLineBytes();
  if (!bytes) return bytes.failure();
  return decodeLine(bytes.value());
}

QString decodeLine(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (utf8.hasError()) return QString::fromLatin1(bytes);
  return text;
}

}  // namespace nephelon

#include "core/TextFileReader.h"

#include <QStringDecoder>

namespace nephelon {

namespace {
constexpr qint64 kChunk = 64 * 1024;
}

Result<std::shared_ptr<TextFileReader>> TextFileReader::open(const QString& path) {
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) return Error(file->errorString() + QStringLiteral(": ") + path);
  return std::make_shared<TextFileReader>(std::move(file));
}

bool TextFileReader::fill() {
  if (position_ < buffer_.size()) return true;
  if (!readError_.isEmpty()) return false;
  buffer_.resize(kChunk);
  const qint64 got = file_->read(buffer_.data(), kChunk);
  if (got < 0) {
    readError_ = file_->errorString();
    buffer_.clear();
    position_ = 0;
    return false;
  }
  buffer_.resize(got);
  position_ = 0;
  if (skipLineFeed_ && !buffer_.isEmpty()) {
    skipLineFeed_ = false;
    if (buffer_.front() == '\n') position_ = 1;
  }
  return position_ < buffer_.size();
}

bool TextFileReader::atEnd() { return !fill() && readError_.isEmpty(); }

Result<QByteArray> TextFileReader::readLineBytes() {
  if (!fill()) return Error(readError_.isEmpty() ? errors::inputPastEndOfFile() : readError_);
  QByteArray line;
  while (fill()) {
    const qsizetype cr = buffer_.indexOf('\r', position_);
    if (cr < 0) {
      line.append(buffer_.constData() + position_, buffer_.size() - position_);
      position_ = buffer_.size();
      continue;
    }
    line.append(buffer_.constData() + position_, cr - position_);
    position_ = cr + 1;
    if (position_ < buffer_.size()) {
      if (buffer_.at(position_) == '\n') ++position_;
    } else {
      skipLineFeed_ = true;
    }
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

#include "remote/ServerConnection.h"

#include <QHostAddress>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nephelon {

namespace {

// How long a closing connection waits for the peer's end after the last
// answer went out, reading and dropping what still comes; see closeAfterWriting.
constexpr int kLingerMilliseconds = 2000;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString peerOf(int descriptor) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) return QStringLiteral("?");
  const QHostAddress host(reinterpret_cast<const sockaddr*>(&address));
  quint16 port = 0;
  if (address.ss_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  return host.toString() + u':' + QString::number(port);
}

}  // namespace

ServerConnection::ServerConnection(int descriptor, QObject* parent)
    : QObject(parent),
      descriptor_(descriptor),
      peer_(peerOf(descriptor)),
      readNotifier_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read)),
      writeNotifier_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Write)) {
  writeNotifier_->setEnabled(false);
  connect(readNotifier_.get(), &QSocketNotifier::activated, this, &ServerConnection::onReadable);
  connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &ServerConnection::onWritable);
}

ServerConnection::~ServerConnection() { release(); }

void ServerConnection::release() {
  // The notifiers stay (disabled) until the destructor: one of them may be
  // delivering the call that ends here.
  readNotifier_->setEnabled(false);
  writeNotifier_->setEnabled(false);
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

QByteArray ServerConnection::read(qsizetype max) {
  const QByteArray taken = in_.left(max);
  in_.remove(0, taken.size());
  updateReading();
  return taken;
}

void ServerConnection::updateReading() {
  // Closing, the socket is still read (and what comes dropped) until the peer's end.
  const bool want = descriptor_ >= 0 && !peerFinished_ && (closing_ || in_.size() < kReadBufferBytes);
  readNotifier_->setEnabled(want);
}

void ServerConnection::onReadable() {
  bool arrived = false;
  char chunk[16 * 1024];
  // Bytes dropped while closing: bounded per call, so a peer that keeps
  // sending cannot hold the event loop.
  qsizetype dropped = 0;
  while (descriptor_ >= 0 && !peerFinished_ &&
         (closing_ ? dropped < kReadBufferBytes : in_.size() < kReadBufferBytes)) {
    const qsizetype room =
        closing_ ? qsizetype(sizeof chunk) : std::min<qsizetype>(sizeof chunk, kReadBufferBytes - in_.size());
    const ssize_t n = ::recv(descriptor_, chunk, static_cast<size_t>(room), 0);
    if (n > 0) {
      if (closing_) {
        dropped += n;
      } else {
        in_.append(chunk, n);
      }
      arrived = true;
    } else if (n == 0) {
      peerFinished_ = true;
      arrived = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else {
      fail(systemError(errno));
      return;
    }
  }
  updateReading();
  if (closing_) {
    if (peerFinished_ && bytesToWrite() == 0) finishClose(QString());
    return;
  }
  if (arrived) emit readyRead();
}

void ServerConnection::write(const QByteArray& bytes) {
  if (!isOpen() || bytes.isEmpty()) return;
  out_.append(bytes);
  sendQueued();
}

void ServerConnection::onWritable() {
  sendQueued();
  if (descriptor_ >= 0 && !closing_) emit bytesWritten();
}

void ServerConnection::sendQueued() {
  while (descriptor_ >= 0 && outFrom_ < out_.size()) {
    const ssize_t n =
        ::send(descriptor_, out_.constData() + outFrom_, static_cast<size_t>(out_.size() - outFrom_), MSG_NOSIGNAL);
    if (n > 0) {
      outFrom_ += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      fail(systemError(errno));
      return;
    }
  }
  if (descriptor_ < 0) return;
  if (outFrom_ == out_.size()) {
    out_.clear();
    outFrom_ = 0;
  } else if (outFrom_ >= kReadBufferBytes) {
    out_.remove(0, outFrom_);  // release what went out, in bulk
    outFrom_ = 0;
  }
  writeNotifier_->setEnabled(bytesToWrite() > 0);
  if (closing_ && bytesToWrite() == 0 && !endSent_) {
    // Everything is out: our end, then wait for the peer's. Closing while
    // its bytes still arrive would reset the connection and could destroy
    // answers not yet read on the other side.
    endSent_ = true;
    ::shutdown(descriptor_, SHUT_WR);
    if (peerFinished_) {
      finishClose(QString());
    } else {
      QTimer::singleShot(kLingerMilliseconds, this, [this] {
        if (descriptor_ >= 0) finishClose(QString());
      });
    }
  }
}

void ServerConnection::closeAfterWriting() {
  if (!isOpen()) return;
  closing_ = true;
  in_.clear();
  updateReading();
  sendQueued();
}

void ServerConnection::abort() {
  closing_ = true;
  release();
}

void ServerConnection::fail(const QString& why) { finishClose(why); }

void ServerConnection::finishClose(const QString& why) {
  closing_ = true;
  release();
  // Told from the event loop, so no caller is re-entered from its own call.
  QMetaObject::invokeMethod(
      this, [this, why] { emit closed(why); }, Qt::QueuedConnection);
}

}  // namespace nephelon

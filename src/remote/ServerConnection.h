#pragma once
// One accepted client connection of the remote data server, on its own
// descriptor, read and written without blocking.
//
// QTcpSocket closes the whole connection as soon as the peer stops sending,
// dropping the answers still queued; a client that sends its requests and
// then half-closes (shutdown(SHUT_WR)) would get nothing. Here the two
// directions are kept apart: the peer's end of sending is peerFinished(),
// and the connection stays open until closeAfterWriting() has sent what is
// queued, or abort().
//
// Bounded: at most kReadBufferBytes wait unread; past that the descriptor
// is not read, so the kernel holds the rest and the client is slowed down.
// What is written is queued whole (the caller bounds it by bytesToWrite()).
// The descriptor is closed by the destructor on every path.

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>

namespace nephelon {

class ServerConnection : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype kReadBufferBytes = 64 * 1024;

  // Takes the descriptor over (a connected, non-blocking TCP socket).
  explicit ServerConnection(int descriptor, QObject* parent = nullptr);
  ~ServerConnection() override;
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // "address:port" of the peer, for the log.
  [[nodiscard]] const QString& peer() const { return peer_; }
  // Neither closed nor failed: answers can still go out.
  [[nodiscard]] bool isOpen() const { return descriptor_ >= 0 && !closing_; }
  // The peer sends no more (its half-close or its close).
  [[nodiscard]] bool peerFinished() const { return peerFinished_; }

  [[nodiscard]] qsizetype bytesAvailable() const { return in_.size(); }
  // Up to max of the bytes received.
  [[nodiscard]] QByteArray read(qsizetype max);
  // Queues bytes to send; ignored once closing or closed.
  void write(const QByteArray& bytes);
  [[nodiscard]] qint64 bytesToWrite() const { return out_.size() - outFrom_; }

  // Reads no more; closes once everything queued is sent.
  void closeAfterWriting();
  // Closes now; what is queued is dropped.
  void abort();

 signals:
  // Bytes arrived, or the peer finished sending.
  void readyRead();
  // Queued bytes were taken by the kernel.
  void bytesWritten();
  // The connection is closed (after closeAfterWriting, or because it failed:
  // why is then the system's description). Not emitted by abort().
  void closed(const QString& why);

 private:
  void onReadable();
  void onWritable();
  void sendQueued();
  void fail(const QString& why);
  void finishClose(const QString& why);
  void release();
  void updateReading();

  int descriptor_ = -1;
  QString peer_;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  std::unique_ptr<QSocketNotifier> writeNotifier_;
  QByteArray in_;
  QByteArray out_;
  qsizetype outFrom_ = 0;
  bool peerFinished_ = false;
  bool closing_ = false;
  bool endSent_ = false;  // shutdown(SHUT_WR) done
};

}  // namespace nephelon

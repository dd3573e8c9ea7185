#include "remote/RemoteServer.h"

#include "remote/ServerConnection.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace nephelon {

namespace {

constexpr int kAcceptsPerCall = 64;

}  // namespace

RemoteServer::RemoteServer(const Env& env, QString primaryDb, Log log, Limits limits, QObject* parent)
    : QObject(parent), env_(env), primaryDb_(std::move(primaryDb)), log_(std::move(log)), limits_(limits) {
  resume_.setSingleShot(true);
  resume_.setInterval(limits_.acceptPauseMilliseconds);
  connect(&resume_, &QTimer::timeout, this, [this] {
    if (acceptable_) acceptable_->setEnabled(true);
  });
}

// The sessions are children, deleted after the members; each holds its own
// connection and log and needs nothing of the listener.
RemoteServer::~RemoteServer() = default;

Status RemoteServer::listen(const QHostAddress& address, quint16 port) {
  if (!server_.listen(address, port)) return Error(ErrorKind::Io, server_.errorString());
  server_.pauseAccepting();
  acceptable_ = std::make_unique<QSocketNotifier>(server_.socketDescriptor(), QSocketNotifier::Read);
  connect(acceptable_.get(), &QSocketNotifier::activated, this, &RemoteServer::acceptPending);
  return success();
}

void RemoteServer::acceptPending() {
  // A bounded number per call: a flood of connections cannot hold the event
  // loop (the notifier fires again for the rest).
  for (int n = 0; n < kAcceptsPerCall; ++n) {
    const int descriptor =
        ::accept4(static_cast<int>(server_.socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) return;
      // A client that gave up while waiting, or a signal: the next one.
      if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
      // Out of descriptors (EMFILE, ENFILE) or memory, or anything else the
      // next attempt would meet again: wait, while the sessions end.
      acceptable_->setEnabled(false);
      resume_.start();
      log_(QStringLiteral("cannot accept a client: %1; accepting again in %2 s")
               .arg(QString::fromLocal8Bit(std::strerror(error)))
               .arg(limits_.acceptPauseMilliseconds / 1000.0));
      return;
    }
    auto connection = std::make_unique<ServerConnection>(descriptor);
    if (sessions_ >= limits_.maxClients) {
      log_(connection->peer() + QStringLiteral(" refused: %1 clients connected already").arg(sessions_));
      continue;  // closed as it goes out of scope
    }
    auto* session = new ServerSession(env_, primaryDb_, std::move(connection), log_, limits_.maxRequestBytes,
                                      limits_.idleTimeoutMilliseconds, this);  // owned by this server
    ++sessions_;
    connect(session, &ServerSession::finished, this, [this, session] {
      --sessions_;
      session->deleteLater();
    });
  }
}

}  // namespace nephelon

#include "remote/RemoteServer.h"

namespace nephelon {

RemoteServer::RemoteServer(const Env& env, QString primaryDb, Log log, qsizetype maxRequestBytes, QObject* parent)
    : QObject(parent), env_(env), primaryDb_(std::move(primaryDb)), log_(std::move(log)),
      maxRequestBytes_(maxRequestBytes) {
  connect(&server_, &QTcpServer::newConnection, this, &RemoteServer::onNewConnection);
}

Status RemoteServer::listen(const QHostAddress& address, quint16 port) {
  if (!server_.listen(address, port)) return Error(server_.errorString());
  return success();
}

void RemoteServer::onNewConnection() {
  while (QTcpSocket* pending = server_.nextPendingConnection()) {
    pending->setParent(nullptr);
    auto* session = new ServerSession(env_, primaryDb_, std::unique_ptr<QTcpSocket>(pending), log_,
                                      maxRequestBytes_, this);  // owned by this server
    ++sessions_;
    connect(session, &ServerSession::finished, this, [this, session] {
      --sessions_;
      session->deleteLater();
    });
  }
}

}  // namespace nephelon

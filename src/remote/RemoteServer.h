#pragma once
// The remote data server: answers the remote data protocol from the primary
// database of this installation, so another installation can fetch its
// readings.
//
//   "LS"                 the Sources rows, in key order
//   "RQ[id]"             the History rows of source id for today (the
//                        server's clock), in time order, one record each
//   "RQ[id]dd/mm/yyyy"   the same for that day
//   "QT"                 closes the connection once the answers are sent
//
// It only reads the database, one connection per request. Clients are
// served side by side, and what one does costs the others nothing:
//  - at most maxClients at once; the next is accepted and closed at once;
//  - a client that completes no request (and takes no answer) for
//    idleTimeoutMilliseconds is dropped, so idle connections cannot pile up;
//  - at most maxRequestBytes may come between two complete requests,
//    garbage included, else the client is dropped;
//  - a client that stalls holds only its own bounded buffers, one that
//    vanishes mid-answer is forgotten, one that half-closes gets its answers;
//  - when the process runs out of descriptors, accepting pauses for
//    acceptPauseMilliseconds instead of retrying at once.
// Every connection, request, drop, refusal and pause is one line of the log.

#include "core/Env.h"
#include "core/Result.h"
#include "remote/RequestParser.h"
#include "remote/ServerSession.h"

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <memory>

namespace nephelon {

// What one server allows (see above); outside the class so that it can be
// a default argument.
struct ServerLimits {
  qsizetype maxRequestBytes = RequestParser::kDefaultMaxPendingBytes;
  int idleTimeoutMilliseconds = 60000;
  int maxClients = 256;
  int acceptPauseMilliseconds = 1000;
};

class RemoteServer : public QObject {
  Q_OBJECT

 public:
  using Log = ServerSession::Log;

  using Limits = ServerLimits;

  RemoteServer(const Env& env, QString primaryDb, Log log, Limits limits = {}, QObject* parent = nullptr);
  ~RemoteServer() override;

  // Port 0 takes a free port (serverPort() tells which).
  [[nodiscard]] Status listen(const QHostAddress& address, quint16 port);
  [[nodiscard]] quint16 serverPort() const { return server_.serverPort(); }
  [[nodiscard]] QHostAddress serverAddress() const { return server_.serverAddress(); }
  // Clients connected now.
  [[nodiscard]] int sessionCount() const { return sessions_; }

 private:
  void acceptPending();

  const Env& env_;
  QString primaryDb_;
  Log log_;
  Limits limits_;
  // Binds and listens; the accepting is ours (acceptPending): Qt's retries
  // at once when the process is out of descriptors, a busy loop that serves
  // no one.
  QTcpServer server_;
  std::unique_ptr<QSocketNotifier> acceptable_;  // after server_: goes first
  QTimer resume_;
  int sessions_ = 0;
};

}  // namespace nephelon

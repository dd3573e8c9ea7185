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
// served side by side; each may send at most maxRequestBytes (64 KiB) before
// a request is complete, else it is dropped. Garbage is skipped, a client
// that stalls holds only its own bounded buffers, and a client that vanishes
// mid-answer is forgotten; the others never notice. Every connection,
// request and close is one line of the log.

#include "core/Env.h"
#include "core/Result.h"
#include "remote/RequestParser.h"
#include "remote/ServerSession.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

namespace nephelon {

class RemoteServer : public QObject {
  Q_OBJECT

 public:
  using Log = ServerSession::Log;

  RemoteServer(const Env& env, QString primaryDb, Log log,
               qsizetype maxRequestBytes = RequestParser::kDefaultMaxPendingBytes, QObject* parent = nullptr);

  // Port 0 takes a free port (serverPort() tells which).
  [[nodiscard]] Status listen(const QHostAddress& address, quint16 port);
  [[nodiscard]] quint16 serverPort() const { return server_.serverPort(); }
  [[nodiscard]] QHostAddress serverAddress() const { return server_.serverAddress(); }
  // Clients connected now.
  [[nodiscard]] int sessionCount() const { return sessions_; }

 private:
  void onNewConnection();

  const Env& env_;
  QString primaryDb_;
  Log log_;
  qsizetype maxRequestBytes_;
  QTcpServer server_;
  int sessions_ = 0;
};

}  // namespace nephelon

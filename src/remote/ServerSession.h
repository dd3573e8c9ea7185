#pragma once
// One client of the remote data server: reads its requests, answers them
// from the primary database (read only), and logs one line per request.
//
// Requests are answered one at a time, in order. While the answers not yet
// taken by the client pass kOutputHighWaterBytes, nothing more is read or
// answered, so a client that stops reading holds at most that much (plus one
// day's answer) and a year requested at once is streamed day by day.
// Incoming bytes are bounded by the parser (64 KiB since the last complete
// request, garbage included, drops the client) and by the connection's own
// read buffer.
//
// A dateless "RQ[id]" that ends what has arrived is answered after
// kDateGraceMilliseconds without more bytes (a date may still follow), or
// at once when the client has finished sending.
//
// A client that half-closes gets the answers to everything it sent, then the
// connection is closed. A client that completes no request and takes none of
// its answers for idleTimeoutMilliseconds is dropped; so is one whose answer
// cannot be read from the database (the protocol has no error reply, and
// silence would read as an empty day). Each drop is one line of the log.

#include "core/Env.h"
#include "remote/RequestParser.h"
#include "remote/ServerConnection.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace nephelon {

class ServerSession : public QObject {
  Q_OBJECT

 public:
  using Log = std::function<void(const QString&)>;
  static constexpr qint64 kOutputHighWaterBytes = 256 * 1024;
  static constexpr int kDateGraceMilliseconds = 250;

  // Takes the connection over.
  ServerSession(const Env& env, QString primaryDb, std::unique_ptr<ServerConnection> connection, Log logLine,
                qsizetype maxRequestBytes, int idleTimeoutMilliseconds, QObject* parent = nullptr);
  ~ServerSession() override;

 signals:
  // The client is gone; the session may be deleted.
  void finished();

 private:
  void pump();
  void serve(const Request& request);
  void serveList(const Request& request);
  void serveData(const Request& request);
  void closeAfterFailure(const QString& request, const QString& why);
  void drop(const QString& why);
  void onClosed(const QString& why);
  void log(const QString& text) const;

  const Env& env_;
  QString primaryDb_;
  std::unique_ptr<ServerConnection> connection_;
  Log log_;
  RequestParser parser_;
  QTimer dateGrace_;
  QTimer idle_;
  bool flush_ = false;
  bool quitting_ = false;
  bool finished_ = false;
  int requests_ = 0;
};

}  // namespace nephelon

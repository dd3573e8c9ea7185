/*
 * Serves one client from connection to close. New bytes, sent answers and the date timer all lead
 * to pump(), which feeds the parser in bounded portions and answers each complete request before
 * it looks for the next. Answers are read from the database and queued on the connection.
 * quitting_ stops further requests while queued answers still go out; finished_ marks the end, so
 * that finished() is emitted once, by either drop() or onClosed().
 */
#include "remote/ServerSession.h"

#include "core/DateFormat.h"
#include "db/Database.h"
#include "db/SqlText.h"
#include "remote/RemoteProtocol.h"

namespace nephelon {

namespace {

const QString kReadTitle = QStringLiteral("Database Read Error: ");

// Fields 1..17 of a record, by History column.
constexpr const char* kRecordColumns[] = {"Pressure",  "InTemperature", "InHumidity", "OutTemperature", "OutHumidity",
                                          "Dewpoint",  "Windchill",     "WindSpeed",  "WindDir",        "RainTotal",
                                          "TimeText",  "DateText",      "Rain1Hr",    "Rain24Hr",       "BarTrend",
                                          "Stability", "Storm"};

}  // namespace

ServerSession::ServerSession(const Env& env, QString primaryDb, std::unique_ptr<ServerConnection> connection,
                             Log logLine, qsizetype maxRequestBytes, int idleTimeoutMilliseconds, QObject* parent)
    : QObject(parent),
      env_(env),
      primaryDb_(std::move(primaryDb)),
      connection_(std::move(connection)),
      log_(std::move(logLine)),
      parser_(maxRequestBytes) {
  dateGrace_.setSingleShot(true);
  dateGrace_.setInterval(kDateGraceMilliseconds);
  // The pause is over: the next parse may take a waiting "RQ[id]" without a date.
  connect(&dateGrace_, &QTimer::timeout, this, [this] {
    flush_ = true;
    pump();
  });
  idle_.setSingleShot(true);
  idle_.setInterval(idleTimeoutMilliseconds);
  connect(&idle_, &QTimer::timeout, this, [this] {
    drop(QStringLiteral("no request completed and no answer taken for %1 s").arg(idle_.interval() / 1000.0));
  });
  connect(connection_.get(), &ServerConnection::readyRead, this, &ServerSession::pump);
  connect(connection_.get(), &ServerConnection::bytesWritten, this, [this] {
    idle_.start();  // the client takes its answers: it is not idle
    pump();
  });
  connect(connection_.get(), &ServerConnection::closed, this, &ServerSession::onClosed);
  log(QStringLiteral("connected"));
  // Started before anything has arrived, so a client that connects and stays silent is dropped
  // too.
  idle_.start();
  // Bytes may have come with the connection.
  QTimer::singleShot(0, this, &ServerSession::pump);
}

// Cuts the signals first, so the connection cannot call into a session that is being destroyed.
ServerSession::~ServerSession() { connection_->disconnect(this); }

void ServerSession::log(const QString& text) const { log_(connection_->peer() + u' ' + text); }

void ServerSession::pump() {
  // While too much output is unsent, no further request is taken; bytesWritten calls pump() again
  // once the client has read some. A reply is queued whole, so the queue can pass the mark by one
  // reply.
  while (!finished_ && !quitting_ && connection_->isOpen() && connection_->bytesToWrite() <= kOutputHighWaterBytes) {
    // Once the client has sent everything, a request at the end gets no
    // pause for a date that cannot come.
    const bool allArrived = connection_->peerFinished() && connection_->bytesAvailable() == 0;
    if (auto request = parser_.next(flush_ || allArrived)) {
      // The flush holds for one parse only. Left set, it would take the next "RQ[id]" without
      // giving its date time to arrive.
      flush_ = false;
      idle_.start();
      serve(*request);
      continue;
    }
    flush_ = false;
    // Tested only after next() found nothing, because a completed request resets the count.
    if (parser_.overflowed()) {
      drop(QStringLiteral("more than %1 bytes without a complete request").arg(parser_.maxPendingBytes()));
      return;
    }
    // One byte beyond the bound shows the client has passed it.
    const qint64 room = parser_.room() + 1;
    // With a bound of 65536 and 100 bytes since the last request, up to 65437 are read, making
    // 65537 and so an overflow. Past the check above, room is at least 1, so n is 0 only when
    // nothing is there to read.
    const qint64 n = std::min<qint64>(connection_->bytesAvailable(), room);
    if (n <= 0) {
      if (allArrived) {
        // Everything it sent is answered: the answers go out, then the close.
        quitting_ = true;
        connection_->closeAfterWriting();
      }
      break;
    }
    parser_.append(connection_->read(n));
  }
  // Each pump() that leaves a request waiting for its date starts the pause afresh.
  if (parser_.waitingForDate() && !quitting_ && !finished_) {
    dateGrace_.start();
  } else {
    dateGrace_.stop();
  }
}

void ServerSession::serve(const Request& request) {
  ++requests_;
  switch (request.kind) {
    case Request::Kind::List:
      serveList(request);
      break;
    case Request::Kind::Data:
      serveData(request);
      break;
    case Request::Kind::Quit:
      log(QStringLiteral("QT"));
      // Ends the loop in pump(), so requests sent after "QT" are not answered.
      quitting_ = true;
      // Sends what is still queued, then closes.
      connection_->closeAfterWriting();
      break;
  }
}

void ServerSession::serveList(const Request& request) {
  // Filled completely before anything is written, so a failure halfway sends no partial list.
  std::vector<RemoteSource> sources;
  const Status s = withDatabase(
      env_, primaryDb_, kReadTitle,
      [&](const Database& db) -> Status {
        auto rs = db.query(QStringLiteral("SELECT SourceID, SourceName FROM Sources ORDER BY SourceID"));
        if (!rs) return rs.failure();
        const RecordSet& r = rs.value();
        while (!r.atEnd()) {
          auto id = r.integer(QStringLiteral("SourceID"));
          if (!id) return id.failure();
          auto name = r.text(QStringLiteral("SourceName"));
          if (!name) return name.failure();
          sources.push_back({id.value(), name.value()});
          if (auto step = r.moveNext(); !step) return step;
        }
        return success();
      },
      Access::ReadOnly);  // the server never changes the file it serves
  if (!s) {
    closeAfterFailure(QString::fromLatin1(request.text), s.error());
    return;
  }
  connection_->write(sourceListReply(sources));
  log(QString::fromLatin1(request.text) + QStringLiteral(": %1 sources").arg(sources.size()));
}

void ServerSession::serveData(const Request& request) {
  const QString text = QString::fromLatin1(request.text);
  // An identifier out of range or an impossible day such as 31/02/2024 is only logged: no answer
  // goes out and the connection stays open for further requests.
  if (!request.idValid) {
    log(text + QStringLiteral(": identifier out of range"));
    return;
  }
  if (request.dated && !request.day) {
    log(text + QStringLiteral(": no such day"));
    return;
  }
  // Without a date the day is today by this machine's clock, not the client's.
  const DateTime day = request.day ? *request.day : env_.clock().now().date();
  // Collects the records of the whole day, so a row that fails to read leaves none of them sent.
  QByteArray reply;
  int count = 0;
  const Status s = withDatabase(
      env_, primaryDb_, kReadTitle,
      [&](const Database& db) -> Status {
        // Only the parsed number and day enter the statement, not the text the client sent.
        auto rs =
            db.query(QStringLiteral("SELECT * FROM History WHERE SourceID = ") + QString::number(request.id) +
                     QStringLiteral(" AND DateText = ") + sqlDateText(day) + QStringLiteral(" ORDER BY DateRead"));
        if (!rs) return rs.failure();
        const RecordSet& r = rs.value();
        QStringList values;
        while (!r.atEnd()) {
          values.clear();
          for (const char* column : kRecordColumns) {
            auto v = r.text(QString::fromLatin1(column));
            if (!v) return v.failure();
            values << v.value();
          }
          auto windNull = r.isNull(QStringLiteral("WindDir"));
          if (!windNull) return windNull.failure();
          // Index 8 is WindDir in kRecordColumns, counted from 0, and becomes field 9 of the
          // record. It must move along if the columns are reordered.
          if (windNull.value()) values[8] = QStringLiteral("---");
          reply += recordReply(request.id, values);
          ++count;
          if (auto step = r.moveNext(); !step) return step;
        }
        return success();
      },
      Access::ReadOnly);  // the server never changes the file it serves
  if (!s) {
    closeAfterFailure(text, s.error());
    return;
  }
  // A day without readings leaves reply empty, and write() then sends nothing; the log line still
  // shows 0 readings.
  connection_->write(reply);
  log(text + QStringLiteral(": %1 readings of %2").arg(count).arg(formatDateTime(day, u"dd.mm.yyyy")));
}

void ServerSession::closeAfterFailure(const QString& request, const QString& why) {
  // The protocol has no error reply, and nothing at all would read as an
  // empty day: the client must see the transfer break off instead. What was
  // answered before still goes out.
  log(request + QStringLiteral(": failed, closing the connection: ") + why);
  // Stops pump() from serving what the parser still holds; the end then comes through onClosed().
  quitting_ = true;
  connection_->closeAfterWriting();
}

void ServerSession::drop(const QString& why) {
  if (finished_) return;
  log(QStringLiteral("dropped: ") + why);
  // Set before the abort and the signal, so a closed() already queued by the connection finds the
  // session finished and does nothing.
  finished_ = true;
  dateGrace_.stop();
  idle_.stop();
  connection_->abort();
  // abort() emits no closed(), so the end has to be announced here.
  emit finished();
}

void ServerSession::onClosed(const QString& why) {
  // closed() comes through the event loop, so drop() may have ended the session in between.
  if (finished_) return;
  finished_ = true;
  dateGrace_.stop();
  idle_.stop();
  QString line = QStringLiteral("disconnected after %1 requests").arg(requests_);
  if (parser_.skippedBytes() > 0) line += QStringLiteral(", %1 bytes ignored").arg(parser_.skippedBytes());
  // why is empty after an orderly close and holds the system's description after a failure.
  if (!why.isEmpty()) line += QStringLiteral(" (") + why + u')';
  log(line);
  emit finished();
}

}  // namespace nephelon

#include "remote/RemoteClient.h"

#include "core/Numbers.h"
#include "prefs/SettingsStore.h"
#include "remote/RemoteProtocol.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <utility>

namespace nephelon {

namespace {

const QString kData = QStringLiteral("Data");
const QString kConnectionCaption = QStringLiteral("Connection to remote Nephelon Server");
const QString kDownloadCaption = QStringLiteral("Remote Sources");

// A port from a number text: rounded half to even; nothing outside 1..65535.
std::optional<quint16> portOf(const QString& text) {
  const auto n = leadingNumber(text);
  if (!n) return std::nullopt;
  const auto port = toInt32(n.value());
  if (!port || port.value() < 1 || port.value() > 65535) return std::nullopt;
  return static_cast<quint16>(port.value());
}

}  // namespace

RemoteClient::RemoteClient(const Env& env, SettingsStore& store, QString primaryDb, qsizetype maxMessageBytes,
                           QObject* parent)
    : QObject(parent),
      env_(env),
      settingsFile_(store),
      store_(env, std::move(primaryDb)),
      framer_(maxMessageBytes),
      socket_(std::make_unique<QTcpSocket>()),
      connectionCaption_(kConnectionCaption),
      downloadCaption_(kDownloadCaption) {
  socket_->setReadBufferSize(kSocketBufferBytes);
  connect(socket_.get(), &QTcpSocket::connected, this, &RemoteClient::onConnected);
  connect(socket_.get(), &QTcpSocket::readyRead, this, &RemoteClient::pump);
  connect(socket_.get(), &QTcpSocket::disconnected, this, &RemoteClient::onDisconnected);
  connect(socket_.get(), &QTcpSocket::errorOccurred, this, &RemoteClient::onError);
  quitWait_.setSingleShot(true);
  quitWait_.setInterval(0);
  connect(&quitWait_, &QTimer::timeout, this, [this] {
    if (state_ == State::Closing) unload();
  });
}

RemoteClient::~RemoteClient() {
  ownClose_ = true;
  socket_->disconnect(this);
  socket_->abort();
}

void RemoteClient::load() {
  address_ = settingsFile_.read(kData, QStringLiteral("RemoteIP"), QString::fromLatin1(kDefaultAddress));
  portText_ = settingsFile_.read(kData, QStringLiteral("RemotePort"), QString::number(kDefaultRemotePort));
  // LocalPort by the leading-number rule; 0, or anything that is no port,
  // leaves the choice to the system.
  const auto local = leadingInt32(settingsFile_.read(kData, QStringLiteral("LocalPort"), QStringLiteral("8080")));
  localPort_ = local && local.value() > 0 && local.value() <= 65535 ? static_cast<quint16>(local.value()) : 0;
  connectionEnabled_ = true;
  downloadEnabled_ = false;
  date_ = env_.clock().now().date();
  dateOn_ = false;
  setState(State::NotConnected);
  emit changed();
}

void RemoteClient::setAddress(const QString& text) {
  address_ = text;
  emit changed();
}

void RemoteClient::setPortText(const QString& text) {
  portText_ = text;
  emit changed();
}

void RemoteClient::setTicked(std::size_t index, bool ticked) {
  if (index >= entries_.size()) return;
  entries_[index].ticked = ticked;
  emit changed();
}

void RemoteClient::setDate(DateTime day) {
  date_ = day.date();
  emit changed();
}

void RemoteClient::setDateOn(bool on) {
  dateOn_ = on;
  emit changed();
}

bool RemoteClient::socketConnected() const { return socket_->state() == QAbstractSocket::ConnectedState; }

void RemoteClient::connectPressed() {
  const auto port = portOf(portText_);
  if (!port) {
    env_.ui().messageBox(QStringLiteral("The port must be a number from 1 to 65535."), QStringLiteral("Nephelon"));
    return;
  }
  if (const Status s = connectTo(address_, *port); !s) {
    env_.ui().messageBox(s.error(), QStringLiteral("Nephelon"));
    return;
  }
  connectionEnabled_ = false;
  downloadEnabled_ = true;
  settingsFile_.write(kData, QStringLiteral("RemoteIP"), address_);
  settingsFile_.write(kData, QStringLiteral("RemotePort"), portText_);
  // A settings file that cannot be written costs the saved address only.
  (void)settingsFile_.sync();
  emit changed();
}

Status RemoteClient::connectTo(const QString& host, quint16 port) {
  if (state_ == State::Gone) return Error(ErrorKind::Peer, QStringLiteral("The connection has been closed."));
  if (socket_->state() != QAbstractSocket::UnconnectedState) {
    return Error(ErrorKind::Other, QStringLiteral("The socket is already connecting or connected."));
  }
  // The default 8080 is often taken by another program: say which setting
  // chose the port and how to leave the choice to the system.
  binding_ = true;
  const bool bound = localPort_ == 0 || socket_->bind(QHostAddress::Any, localPort_);
  binding_ = false;
  if (!bound) {
    return Error(ErrorKind::Io,
                 QStringLiteral("cannot bind the local port %1 (Data/LocalPort): %2; set Data/LocalPort=0 in the "
                                "settings file to let the system choose")
                     .arg(localPort_)
                     .arg(socket_->errorString()));
  }
  peerClosed_ = false;
  ownClose_ = false;
  if (!entries_.empty() && (host != listHost_ || port != listPort_)) {
    // Another server's list would ask this one for the wrong sources.
    entries_.clear();
    emit entriesReplaced();
    emit changed();
  }
  listHost_ = host;
  listPort_ = port;
  socket_->connectToHost(host, port);
  if (socket_->state() == QAbstractSocket::UnconnectedState) return Error(ErrorKind::Peer, socket_->errorString());
  setState(State::Connecting);
  return success();
}

void RemoteClient::downloadPressed() {
  if (entries_.empty()) {
    (void)requestList();
    return;
  }
  download(dateOn_ ? std::vector<DateTime>{date_} : std::vector<DateTime>{});
}

void RemoteClient::download(const std::vector<DateTime>& days) {
  counts_.clear();
  countIndex_.clear();
  for (const Entry& e : entries_) {
    if (e.ticked) (void)countsFor(e);
  }
  const auto requestTicked = [this](std::optional<DateTime> day) {
    for (const Entry& e : entries_) {
      if (e.ticked) send(dataRequest(e.data, day));
    }
  };
  if (days.empty()) requestTicked(std::nullopt);
  for (const DateTime day : days) requestTicked(day);
  emit changed();
}

const DownloadCounts* RemoteClient::countsOf(qint32 remoteId) const {
  const auto i = countIndex_.constFind(remoteId);
  return i == countIndex_.cend() ? nullptr : &counts_[*i];
}

DownloadCounts& RemoteClient::countsFor(const Entry& entry) {
  const auto i = countIndex_.constFind(entry.data);
  if (i != countIndex_.cend()) return counts_[*i];
  countIndex_.insert(entry.data, counts_.size());
  counts_.push_back({entry.text, entry.data});
  return counts_.back();
}

bool RemoteClient::requestList() { return send(listRequest()); }

bool RemoteClient::requestClose() {
  if (socketConnected()) {
    if (state_ != State::Closing) {
      send(quitRequest());
      setState(State::Closing);
      if (quitWait_.interval() > 0) quitWait_.start();
    }
    return false;
  }
  unload();
  return true;
}

void RemoteClient::unload() {
  ownClose_ = true;
  if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->close();
  enterGone();
}

bool RemoteClient::send(const QByteArray& message) {
  // After "QT" the server reads nothing more; before the connection and
  // after it ended there is no one to read.
  if (!socketConnected() || state_ == State::Closing || state_ == State::Gone) return false;
  return socket_->write(message) == message.size();
}

void RemoteClient::onConnected() {
  connectionCaption_ = downloadCaption_ = QStringLiteral("Connected to ") + address_;
  setState(State::Connected);
  emit changed();
}

void RemoteClient::onDisconnected() {
  if (ownClose_) return;
  // The server's close: what it sent before still counts.
  peerClosed_ = true;
  pump();
}

void RemoteClient::onError(QAbstractSocket::SocketError error) {
  // The server closing its end is the close event, not an error.
  if (error == QAbstractSocket::RemoteHostClosedError || ownClose_ || binding_) return;
  const QString description = socket_->errorString();
  env_.reportError(QStringLiteral("Socket Error: "), description);
  emit socketError(description);
  // A connection never made leaves nothing to wait for; a connected
  // socket's error ends in its close event.
  if (state_ == State::Connecting) giveUp(description);
}

void RemoteClient::schedulePump() {
  if (pumpScheduled_) return;
  pumpScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    pumpScheduled_ = false;
    pump();
  });
}

bool RemoteClient::readSome() {
  if (ownClose_) return false;
  const qint64 available = socket_->bytesAvailable();
  if (available <= 0) return false;
  const QByteArray bytes = socket_->read(std::min(available, kReadChunkBytes));
  // A server still answering after "QT" is waited for.
  if (quitWait_.isActive()) quitWait_.start();
  if (!framer_.append(bytes)) {
    drop(QStringLiteral("A message from the server is longer than %1 bytes.").arg(framer_.maxMessageBytes()));
    return false;
  }
  if (const Status list = checkOpenList(bytes); !list) {
    drop(list.error());
    return false;
  }
  return true;
}

Status RemoteClient::checkOpenList(QByteArrayView arrived) {
  const QByteArrayView open = framer_.openMessage();
  if (framer_.openMessageNumber() != openNumber_) {
    // A terminator came with these bytes, so the open message began within them.
    openNumber_ = framer_.openMessageNumber();
    openTabs_ = open.count('\t');
  } else {
    openTabs_ += arrived.count('\t');
  }
  if (!open.startsWith("LS")) return success();
  return checkSourceListSize(open.size(), openTabs_);
}

void RemoteClient::pump() {
  // A nested loop (a modal box shown while a record is stored) may deliver
  // more data: it waits for the turn in progress.
  if (pumping_) {
    schedulePump();
    return;
  }
  pumping_ = true;
  bool more = false;
  store_.beginBatch();
  QElapsedTimer turn;
  turn.start();
  while (state_ != State::Gone && !failure_) {
    if (auto message = framer_.next()) {
      handleMessage(*message);
      // The readings after one that could not be stored are not tried.
      if (!handled_.empty() && handled_.back().outcome == StoreOutcome::Failed) break;
      if (turn.elapsed() >= kTurnMilliseconds) {
        more = true;
        break;
      }
    } else if (!readSome()) {
      break;
    }
  }
  finishBatch();
  pumping_ = false;
  if (failure_) {
    giveUp(*std::exchange(failure_, std::nullopt));
  } else if (more) {
    schedulePump();
  } else if (peerClosed_ && state_ != State::Gone) {
    // Everything the server sent has been handled; an unfinished message
    // at the end was cut off and is dropped.
    framer_.clear();
    enterGone();
  }
}

void RemoteClient::finishBatch() {
  const bool committed = store_.commitBatch();
  std::vector<Handled> handled;
  handled.swap(handled_);
  for (Handled& h : handled) {
    if (!committed && h.outcome == StoreOutcome::Stored) h.outcome = StoreOutcome::Failed;
    if (h.outcome == StoreOutcome::Failed && !failure_) {
      failure_ = QStringLiteral("a reading could not be stored in the local database");
    }
    if (h.entry >= entries_.size()) continue;
    countsFor(entries_[h.entry]).add(h.outcome);
    const bool there = h.outcome == StoreOutcome::Stored || h.outcome == StoreOutcome::AlreadyPresent;
    if (there) entries_[h.entry].ticked = false;
  }
  if (!handled.empty()) emit changed();
  for (const Handled& h : handled) emit recordHandled(static_cast<int>(h.entry), h.outcome);
}

void RemoteClient::handleMessage(const QByteArray& bytes) {
  if (bytes.size() < 2) return;  // no name: dropped
  if (bytes.startsWith("RQ")) {
    const QStringList fields = QString::fromUtf8(bytes).split(u'\t');
    if (fields.size() != kRecordFieldCount) return;
    const auto id = recordSourceId(fields[0]);
    if (!id) return;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].data != *id) continue;
      if (check_) {
        // A record without a valid minute goes on to storeRecord, which skips it.
        const auto when = RecordStore::recordTime(fields);
        if (when && !check_(i, *when)) {
          emit recordRefused(static_cast<int>(i));
          return;
        }
      }
      const QString name = entries_[i].text;
      // The tick is cleared when the batch is committed.
      handled_.push_back({i, store_.store(name, fields)});
      return;
    }
  } else if (bytes.startsWith("LS")) {
    // The records before the list belong to the entries it replaces.
    finishBatch();
    if (failure_) return;
    store_.beginBatch();
    auto sources = parseSourceList(QString::fromUtf8(bytes));
    if (!sources) {
      drop(sources.error());
      return;
    }
    entries_.clear();
    for (const RemoteSource& s : sources.value()) entries_.push_back({s.name, s.id, false});
    emit entriesReplaced();
    emit changed();
  }
}

void RemoteClient::drop(const QString& description) {
  env_.reportError(QStringLiteral("Socket Error: "), description);
  ownClose_ = true;
  framer_.clear();
  socket_->abort();
  emit socketError(description);
  // Only called while pumping: the turn's records are committed first.
  if (!failure_) failure_ = description;
}

void RemoteClient::giveUp(const QString& description) {
  if (state_ == State::Gone) return;
  if (state_ == State::Closing) {
    // The window was closing anyway.
    unload();
    return;
  }
  ownClose_ = true;
  framer_.clear();
  if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
  peerClosed_ = false;
  connectionEnabled_ = true;
  downloadEnabled_ = false;
  connectionCaption_ = kConnectionCaption;
  downloadCaption_ = kDownloadCaption;
  setState(State::NotConnected);
  emit changed();
  emit failed(description);
}

void RemoteClient::setState(State state) {
  if (state_ == state) return;
  state_ = state;
  emit stateChanged(state);
}

void RemoteClient::enterGone() {
  quitWait_.stop();
  if (state_ == State::Gone) return;
  setState(State::Gone);
  emit gone();
}

}  // namespace nephelon

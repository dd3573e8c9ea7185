#pragma once
// The remote data client without its window: the connection and download
// fields, the list of the server's sources with their ticks, the states of
// the window, and the handling of everything the server sends. The window
// binds its widgets to these fields and forwards its buttons and its close
// request; the fetch command drives the same object without a window.
//
// States: NotConnected (after load) -> Connecting (connectTo accepted) ->
// Connected (the socket's connected event) -> Closing (close requested
// while connected: "QT" sent) -> Gone (the server closed the connection,
// or the window unloaded). A socket error is reported as "Socket Error: ".
// A failed attempt goes back to NotConnected with the connection panel
// enabled, so Connect can try again: a socket error while connecting
// (refused, timed out, no such host), a protocol error (below), or a reading
// that could not be stored (the turn stops there, the rows before it are
// kept, and the connection is closed without "QT"). The list and its ticks
// stay for the next attempt at the same server; connecting to another
// empties it.
//
// Each download counts, per source, what became of its readings
// (DownloadCounts), once their batch is committed; the counts start again
// with the next download and outlast a failure.
//
// Nothing is ever written to a socket that is not connected, and no request
// is sent after "QT". With a quit wait set, a server that sends nothing for
// that long after "QT" is not waited for any more: the client closes the
// connection itself and goes Gone, so a server that never answers cannot
// hold the window open.
//
// Receiving never blocks the event loop: messages are handled in turns of
// at most kTurnMilliseconds, the rest continues in a later turn, each
// message exactly once and in order (also when a handler shows a modal box
// that runs a nested loop). The records of one turn are stored in one
// transaction; their ticks are cleared, and recordHandled emitted, once it
// is committed. When the server closes, what it sent before is
// handled first, then the state becomes Gone.
//
// Memory is bounded: the socket buffers at most kSocketBufferBytes, the
// client reads from it in pieces of kReadChunkBytes only when the messages
// read so far are handled, and one message may be at most
// MessageFramer::kDefaultMaxMessageBytes (16 MiB); a longer one drops the
// connection with "Socket Error: ". So does a source list beyond its bounds
// (kMaxListNames names or kMaxListBytes, RemoteProtocol.h), as soon as the
// part that has arrived passes one.

#include "core/Env.h"
#include "core/Result.h"
#include "remote/DownloadCounts.h"
#include "remote/MessageFramer.h"
#include "remote/RecordStore.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace nephelon {

class SettingsStore;

class RemoteClient : public QObject {
  Q_OBJECT

 public:
  enum class State { NotConnected, Connecting, Connected, Closing, Gone };

  // One entry of the server's list: the source's name, the server's
  // identifier, the tick.
  struct Entry {
    QString text;
    qint32 data = 0;
    bool ticked = false;
  };

  static constexpr int kTurnMilliseconds = 20;
  static constexpr qint64 kSocketBufferBytes = 1024 * 1024;
  static constexpr qint64 kReadChunkBytes = 256 * 1024;
  // The address proposed before any connection was saved.
  static constexpr const char* kDefaultAddress = "127.0.0.1";

  // primaryDb: where storeRecord writes. The store gives RemoteIP,
  // RemotePort and LocalPort and receives RemoteIP and RemotePort.
  RemoteClient(const Env& env, SettingsStore& store, QString primaryDb,
               qsizetype maxMessageBytes = MessageFramer::kDefaultMaxMessageBytes, QObject* parent = nullptr);
  ~RemoteClient() override;

  // Window load: address and port from the settings, the local port, the
  // frames, today's date switched off.
  void load();

  // The server's address and port as typed.
  [[nodiscard]] const QString& address() const { return address_; }
  void setAddress(const QString& text);
  [[nodiscard]] const QString& portText() const { return portText_; }
  void setPortText(const QString& text);
  // The connection and the download panels: enabled states and captions.
  [[nodiscard]] bool connectionEnabled() const { return connectionEnabled_; }
  [[nodiscard]] bool downloadEnabled() const { return downloadEnabled_; }
  [[nodiscard]] const QString& connectionCaption() const { return connectionCaption_; }
  [[nodiscard]] const QString& downloadCaption() const { return downloadCaption_; }
  // The server's sources, each with its tick.
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  void setTicked(std::size_t index, bool ticked);
  // The day to download, and whether it is switched on.
  [[nodiscard]] DateTime date() const { return date_; }
  void setDate(DateTime day);
  [[nodiscard]] bool dateOn() const { return dateOn_; }
  void setDateOn(bool on);
  // The local port the socket is bound to; 0 for any.
  [[nodiscard]] quint16 localPort() const { return localPort_; }

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] bool socketConnected() const;

  // Connect: the port text rounded to an integer (1..65535, else a
  // message box and nothing else), then connectTo; when accepted the panels
  // swap and RemoteIP and RemotePort are saved as typed.
  void connectPressed();
  // Binds the local port and starts connecting. The reason when the socket
  // refuses at once (already in use, the local port taken); connectPressed
  // shows it in a message box.
  [[nodiscard]] Status connectTo(const QString& host, quint16 port);
  // Download: "LS" while the list is empty, else download() of the date
  // when it is switched on.
  void downloadPressed();
  // A new download: the counts start again with one of nothing for each
  // ticked entry, then for each day (none: the server's today) one request
  // per ticked entry in list order.
  void download(const std::vector<DateTime>& days);
  // The counts of the last download, in the order of its entries, then of
  // sources whose readings came unasked; countsOf finds one by the server's id.
  [[nodiscard]] const std::vector<DownloadCounts>& downloadCounts() const { return counts_; }
  [[nodiscard]] const DownloadCounts* countsOf(qint32 remoteId) const;
  // "LS" whatever the list holds; false when not connected.
  bool requestList();
  // The window's close request: while connected, "QT" is sent and the close
  // is cancelled (false); otherwise the window unloads now (true).
  [[nodiscard]] bool requestClose();
  // Window unload: the socket is closed if it is not; the state is Gone.
  void unload();
  // How long to wait, after "QT", for a server that sends nothing before
  // closing here; 0 (the default) waits as long as it takes.
  void setQuitWait(int milliseconds) { quitWait_.setInterval(milliseconds); }

  // Which records may be stored: called for a record of entries()[entry]
  // with a valid reading time; false refuses it (nothing is stored,
  // recordRefused tells). Without a check every record of a listed source is
  // handed to storeRecord, as the window does.
  using RecordCheck = std::function<bool(std::size_t entry, DateTime when)>;
  void setRecordCheck(RecordCheck check) { check_ = std::move(check); }

  [[nodiscard]] RecordStore& recordStore() { return store_; }
  // Bytes received and not yet handled.
  [[nodiscard]] qsizetype pendingBytes() const { return framer_.pendingBytes(); }

 signals:
  // A field, caption, enabled state, tick or the date changed.
  void changed();
  void stateChanged(nephelon::RemoteClient::State state);
  // An "LS" reply replaced the list.
  void entriesReplaced();
  // A record for entries()[entry] was handed to storeRecord.
  void recordHandled(int entry, nephelon::StoreOutcome outcome);
  // A record for entries()[entry] was refused by the record check.
  void recordRefused(int entry);
  // A socket error was reported.
  void socketError(const QString& description);
  // An attempt failed and the state is NotConnected again (after
  // socketError where there was one).
  void failed(const QString& description);
  // The window is to unload (the server closed the connection).
  void gone();

 private:
  void onConnected();
  void onDisconnected();
  void onError(QAbstractSocket::SocketError error);
  void pump();
  void schedulePump();
  [[nodiscard]] bool readSome();
  // The source list still arriving within its bounds (checkSourceListSize),
  // counting only the bytes that just arrived.
  [[nodiscard]] Status checkOpenList(QByteArrayView arrived);
  void handleMessage(const QByteArray& message);
  // Commits the records of the turn, then clears their ticks and tells.
  void finishBatch();
  bool send(const QByteArray& message);
  void drop(const QString& description);
  // Ends a failed attempt: back to NotConnected.
  void giveUp(const QString& description);
  [[nodiscard]] DownloadCounts& countsFor(const Entry& entry);
  void setState(State state);
  void enterGone();

  const Env& env_;
  SettingsStore& settingsFile_;
  RecordStore store_;
  MessageFramer framer_;
  RecordCheck check_;
  std::unique_ptr<QTcpSocket> socket_;
  QTimer quitWait_;

  QString address_;
  QString portText_;
  bool connectionEnabled_ = true;
  bool downloadEnabled_ = false;
  QString connectionCaption_;
  QString downloadCaption_;
  std::vector<Entry> entries_;
  QString listHost_;  // the server the list came from
  quint16 listPort_ = 0;
  std::vector<DownloadCounts> counts_;
  QHash<qint32, std::size_t> countIndex_;  // server id -> counts_
  DateTime date_;
  bool dateOn_ = false;
  quint16 localPort_ = 0;
  State state_ = State::NotConnected;

  struct Handled {
    std::size_t entry;
    StoreOutcome outcome;
  };
  std::vector<Handled> handled_;  // records of this turn, not yet committed
  // The open message's number (MessageFramer) and its TABs counted so far.
  quint64 openNumber_ = 0;
  qsizetype openTabs_ = 0;
  bool pumping_ = false;
  bool pumpScheduled_ = false;
  bool peerClosed_ = false;  // the server closed: drain, then Gone
  bool ownClose_ = false;    // we closed or dropped: no Gone from the socket
  bool binding_ = false;     // a refused bind is connectTo's answer, not a socket error
  // Why the attempt ends, once the turn in progress is over.
  std::optional<QString> failure_;
};

}  // namespace nephelon

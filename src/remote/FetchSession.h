#pragma once
// One fetch from a remote server without a window, on the remote client:
// connect, ask for the list, tick the wanted sources (all when none is
// named), request them, store what arrives through storeRecord, then quit.
//
// The protocol marks no end of a source's readings, but the server answers
// in order: a second "LS" sent after the data requests comes back only after
// every reading asked for, so its answer says the transfer is complete; only
// then is "QT" sent. A connection that ends before that answer (server
// killed, network gone) is a failed fetch; the rows stored until then are
// complete rows, and fetching again adds only what is missing.
//
// A requested source is fetched when the server lists it, a local source of
// the same name exists, and none of its readings failed to be stored.

#include "core/DateTime.h"
#include "core/Env.h"
#include "remote/RemoteClient.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <optional>
#include <vector>

namespace nephelon {

class SettingsStore;

class FetchSession : public QObject {
  Q_OBJECT

 public:
  struct Tally {
    QString name;
    qint32 remoteId = 0;
    bool localSource = false;  // a local source of that name exists
    int stored = 0;
    int present = 0;
    int skipped = 0;  // no valid date and time
    int failed = 0;
  };

  struct Options {
    QString host;
    quint16 port = 5850;
    QStringList sources;           // empty: every source of the server
    // The days to fetch, requested one after the other on one connection;
    // empty: the server's today.
    std::vector<DateTime> days;
    int idleTimeoutMilliseconds = 60000;
    qsizetype maxMessageBytes = MessageFramer::kDefaultMaxMessageBytes;
  };

  FetchSession(const Env& env, SettingsStore& store, QString primaryDb, Options options, QObject* parent = nullptr);

  // Starts; finished() follows, also when the connection cannot be made.
  void start();
  // Ends the fetch now (a stop signal): the connection is closed.
  void cancel(const QString& why);

  [[nodiscard]] bool done() const { return done_; }
  [[nodiscard]] bool ok() const;
  [[nodiscard]] const std::vector<Tally>& tallies() const { return tallies_; }
  // Names asked for that the server does not list.
  [[nodiscard]] const QStringList& missing() const { return missing_; }
  // Why the transfer did not complete; empty when it did.
  [[nodiscard]] const QString& failure() const { return failure_; }
  [[nodiscard]] RemoteClient& client() { return client_; }

 signals:
  void finished(bool ok);

 private:
  enum class Phase { Connecting, Listing, Receiving, Quitting };
  void onConnected();
  void onList();
  void onRecord(int entry, StoreOutcome outcome);
  void onSocketError(const QString& description);
  void onGone();
  void fail(const QString& why);

  const Env& env_;
  QString primaryDb_;
  Options options_;
  RemoteClient client_;
  QTimer idle_;
  Phase phase_ = Phase::Connecting;
  std::vector<Tally> tallies_;
  std::vector<int> tallyOfEntry_;  // entry index -> tally index, -1 none
  QStringList missing_;
  QString failure_;
  bool complete_ = false;
  bool done_ = false;
};

}  // namespace nephelon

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
// the same name exists, and none of its readings failed to be stored (the
// first that fails ends the fetch, as it ends the client's attempt). Names
// match without regard to letter case; a name the server lists exactly
// takes only that source.
//
// Only what was asked for is stored: records of the requested days (today
// on this machine's clock when none is given) of the requested sources.
// Records of other days, and of sources not asked for, are counted and
// skipped. A fetch has an overall deadline: a peer that never ends the
// transfer (or ends it too slowly, or trickles its bytes) makes it fail,
// with the complete rows stored until then. Long work between two turns of
// the event loop (the local sources of a long list) looks at the deadline
// itself.

#include "core/DateTime.h"
#include "core/Env.h"
#include "remote/RemoteClient.h"

#include <QDeadlineTimer>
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
    // The client's counts of the source while its readings are received;
    // they name it and give its server id.
    DownloadCounts counts;
    bool localSource = false;  // a local source of that name exists
    int otherDays = 0;         // of a day not asked for
  };

  static constexpr int kDefaultDeadlineMilliseconds = 300 * 1000;

  struct Options {
    QString host;
    quint16 port = 5850;
    QStringList sources;  // empty: every source of the server
    // The days to fetch, requested one after the other on one connection;
    // empty: the server's today.
    std::vector<DateTime> days;
    int idleTimeoutMilliseconds = 60000;
    // The whole fetch, from start() to the server's close.
    int deadlineMilliseconds = kDefaultDeadlineMilliseconds;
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
  // Records received for sources that were not requested (not stored).
  [[nodiscard]] int unrequestedRecords() const { return unrequested_; }
  // Why the transfer did not complete; empty when it did.
  [[nodiscard]] const QString& failure() const { return failure_; }
  [[nodiscard]] RemoteClient& client() { return client_; }

 signals:
  void finished(bool ok);

 private:
  enum class Phase { Connecting, Listing, Receiving, Quitting };
  void onConnected();
  void onList();
  void onRecord(int entry);
  // The record check: the entry was requested and the day is one asked for.
  [[nodiscard]] bool wanted(std::size_t entry, DateTime when) const;
  void onRefused(int entry);
  [[nodiscard]] Tally* requestedTally(int entry);
  void onSocketError(const QString& description);
  void onGone();
  void fail(const QString& why);
  [[nodiscard]] QString timedOut() const;

  const Env& env_;
  QString primaryDb_;
  Options options_;
  RemoteClient client_;
  QTimer idle_;
  QTimer deadline_;
  QDeadlineTimer expiry_;  // the same deadline, for work that no timer can interrupt
  Phase phase_ = Phase::Connecting;
  std::vector<Tally> tallies_;
  std::vector<int> tallyOfEntry_;       // entry index -> tally index, -1 none
  std::vector<DateTime> expectedDays_;  // set when the data requests go out
  QStringList missing_;
  int unrequested_ = 0;
  QString failure_;
  bool complete_ = false;
  bool done_ = false;
};

}  // namespace nephelon

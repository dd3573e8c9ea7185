/*
 * Runs one download as a chain of client signals: start() connects, onConnected() asks for the
 * list, and onList() matches names, ticks entries and sends the requests. phase_ tells the first
 * list, which starts the transfer, from the second, which ends it, and lets records count only in
 * between. Answers restart the idle timer, while the deadline runs on. finished() is emitted only
 * by onGone(), once, guarded by done_.
 */
#include "remote/FetchSession.h"

#include "db/Database.h"

#include <QSet>
#include <algorithm>

namespace nephelon {

// client_ is declared after primaryDb_ and options_, so the path is copied before it is moved on,
// and the limit is read from options_, not from the moved-from parameter.
FetchSession::FetchSession(const Env& env, SettingsStore& store, QString primaryDb, Options options, QObject* parent)
    : QObject(parent),
      env_(env),
      primaryDb_(primaryDb),
      options_(std::move(options)),
      client_(env, store, std::move(primaryDb), options_.maxMessageBytes) {
  idle_.setSingleShot(true);
  idle_.setInterval(options_.idleTimeoutMilliseconds);
  connect(&idle_, &QTimer::timeout, this, [this] {
    fail(QStringLiteral("no answer from the server for %1 s").arg(options_.idleTimeoutMilliseconds / 1000.0));
  });
  deadline_.setSingleShot(true);
  deadline_.setInterval(options_.deadlineMilliseconds);
  connect(&deadline_, &QTimer::timeout, this, [this] { fail(timedOut()); });
  client_.setRecordCheck([this](std::size_t entry, DateTime when) { return wanted(entry, when); });
  connect(&client_, &RemoteClient::recordRefused, this, &FetchSession::onRefused);
  connect(&client_, &RemoteClient::stateChanged, this, [this](RemoteClient::State s) {
    if (s == RemoteClient::State::Connected) onConnected();
  });
  connect(&client_, &RemoteClient::entriesReplaced, this, &FetchSession::onList);
  connect(&client_, &RemoteClient::recordHandled, this, &FetchSession::onRecord);
  connect(&client_, &RemoteClient::socketError, this, &FetchSession::onSocketError);
  connect(&client_, &RemoteClient::failed, this, &FetchSession::fail);
  connect(&client_, &RemoteClient::gone, this, &FetchSession::onGone);
}

// Malformed readings and those of other days do not spoil the result; a missing name, an absent
// local source or a failed store does.
bool FetchSession::ok() const {
  if (!complete_ || !missing_.isEmpty()) return false;
  for (const Tally& t : tallies_) {
    if (!t.localSource || t.counts.failed > 0) return false;
  }
  return true;
}

void FetchSession::start() {
  client_.load();
  // The timers run before connectTo(), so waiting for the connection is bounded too.
  idle_.start();
  deadline_.start();
  expiry_.setRemainingTime(options_.deadlineMilliseconds);
  if (const Status s = client_.connectTo(options_.host, options_.port); !s) fail(s.error());
}

void FetchSession::cancel(const QString& why) { fail(why); }

QString FetchSession::timedOut() const {
  return QStringLiteral("the transfer was not complete within %1 s").arg(options_.deadlineMilliseconds / 1000.0);
}

void FetchSession::onConnected() {
  idle_.start();
  phase_ = Phase::Listing;
  client_.downloadPressed();  // the list is empty: "LS"
}

void FetchSession::onList() {
  idle_.start();
  if (phase_ == Phase::Receiving) {
    // Everything requested before this list has arrived.
    complete_ = true;
    phase_ = Phase::Quitting;
    (void)client_.requestClose();
    return;
  }
  if (phase_ != Phase::Listing) return;

  const auto& entries = client_.entries();
  tallyOfEntry_.assign(entries.size(), -1);
  // Sets, so a long list costs linear time.
  QSet<QString> listedNames;
  for (const auto& e : entries) listedNames.insert(e.text);
  // A name asked for matches letter case aside, as the local source is
  // found; when the server lists it exactly, only that one.
  const auto requested = [&](const QString& text) {
    return std::any_of(options_.sources.begin(), options_.sources.end(), [&](const QString& name) {
      // Asked for "garden", a list with only "Garden" matches it; a list with both yields "garden"
      // alone.
      return name == text || (name.compare(text, Qt::CaseInsensitive) == 0 && !listedNames.contains(name));
    });
  };
  QSet<QString> found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool wanted = options_.sources.isEmpty() || requested(entries[i].text);
    // Of entries with the same name only the first gets a tally; the others keep -1 and are not
    // ticked.
    if (!wanted || found.contains(entries[i].text)) continue;
    found.insert(entries[i].text);
    tallyOfEntry_[i] = static_cast<int>(tallies_.size());
    tallies_.push_back({{entries[i].text, entries[i].data}});
  }
  for (const QString& name : options_.sources) {
    const bool matched = std::any_of(tallies_.begin(), tallies_.end(), [&](const Tally& t) {
      return t.counts.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (!matched) missing_ << name;
  }
  // Which names have a local source: only those are worth requesting. The
  // deadline holds here too, where no timer can fire.
  bool late = false;
  const Status s =
      withDatabase(env_, primaryDb_, QStringLiteral("Database Read Error: "), [&](const Database& db) -> Status {
        for (Tally& t : tallies_) {
          if (expiry_.hasExpired()) {
            // The lambda still returns success after this, so only the flag tells an expired
            // deadline from a finished loop.
            late = true;
            break;
          }
          auto id = RecordStore::localSourceId(db, t.counts.name);
          if (!id) return id.failure();
          t.localSource = id.value().has_value();
        }
        return success();
      });
  if (late) {
    fail(timedOut());
    return;
  }
  if (!s) {
    fail(QStringLiteral("the local database could not be read"));
    return;
  }
  bool any = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int t = tallyOfEntry_[i];
    const bool tick = t >= 0 && tallies_[static_cast<std::size_t>(t)].localSource;
    client_.setTicked(i, tick);
    any = any || tick;
  }
  // Nothing can be requested, so the transfer counts as complete at once; ok() still returns false
  // if a name is missing or lacks a local source.
  if (!any) {
    complete_ = true;
    phase_ = Phase::Quitting;
    (void)client_.requestClose();
    return;
  }
  // Set before the requests go out, since wanted() refuses every record outside this phase.
  phase_ = Phase::Receiving;
  expectedDays_ = options_.days;
  // The day is fixed once, so a fetch that runs past midnight keeps accepting the day on which the
  // list came.
  if (expectedDays_.empty()) expectedDays_ = {env_.clock().now().date()};
  client_.download(options_.days);
  client_.requestList();
}

FetchSession::Tally* FetchSession::requestedTally(int entry) {
  if (phase_ != Phase::Receiving || entry < 0 || static_cast<std::size_t>(entry) >= tallyOfEntry_.size()) {
    return nullptr;
  }
  const int t = tallyOfEntry_[static_cast<std::size_t>(entry)];
  if (t < 0 || !tallies_[static_cast<std::size_t>(t)].localSource) return nullptr;
  return &tallies_[static_cast<std::size_t>(t)];
}

bool FetchSession::wanted(std::size_t entry, DateTime when) const {
  if (phase_ != Phase::Receiving || entry >= tallyOfEntry_.size()) return false;
  const int t = tallyOfEntry_[entry];
  if (t < 0 || !tallies_[static_cast<std::size_t>(t)].localSource) return false;
  return std::find(expectedDays_.begin(), expectedDays_.end(), when.date()) != expectedDays_.end();
}

void FetchSession::onRefused(int entry) {
  idle_.start();
  // Refusals of both kinds arrive here: an entry with a usable tally was refused for its day, any
  // other counts as unrequested.
  if (Tally* tally = requestedTally(entry)) {
    ++tally->otherDays;
  } else {
    ++unrequested_;
  }
}

void FetchSession::onRecord(int entry) {
  idle_.start();
  // Only what arrives while receiving is the fetch's: the client counts the rest too.
  if (Tally* tally = requestedTally(entry)) {
    // The client's running totals replace the copy instead of adding to it; otherDays lies outside
    // counts and survives.
    if (const DownloadCounts* counts = client_.countsOf(tally->counts.remoteId)) tally->counts = *counts;
  }
}

void FetchSession::onSocketError(const QString& description) {
  // An error that leaves the socket connected does not end the fetch.
  if (!client_.socketConnected()) fail(description);
}

void FetchSession::onGone() {
  if (done_) return;
  if (!complete_ && failure_.isEmpty())
    failure_ = QStringLiteral("the server closed the connection before the transfer was complete");
  done_ = true;
  idle_.stop();
  deadline_.stop();
  emit finished(ok());
}

void FetchSession::fail(const QString& why) {
  if (done_) return;
  // The first reason stays, and being set before unload() it keeps onGone() from putting its
  // general text there.
  if (failure_.isEmpty()) failure_ = why;
  // Even a fetch whose second list has come fails if the deadline passes before the connection is
  // gone.
  complete_ = false;
  client_.unload();  // Gone: onGone finishes
  // Finishes here when unload() has not already led to onGone().
  if (!done_) onGone();
}

}  // namespace nephelon

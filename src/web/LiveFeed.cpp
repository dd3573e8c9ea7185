/*
 * Polls on a timer for three kinds of change and hands each to the publish callback as a named
 * event with JSON. Each poll compares the alarm file and every loaded source's file with what was
 * last seen, while the source list and the databases are looked at only on some ticks. The first
 * look at anything only records a baseline, so events tell of changes and not of the state found
 * at the start.
 */
#include "web/LiveFeed.h"

#include "core/DateFormat.h"
#include "sources/SourceRefresh.h"

#include "alarm/AlarmState.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "web/LiveReadings.h"
#include "web/QuietEnv.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace nephelon {

LiveFeed::LiveFeed(Clock& clock, const Settings& settings, Publish publish, QObject* parent)
    : QObject(parent), clock_(clock), settings_(settings), publish_(std::move(publish)) {
  timer_.setInterval(kFilePollMs);
  connect(&timer_, &QTimer::timeout, this, &LiveFeed::poll);
}

// Polls at once instead of after one interval; with the count at 0 that poll also loads the
// sources and reads the databases. What was seen before a stop() is kept, so a change made in
// between is published now.
void LiveFeed::start() {
  ticks_ = 0;
  poll();
  timer_.start();
}

void LiveFeed::stop() { timer_.stop(); }

void LiveFeed::poll() {
  if (ticks_ % kTicksPerSourcesReload == 0) reloadSources();
  const bool databases = ticks_ % kTicksPerDatabasePoll == 0;
  ++ticks_;
  watchAlarms();
  sources_.forEach([&](const LoadedSource& loaded) {
    // Keyed by the source's ID, so the baselines survive a reload that replaces the source list.
    Seen& seen = seen_[loaded.source.sourceID];
    watchFile(loaded.source, seen);
    if (databases) watchHistory(loaded.source, seen);
  });
}

void LiveFeed::reloadSources() {
  QuietEnv quiet(clock_);
  SourceCollection fresh;
  // A list that cannot be read keeps the sources watched so far.
  if (!loadEnabledSources(quiet.env(), settings_.data().database, fresh)) return;
  sources_ = std::move(fresh);
}

void LiveFeed::watchFile(const Source& source, Seen& seen) {
  const QByteArray now = currentFileMark(source);
  const bool first = !seen.file.has_value();
  if (!first && *seen.file == now) return;
  // Stored before the reading is taken, so a file that changes during the read has another mark at
  // the next poll.
  seen.file = now;
  if (first) return;
  QuietEnv quiet(clock_);
  publish_(QByteArrayLiteral("reading"), currentJson(readLiveReading(quiet.env(), settings_, source), nullptr));
}

void LiveFeed::watchHistory(const Source& source, Seen& seen) {
  if (source.sourceDatabase.isEmpty()) return;
  std::optional<DateTime> newest;
  const Status read = reads_.onDatabase(
      source.sourceDatabase,
      [&](const Database& db) -> Status {
        auto rows = db.query(QStringLiteral("SELECT Max(DateRead) FROM History WHERE SourceID = ") +
                             QString::number(source.dataID));
        if (!rows) return rows.failure();
        // Max over no rows still gives one row, holding NULL. The first test is for a failed read,
        // the second for the NULL itself.
        auto none = rows.value().isNull(0);
        if (!none) return none.failure();
        if (none.value()) return success();
        auto when = rows.value().dateTime(0);
        if (!when) return when.failure();
        newest = when.value();
        return success();
      },
      Access::ReadOnly);
  if (!read) return;  // tried again at the next poll
  const QByteArray time = newest ? isoDateTime(*newest).toUtf8() : QByteArray();
  const bool first = !seen.newest.has_value();
  if (!first && *seen.newest == time) return;
  // An empty history is stored as an empty time, which counts as seen: the first record logged
  // later is therefore published.
  seen.newest = time;
  if (first || !newest) return;
  const QJsonObject logged{{QStringLiteral("source"), source.sourceID},
                           {QStringLiteral("time"), QString::fromUtf8(time)}};
  publish_(QByteArrayLiteral("logged"), QJsonDocument(logged).toJson(QJsonDocument::Compact));
}

namespace {

bool holds(const std::vector<AlarmEvent>& alarms, const AlarmEvent& event) {
  return std::any_of(alarms.begin(), alarms.end(), [&](const AlarmEvent& a) { return sameAlarm(a, event); });
}

}  // namespace

void LiveFeed::watchAlarms() {
  if (alarmStatePath_.isEmpty()) return;
  // Its bytes, not its time and size: a rewrite within the file system's
  // time resolution can keep both. The file is small.
  QFile file(alarmStatePath_);
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("none");
  if (alarmFile_ && *alarmFile_ == bytes) return;
  // A file this program did not write is looked at again next time.
  const Result<std::vector<AlarmEvent>> read = readRaisedAlarms(alarmStatePath_);
  if (!read) return;
  const bool first = !alarmFile_.has_value();
  alarmFile_ = bytes;
  std::vector<AlarmEvent> before = std::move(raised_);
  raised_ = read.value();
  if (first) return;
  const auto tell = [this](const AlarmEvent& event) {
    publish_(QByteArrayLiteral("alarm"), QJsonDocument(alarmJson(event)).toJson(QJsonDocument::Compact));
  };
  // With A and B raised before and B and C now, A is told as cleared, C as raised, and B not at
  // all.
  for (const AlarmEvent& was : before) {
    if (holds(raised_, was)) continue;
    AlarmEvent cleared = was;
    cleared.on = false;
    cleared.value.reset();
    cleared.time = isoDateTime(clock_.now());
    tell(cleared);
  }
  for (const AlarmEvent& now : raised_) {
    if (!holds(before, now)) tell(now);
  }
}

}  // namespace nephelon

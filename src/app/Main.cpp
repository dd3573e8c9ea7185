#include "app/Main.h"

#include "sources/SourceRefresh.h"
#include "sources/SourceTable.h"
#include "db/Database.h"
#include "export/RssExport.h"
#include "prefs/FavouriteExports.h"
#include "prefs/Settings.h"

#include <algorithm>
#include <cmath>

namespace nephelon {

namespace {

const QString kSourcesKind = QStringLiteral("sources");
constexpr qint64 kMillisecondsPerMinute = 60 * 1000;
constexpr int kMinutesPerDay = 24 * 60;

}  // namespace

std::optional<qint32> SourceSelector::selectedSourceID() const {
  if (selected < 0 || static_cast<std::size_t>(selected) >= list.items.size()) return std::nullopt;
  return list.items[static_cast<std::size_t>(selected)].itemData;
}

Main::Main(const Env& env, const Settings& settings, const FavouriteExports& exports, GraphOperations& graph,
           TrayIcon& tray, QObject* parent)
    : QObject(parent),
      env_(env),
      gate_(env),
      sourceEnv_(env.clock(), env.ui(), gate_),
      settings_(settings),
      exports_(exports),
      graph_(graph),
      tray_(tray) {
  timer_.setInterval(kTickMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &Main::onTick);
}

void Main::startUp() {
  // The settings are made and loaded by whoever made this object; its
  // load runs first, so every step below reads the settings in force.
  sources_.clear();
  (void)loadConfiguration();
  tray_.install();
  graph_.applyScreenColours(settings_.colour().screenText, settings_.colour().screenBack);

  const DateTime today = env_.clock().now().date();
  setGraphTo(today);
  setGraphFrom(today.addDays(-1));
  setWindDay(today);
  setMaxMinTo(today);
  {
    // One month before the To date, on the same day of the month where it
    // exists, else the month's last day.
    const auto c = today.civil();
    int year = c.year;
    int month = c.month - 1;
    if (month < 1) {
      month = 12;
      --year;
    }
    int day = c.day;
    std::optional<DateTime> start;
    while (!(start = DateTime::fromCivil(year, month, day)) && day > 28) --day;
    setMaxMinFrom(start.value_or(today.addDays(-30)));
  }
  setRainMonth(today);
  graph_.prepareGraph();

  if (settings_.misc().firstRun) {
    env_.ui().messageBox(
        QStringLiteral("Welcome to Nephelon\r\n\r\nPlease setup your preferences under the Options Menu"),
        QStringLiteral("New Setup"), MessageIcon::Information);
  } else {
    fillSelectors();
    if (const auto fav = graph_.firstFavourite()) {
      (void)graph_.loadFav(*fav);  // a failure is reported; what loaded is drawn
      (void)graph_.refreshGraph();
    }
  }

  nextCycle_ = getNextCycle();
  updateStatus([this](CycleStatus& s) { s.nextCycle = nextCycle_.local; });
  tickCounter_ = 0;
  setTimerEnabled(true);
}

void Main::fillSelectors() {
  const QString db = settings_.data().database;
  for (SourceSelector* s : {&currentSourceSelector_, &windSourceSelector_, &rainSourceSelector_, &maxMinSourceSelector_,
                            &recordsSourceSelector_, &testSourceSelector_}) {
    (void)fillSourceCombo(env_, db, s->list, kSourcesKind, QString());
    s->selected = -1;
  }
  for (SourceSelector* s : {&windSourceSelector_, &rainSourceSelector_, &maxMinSourceSelector_, &recordsSourceSelector_,
                            &testSourceSelector_}) {
    if (!s->list.items.empty()) s->selected = 0;
  }
  if (!currentSourceSelector_.list.items.empty()) currentSourceClicked(0);
}

void Main::shutDown() {
  setTimerEnabled(false);
  tray_.remove();
}

bool Main::loadConfiguration() {
  const QString db = settings_.data().database;
  // Each source's row is read on the listing's connection; a row that does
  // not load is reported, as loading it alone would, once the connection
  // is released, and left out.
  std::vector<QString> unread;
  const Status listed = withDatabase(env_, db, QStringLiteral("Get INI Error: "), [&](const Database& d) -> Status {
    graph_.loadFavouritesMenu();
    sources_.clear();
    failed_.clear();
    return readSources(d, db, false, sources_, unread);
  });
  for (const QString& why : unread) sourceEnv_.reportError(sourceReadErrorTitle(), why);
  return listed.ok();
}

Main::CycleTime Main::getNextCycle() const {
  return cycleBoundary(env_.clock().epochMs() + qint64{settings_.data().intervalMinutes()} * kMillisecondsPerMinute);
}

Main::CycleTime Main::cycleBoundary(qint64 epochMs) {
  // Back to the minute, then a minute at a time until the local time is on
  // the grid. Stepping on the absolute time line means only moments that
  // happen are tried, so a local time the clocks skipped never comes out.
  const QDateTime given = QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime);
  qint64 t = epochMs - (given.time().second() * 1000 + given.time().msec());
  for (int step = 0; step < kMinutesPerDay; ++step, t -= kMillisecondsPerMinute) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(t, Qt::LocalTime);
    if (local.time().minute() % 10 == 0 && local.time().second() == 0) return {t, DateTime::fromQDateTime(local)};
  }
  // Only a zone whose offset is not whole minutes gets here: the given time.
  return {epochMs, DateTime::fromQDateTime(given)};
}

void Main::currentSourceClicked(int index) {
  currentSourceSelector_.selected = index;
  const auto id = currentSourceSelector_.selectedSourceID();
  LoadedSource* loaded = id ? sources_.loaded(*id) : nullptr;
  // A listed source whose row did not load has no object: show an empty reading.
  if (loaded != nullptr && refreshSource(sourceEnv_, loaded->source, loaded->latest)) {
    tellObservers([&](ReadingObserver& o) { o.currentRead(loaded->source, loaded->latest); });
    panel_.showCurrent(loaded->latest);
  } else {
    panel_.showCurrent(Reading());
  }
}

void Main::setTimerEnabled(bool enabled) {
  if (enabled) {
    timer_.start();
  } else {
    timer_.stop();
  }
  updateStatus([enabled](CycleStatus& s) { s.paused = !enabled; });
}

void Main::updateStatus(const std::function<void(CycleStatus&)>& change) {
  CycleStatus next = status_;
  change(next);
  if (next == status_) return;
  status_ = next;
  tray_.setTip(trayTip(panel_.valueText(1), status_, panel_.temperatureUnit()));
  emit cycleStatusChanged();
}

void Main::onTick() {
  if (tickCounter_ == kTicksPerMinute && settings_.data().autoRefresh) tray_.setTrayState(0);
  --tickCounter_;
  if (tickCounter_ >= 1) return;

  if (settings_.data().autoRefresh) {
    if (const auto id = currentSourceSelector_.selectedSourceID()) {
      tray_.setTrayState(1);
      // A listed source without an object is skipped until the next load.
      if (LoadedSource* loaded = sources_.loaded(*id);
          loaded != nullptr && refreshSource(sourceEnv_, loaded->source, loaded->latest)) {
        tellObservers([&](ReadingObserver& o) { o.currentRead(loaded->source, loaded->latest); });
        panel_.showCurrent(loaded->latest);
      }
    }
  }

  // Due by the absolute time: the cycle's local time may repeat in the hour
  // the clocks go back.
  if (env_.clock().epochMs() >= nextCycle_.epochMs) {
    if (lastCycle_.epochMs != nextCycle_.epochMs) {
      // A new cycle takes over from the last one's retries.
      lastCycle_ = nextCycle_;
      failed_.clear();
    }
    if (settings_.data().autoDatabase) {
      tray_.setTrayState(2);
      logCycle();
    }
    if (settings_.data().autoGraph && !cycleGraph()) {
      // The minute's work runs again next tick. The counter is held at 0
      // rather than left to count down: a redraw failing for days would
      // otherwise wrap the 16-bit counter and stop the minute's work for as
      // long again.
      tickCounter_ = 0;
      return;
    }
    if (!graphDeferred_) nextCycle_ = getNextCycle();
    updateStatus([this](CycleStatus& s) { s.nextCycle = nextCycle_.local; });
  } else if (settings_.data().autoDatabase) {
    retryFailed();
  }
  tickCounter_ = kTicksPerMinute;
}

bool Main::cycleGraph() {
  tray_.setTrayState(2);
  const DateTime today = env_.clock().now().date();
  const auto days = static_cast<int>(std::lround(today.dayNumber() - graphTo().date().dayNumber()));
  if (days > 0) {
    setGraphTo(graphTo().addDays(days));
    setGraphFrom(graphFrom().addDays(days));
  }
  if (settings_.data().autoPicture) return exportPictures().redrawn;
  if (!settings_.data().autoDatabase && !graphDeferred_) {
    graphDeferred_ = true;
    return true;
  }
  if (!graph_.refreshGraph()) return false;
  graphDeferred_ = false;
  return true;
}

Main::PictureRun Main::exportPictures() {
  PictureRun run;
  const auto& entries = exports_.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].exported) continue;
    (void)graph_.loadFav(entries[i].favouriteId);
    if (!graph_.refreshGraph()) {
      run.redrawn = false;
      return run;
    }
    if (graph_.exportGraphPicture(static_cast<int>(i))) ++run.written;
  }
  return run;
}

// A source whose attempt in a cycle fails (no reading, or its row not
// stored) stays due: every minute's work tries it again under that cycle's
// stamp until it succeeds, and when the next cycle is due that cycle takes
// over (the counter is still below 1, so it is tried there first), so no
// cycle's stamp is logged after its successor's. Its failure is reported once
// per cycle, by the first attempt that fails; the further attempts of the
// same cycle (the minute's retries, or the whole cycle again after a failed
// redraw) are quiet, so a source that stays broken costs one report per
// cycle, not one a minute. A retry that succeeds has nothing to report.
void Main::logCycle() {
  sources_.forEach([this](LoadedSource& s) {
    --s.logCounter;
    if (s.logCounter < 1) attempt(s);
  });
}

void Main::retryFailed() {
  if (failed_.empty()) return;
  tray_.setTrayState(2);
  sources_.forEach([this](LoadedSource& s) {
    if (std::find(failed_.begin(), failed_.end(), s.source.sourceID) != failed_.end()) attempt(s);
  });
}

void Main::attempt(LoadedSource& loaded) {
  const qint32 sourceID = loaded.source.sourceID;
  const auto known = std::find(failed_.begin(), failed_.end(), sourceID);
  const bool reported = known != failed_.end();
  const SourceOutcome outcome = logNow(loaded, lastCycle_.local, reported);
  if (outcome.refreshed && outcome.logged) {
    loaded.logCounter = loaded.source.logMultiple;
    if (reported) failed_.erase(known);
  } else if (!reported) {
    failed_.push_back(sourceID);
  }
  updateStatus([&](CycleStatus& s) {
    if (outcome.logged) s.lastLogged = lastCycle_.local;
    if (!outcome.refreshed) {
      s.failedSource = loaded.source.sourceName;
    } else if (s.failedSource == loaded.source.sourceName) {
      s.failedSource.clear();
    }
  });
}

Main::SourceOutcome Main::logNow(LoadedSource& loaded, DateTime stamp, bool quiet) {
  const Source& source = loaded.source;
  SourceOutcome outcome;
  outcome.sourceID = source.sourceID;
  outcome.name = source.sourceName;
  {
    const ReportGate::Hold hold(gate_, quiet);
    outcome.refreshed = refreshSource(sourceEnv_, source, loaded.latest);
    if (!outcome.refreshed) return outcome;
    tellObservers([&](ReadingObserver& o) { o.currentRead(source, loaded.latest); });
    // A file the station stopped writing is not logged again and again. Its
    // reports keep their own once-only state, so a quiet retry still says
    // when the file is written again.
    outcome.stale = !isFreshEnoughToLog(env_, loaded, settings_.data().staleMinutes);
    tellObservers([&](ReadingObserver& o) { o.staleChecked(source, outcome.stale); });
    if (outcome.stale) return outcome;
    // A station file's own time is when the station wrote it; the row
    // belongs to the cycle.
    if (source.sourceType == Source::kHeavyWeather) loaded.latest.readDate = stamp;
    outcome.readDate = loaded.latest.readDate;
    const LogOutcome logged = logReading(loaded);
    outcome.logged = logged != LogOutcome::Failed;
    outcome.alreadyLogged = logged == LogOutcome::AlreadyThere;
  }
  if (outcome.logged) tellObservers([&](ReadingObserver& o) { o.readingLogged(source, loaded.latest); });
  // The file is published even when the row could not be stored, but a
  // quiet retry publishes only what it stored, or a broken export would be
  // tried (and reported) every minute.
  if (settings_.data().autoExport && !settings_.misc().rssTemplate.isEmpty() && (!quiet || outcome.logged)) {
    outcome.exported = exportRSS(loaded);
  }
  return outcome;
}

std::vector<Main::SourceOutcome> Main::logAllNow(DateTime stamp) {
  std::vector<SourceOutcome> outcomes;
  sources_.forEach([&](LoadedSource& s) { outcomes.push_back(logNow(s, stamp)); });
  return outcomes;
}

LogOutcome Main::logReading(const LoadedSource& loaded) {
  return logReadingOutcome(sourceEnv_, connections_, settings_.data().database, loaded.source.sourceID, loaded.latest);
}

bool Main::exportRSS(const LoadedSource& loaded) {
  return nephelon::exportRSS(env_, settings_.misc().rssTemplate, loaded.source, loaded.latest);
}

void Main::testExportRSS() {
  if (settings_.misc().rssTemplate.isEmpty()) return;
  const auto id = testSourceSelector_.selectedSourceID();
  if (!id) return;
  if (const LoadedSource* loaded = sources_.loaded(*id)) (void)exportRSS(*loaded);
}

}  // namespace nephelon

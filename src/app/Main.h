#pragma once
// The program's state and its own operations, without any widget: the
// loaded sources, the refresh cycle's counters, the pickers' dates and source
// selectors that the cycle reads, and the current panel. The window shows
// this state and forwards its events here; a run without a window drives
// the same object.
//
// Start-up (startUp) loads the settings, the sources and the selectors and
// starts the 5-second timer `Timing`, whose handler (onTick) is the refresh
// cycle. Everything runs on the thread that owns the object.

#include "app/CurrentPanel.h"
#include "app/CycleStatus.h"
#include "app/MainExtensions.h"
#include "app/ReportGate.h"
#include "core/Env.h"
#include "core/ListControl.h"
#include "sources/SourceCollection.h"
#include "db/HistoryLogger.h"
#include "db/KeptConnections.h"

#include <QObject>
#include <QTimer>
#include <vector>

namespace nephelon {

class FavouriteExports;
class Settings;

// One of the window's source lists (the current panel's, the summaries', the
// records', the Test tab's) and its selection.
struct SourceSelector {
  ItemList list;
  int selected = -1;
  [[nodiscard]] std::optional<qint32> selectedSourceID() const;
};

class Main : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTickMilliseconds = 5000;
  static constexpr qint16 kTicksPerMinute = 12;

  // What happened to one source when it was logged now (the --once run).
  struct SourceOutcome {
    qint32 sourceID = 0;
    QString name;
    bool refreshed = false;
    bool logged = false;
    bool alreadyLogged = false;  // logged, as the row was there already
    bool exported = false;
    bool stale = false;  // read, but its file is stale: not logged
    DateTime readDate;
  };

  // A moment of the cycle's 10-minute grid: when it is, in milliseconds
  // since the epoch (what the timer compares, so a daylight-saving change
  // neither skips nor repeats a cycle), and the local time it stamps a
  // station reading with.
  struct CycleTime {
    qint64 epochMs = 0;
    DateTime local;
  };

  // exports: the favourites whose pictures a cycle writes.
  Main(const Env& env, const Settings& settings, const FavouriteExports& exports, GraphOperations& graph,
       TrayIcon& tray, QObject* parent = nullptr);

  // The start-up sequence, ending with the timer enabled.
  void startUp();
  // Takes the tray icon away; nothing is saved.
  void shutDown();

  [[nodiscard]] bool loadConfiguration();
  // The cycle length on from now, cut down to its 10-minute boundary.
  [[nodiscard]] CycleTime getNextCycle() const;
  // The latest moment at or before epochMs whose local time is on a 10-minute
  // boundary (seconds 0): where cycles fall. Always a real local time: after
  // the clocks go forward it is a boundary of the new time, and in an hour
  // they repeat it is a boundary of the run of that hour epochMs is in.
  [[nodiscard]] static CycleTime cycleBoundary(qint64 epochMs);
  // The timer handler: the minute's work and, when due, the cycle.
  void onTick();
  // The current panel's source list clicked: selects entry index and shows
  // its fresh reading.
  void currentSourceClicked(int index);
  // The Test tab's "Export RSS Data".
  void testExportRSS();

  // Logs the source's reading into the primary database (once per minute).
  [[nodiscard]] LogOutcome logReading(const LoadedSource& loaded);
  [[nodiscard]] bool exportRSS(const LoadedSource& loaded);

  // Refreshes and logs every source now, as the cycle due at stamp would
  // (without the log multiples), exporting when AutoExport is on.
  [[nodiscard]] std::vector<SourceOutcome> logAllNow(DateTime stamp);

  // The pictures of a due cycle: each favourite ticked in the exports list
  // loaded, redrawn and written as picture number = its position. Stops at
  // the first redraw that fails.
  struct PictureRun {
    bool redrawn = true;  // every redraw succeeded
    int written = 0;
  };
  [[nodiscard]] PictureRun exportPictures();

  // One more who is told of each reading from now on, after those added
  // before; it outlives this object.
  void addReadingObserver(ReadingObserver& observer) { observers_.push_back(&observer); }
  // The one who is told from now on, in place of all before (the
  // benchmark's switch between observers).
  void setReadingObserver(ReadingObserver& observer) { observers_.assign(1, &observer); }

  void setTimerEnabled(bool enabled);
  [[nodiscard]] bool timerEnabled() const { return timer_.isActive(); }
  // For runs that compress time: the timer's period in milliseconds.
  void setTickInterval(int milliseconds) { timer_.setInterval(milliseconds); }

  // State the window shows and edits.
  [[nodiscard]] const SourceCollection& sources() const { return sources_; }
  [[nodiscard]] CurrentPanel& panel() { return panel_; }
  [[nodiscard]] SourceSelector& currentSourceSelector() { return currentSourceSelector_; }
  [[nodiscard]] SourceSelector& windSourceSelector() { return windSourceSelector_; }
  [[nodiscard]] SourceSelector& rainSourceSelector() { return rainSourceSelector_; }
  [[nodiscard]] SourceSelector& maxMinSourceSelector() { return maxMinSourceSelector_; }
  [[nodiscard]] SourceSelector& recordsSourceSelector() { return recordsSourceSelector_; }
  [[nodiscard]] SourceSelector& testSourceSelector() { return testSourceSelector_; }
  // The dates the window's pickers show, each a day at midnight: the
  // graph's From and To, the wind summary's day, the max and min summary's
  // From and To and the rainfall's month. Setting one emits datesChanged().
  [[nodiscard]] DateTime graphFrom() const { return dates_.graphFrom; }
  [[nodiscard]] DateTime graphTo() const { return dates_.graphTo; }
  [[nodiscard]] DateTime windDay() const { return dates_.windDay; }
  [[nodiscard]] DateTime maxMinFrom() const { return dates_.maxMinFrom; }
  [[nodiscard]] DateTime maxMinTo() const { return dates_.maxMinTo; }
  [[nodiscard]] DateTime rainMonth() const { return dates_.rainMonth; }
  void setGraphFrom(DateTime day) { setDate(dates_.graphFrom, day); }
  void setGraphTo(DateTime day) { setDate(dates_.graphTo, day); }
  void setWindDay(DateTime day) { setDate(dates_.windDay, day); }
  void setMaxMinFrom(DateTime day) { setDate(dates_.maxMinFrom, day); }
  void setMaxMinTo(DateTime day) { setDate(dates_.maxMinTo, day); }
  void setRainMonth(DateTime day) { setDate(dates_.rainMonth, day); }

  // The next cycle's local time.
  [[nodiscard]] DateTime nextCycle() const { return nextCycle_.local; }
  [[nodiscard]] qint16 tickCounter() const { return tickCounter_; }
  [[nodiscard]] bool graphDeferred() const { return graphDeferred_; }
  // What the cycle is doing; cycleStatusChanged() when that changes.
  [[nodiscard]] const CycleStatus& cycleStatus() const { return status_; }

 signals:
  // One of the pickers' dates was set.
  void datesChanged();
  void cycleStatusChanged();

 private:
  struct PickedDates {
    DateTime graphFrom;
    DateTime graphTo;
    DateTime windDay;
    DateTime maxMinFrom;
    DateTime maxMinTo;
    DateTime rainMonth;
  };
  void setDate(DateTime& date, DateTime day) {
    date = day;
    emit datesChanged();
  }

  // The due cycle's logging: every source, with its log multiple.
  void logCycle();
  // The minute's retry of the sources that failed in the last cycle.
  void retryFailed();
  // One attempt at a source for the last cycle; keeps failed_ up to date.
  void attempt(LoadedSource& loaded);
  // Refresh, stamp, log and export one source. A quiet attempt reports
  // nothing and exports only a reading it stored.
  SourceOutcome logNow(LoadedSource& loaded, DateTime stamp, bool quiet = false);
  // The graph branch of a due cycle; false when a redraw failed.
  [[nodiscard]] bool cycleGraph();
  void fillSelectors();
  // Sets the status, and says so when it changed; the tray's tip follows.
  void updateStatus(const std::function<void(CycleStatus&)>& change);
  // Tells each observer in turn.
  template <typename Tell>
  void tellObservers(Tell&& tell) const {
    for (ReadingObserver* o : observers_) tell(*o);
  }

  const Env& env_;
  // The sources report through the gate, so a retry can be quiet.
  ReportGate gate_;
  Env sourceEnv_;
  const Settings& settings_;
  const FavouriteExports& exports_;
  GraphOperations& graph_;
  TrayIcon& tray_;
  std::vector<ReadingObserver*> observers_;
  SourceCollection sources_;
  CurrentPanel panel_;
  SourceSelector currentSourceSelector_;
  SourceSelector windSourceSelector_;
  SourceSelector rainSourceSelector_;
  SourceSelector maxMinSourceSelector_;
  SourceSelector recordsSourceSelector_;
  SourceSelector testSourceSelector_;
  PickedDates dates_;
  CycleTime nextCycle_;
  // The stamp of the last due cycle, and the sources whose attempt in it
  // failed: retried at every minute's work until the next cycle is due.
  CycleTime lastCycle_;
  std::vector<qint32> failed_;
  qint16 tickCounter_ = 0;
  bool graphDeferred_ = false;
  CycleStatus status_;
  // The logging's server connections, open for the run.
  KeptConnections connections_;
  QTimer timer_;
};

}  // namespace nephelon

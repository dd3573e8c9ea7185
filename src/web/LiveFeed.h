#pragma once
// What the web page's event stream tells: each enabled source's current-data
// file watched for a rewrite ("reading", with the /api/current object in
// the stored units) and its History watched for a newer reading
// ("logged", {"source": ID, "time": "..."}), whoever logs it: this run's
// cycle or another process beside it (cron's --once). With an alarm state
// file to watch (alarm/AlarmState.h), each alarm raised since the last look
// ("alarm", its object with "state": "on") and each cleared (its object as
// raised, "state": "off", no value, the time of the look: the file keeps
// only the alarms that are on), whichever process changed it.
//
// Polled on the thread that owns it: a file's time and size every half
// second, the newest stored reading of each source every two seconds (on a
// kept read-only connection), the list of sources every minute, the alarm
// state file every half second. The first look at each only notes what is
// there. Reads are quiet: nothing is reported (web/QuietEnv.h).

#include "alarm/AlarmEvent.h"
#include "core/Clock.h"
#include "db/KeptConnections.h"
#include "prefs/Settings.h"
#include "sources/SourceCollection.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace nephelon {

class LiveFeed : public QObject {
  Q_OBJECT

 public:
  using Publish = std::function<void(const QByteArray& event, const QByteArray& json)>;
  static constexpr int kFilePollMs = 500;
  static constexpr int kTicksPerDatabasePoll = 4;
  static constexpr int kTicksPerSourcesReload = 120;

  // clock outlives this object.
  LiveFeed(Clock& clock, const Settings& settings, Publish publish, QObject* parent = nullptr);

  // The alarm state file to watch (none by default); before start().
  void watchAlarms(const QString& statePath) { alarmStatePath_ = statePath; }

  void start();
  void stop();
  // One poll, as the timer runs it; for tests that step it themselves.
  void poll();

 private:
  struct Seen {
    std::optional<QByteArray> file;    // time and size; nullopt before the first look
    std::optional<QByteArray> newest;  // the newest stored reading's time
  };
  void reloadSources();
  void watchFile(const Source& source, Seen& seen);
  void watchHistory(const Source& source, Seen& seen);
  void watchAlarms();

  Clock& clock_;
  const Settings settings_;
  Publish publish_;
  QTimer timer_;
  SourceCollection sources_;
  std::map<qint32, Seen> seen_;
  KeptConnections reads_;
  int ticks_ = 0;
  QString alarmStatePath_;
  std::optional<QByteArray> alarmFile_;  // its bytes at the last look; nullopt before the first
  std::vector<AlarmEvent> raised_;
};

}  // namespace nephelon

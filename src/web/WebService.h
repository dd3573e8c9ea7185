#pragma once
// The live web page as one piece a run starts: the site (web/StationSite.h),
// its event stream fed by the live feed (web/LiveFeed.h), and the HTTP
// server over both. `nephelon web` runs it alone; --headless and the window
// run it beside their cycle when [Web] says so. Given the alarm state file of
// the settings file served (alarm/AlarmState.h), the page shows the alarms
// that are on and its stream tells each change. The feed runs on the thread
// that starts the service, the server on threads of its own, so neither a
// slow client nor a long answer holds up the cycle.

#include "core/Clock.h"
#include "core/Result.h"
#include "prefs/Settings.h"
#include "web/EventStream.h"
#include "web/HttpServer.h"
#include "web/LiveFeed.h"
#include "web/StationSite.h"

#include <QString>
#include <QtGlobal>

namespace nephelon {

class WebService {
 public:
  static constexpr const char* kDefaultListen = "127.0.0.1";

  // clock outlives this object.
  WebService(Clock& clock, const Settings& settings, const QString& alarmStatePath = QString());
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  // Serves on listen (empty: 127.0.0.1) and port (0: any free one). An
  // address or port that cannot be had is an error naming both; nothing
  // is left running then.
  [[nodiscard]] Status start(const QString& listen, quint16 port);
  void stop();
  // Where a browser finds the page: "http://127.0.0.1:8750/".
  [[nodiscard]] QString address() const;

 private:
  StationSite site_;
  EventStream events_;
  LiveFeed feed_;
  HttpServer server_;
  QString listen_;
};

}  // namespace nephelon

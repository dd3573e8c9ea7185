#pragma once
// The web page's site: "/" is the page (web/DashboardPage.h) made from the
// current readings, the favourites and the settings' units at each load;
// "/records" the station's records and the period's climate report
// (web/RecordsPage.h), read as the API's /api/records and /api/report/...
// read them;
// "/api/..." is the JSON API (web/WebApi.h); any other path is 404. The
// page's banner shows the alarms of the alarm state file, when one is given. Like
// the API it reads only, reports nothing and is safe from the server's
// worker threads: the settings are a copy and each answer opens its own
// connections.

#include "core/Clock.h"
#include "prefs/Settings.h"
#include "web/WebApi.h"
#include "web/WebExchange.h"

namespace nephelon {

class StationSite final : public WebSite {
 public:
  // clock outlives this object.
  StationSite(Clock& clock, const Settings& settings, const QString& alarmStatePath = QString())
      : clock_(clock), settings_(settings), alarmStatePath_(alarmStatePath), api_(clock, settings, alarmStatePath) {}

  [[nodiscard]] WebResponse answer(const WebRequest& request) override;

 private:
  [[nodiscard]] WebResponse page() const;
  [[nodiscard]] WebResponse recordsPage(const WebRequest& request) const;

  Clock& clock_;
  const Settings settings_;
  const QString alarmStatePath_;
  WebApi api_;
};

}  // namespace nephelon

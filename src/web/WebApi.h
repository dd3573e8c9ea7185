#pragma once
// The web page's JSON API: every /api/... path but the event stream, which
// the server answers itself. Read-only: it reads the sources of the primary
// database, their current-data files, their History rows through the
// graph's series read, the three summaries as the window draws them, the
// station's records and the climate reports as the Records tab reads them
// (the reports as plain text, the rest as JSON), the favourites, the day
// diary and the alarms that are on (/api/alarms, the objects of the alarm
// state file, alarm/AlarmState.h; [] when it has none or no state file is
// given), and writes what it found. It writes to no table but the
// daily summary, which the max and min summary makes where it is missing
// and the records bring up to date, as the window does.
//
// A bad or missing parameter is 400 naming it, an unknown source or path
// 404, a method other than GET and HEAD 405, a failed read 500; each with
// {"error": "..."}. Nothing is reported through a box, the error log or a
// mail (web/QuietEnv.h).
//
// answer() is called from several threads at once: the settings are a copy
// taken at construction, the clock is only read, and each call opens its
// own database connections.

#include "core/Clock.h"
#include "prefs/Settings.h"
#include "web/WebExchange.h"

namespace nephelon {

class WebApi final : public WebSite {
 public:
  // Series read at most this many days without points=N, and a range is
  // never longer than kMostDays.
  static constexpr int kMostDaysWhole = 400;
  static constexpr int kMostDays = 36525;
  static constexpr int kMostPoints = 100000;

  // clock outlives this object.
  WebApi(Clock& clock, Settings settings, QString alarmStatePath = QString())
      : clock_(clock), settings_(std::move(settings)), alarmStatePath_(std::move(alarmStatePath)) {}

  [[nodiscard]] WebResponse answer(const WebRequest& request) override;

 private:
  Clock& clock_;
  const Settings settings_;
  const QString alarmStatePath_;
};

}  // namespace nephelon

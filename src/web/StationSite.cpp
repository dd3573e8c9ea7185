#include "web/StationSite.h"

#include "alarm/AlarmState.h"
#include "db/Database.h"
#include "graph/FavouriteRows.h"
#include "web/DashboardPage.h"
#include "web/LiveReadings.h"
#include "web/QuietEnv.h"

namespace nephelon {

WebResponse StationSite::answer(const WebRequest& request) {
  if (request.path == u"/" || request.path == u"/index.html") return page();
  if (request.path.startsWith(QLatin1String("/api/"))) return api_.answer(request);
  return WebResponse::error(404, QStringLiteral("there is nothing at %1").arg(request.path));
}

WebResponse StationSite::page() const {
  QuietEnv quiet(clock_);
  DashboardPage page;
  page.units = settings_.units().shown;
  page.now = clock_.now();
  // A database that cannot be read still gives the page, without its
  // sources; the script says what the API answers.
  if (auto live = readLiveReadings(quiet.env(), settings_)) page.sources = std::move(live.value());
  // A state file that cannot be read gives no banner; /api/alarms says why.
  if (!alarmStatePath_.isEmpty()) {
    if (auto raised = readRaisedAlarms(alarmStatePath_)) page.alarms = raised.value();
  }
  (void)onDatabase(
      settings_.data().database,
      [&](const Database& db) -> Status {
        auto rows = readFavouriteRows(db);
        if (!rows) return rows.failure();
        for (const FavouriteRow& row : rows.value()) page.favourites.push_back({row.favID, row.name});
        return success();
      },
      Access::ReadOnly);
  return WebResponse{200, QByteArrayLiteral("text/html; charset=utf-8"), page.html()};
}

}  // namespace nephelon

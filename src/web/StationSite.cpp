/*
 * Routes a request by its path to the dashboard, the records page or the JSON API. The two pages
 * are made alike: a QuietEnv catches reports, a plain page struct is filled, and its html()
 * becomes the body. They differ on failure: the dashboard leaves out the part it could not read
 * and still answers 200, while the records page shows the reason and sets the status to match.
 * Settings and paths are const members and the page structs are local, so the two page methods
 * share no changing state.
 */
#include "web/StationSite.h"

#include "alarm/AlarmState.h"
#include "db/Database.h"
#include "graph/FavouriteRows.h"
#include "graph/RecordsSummary.h"
#include "web/DashboardPage.h"
#include "web/LiveReadings.h"
#include "web/QuietEnv.h"
#include "web/RecordsPage.h"
#include "web/RecordsRequest.h"

namespace nephelon {

WebResponse StationSite::answer(const WebRequest& request) {
  // Paths are compared whole, so "/records/" is a 404, and so is "/api" without its slash.
  if (request.path == u"/" || request.path == u"/index.html") return page();
  if (request.path == u"/records") return recordsPage(request);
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
        // Ends the callback alone: the status is discarded, and the page goes out without
        // favourites.
        if (!rows) return rows.failure();
        for (const FavouriteRow& row : rows.value()) page.favourites.push_back({row.favID, row.name});
        return success();
      },
      Access::ReadOnly);
  return WebResponse{200, QByteArrayLiteral("text/html; charset=utf-8"), page.html()};
}

WebResponse StationSite::recordsPage(const WebRequest& request) const {
  QuietEnv quiet(clock_);
  RecordsPage page;
  page.units = settings_.units().shown;
  // Read once, so the default period and the page's "made at" agree even around midnight.
  page.now = clock_.now();
  const DateTime::Civil today = page.now.civil();
  // As the Records tab: this year unless another period is asked.
  page.period = {RecordsPeriod::Kind::Year, today.year, today.month};
  // Holds page by reference and renders it when called, so the fields have to be set before the
  // call.
  const auto answer = [&page](int status) {
    return WebResponse{status, QByteArrayLiteral("text/html; charset=utf-8"), page.html()};
  };

  // The form sends the year and the month both; its period says which one
  // counts. A link may name either alone, as the API takes them.
  Result<RecordsPeriod> period = page.period;
  const auto kind = request.parameter(QStringLiteral("period"));
  if (!kind) {
    period = recordsPeriod(request, page.period);
  } else if (*kind == u"all") {
    // Today's year and month go along to give the form's inputs a value.
    period = RecordsPeriod{RecordsPeriod::Kind::All, today.year, today.month};
  } else if (*kind == u"year" || *kind == u"month") {
    WebRequest chosen = request;
    const QString other = *kind == u"year" ? QStringLiteral("month") : QStringLiteral("year");
    // Without this, a form sent as period=year&year=2023&month=2024-05 would be refused by
    // recordsPeriod for naming both; with the month removed it means 2023. The work is done on a
    // copy because the request is const.
    chosen.query.removeIf([&other](const auto& pair) { return pair.first == other; });
    period = recordsPeriod(chosen, page.period);
  } else {
    period = Error(ErrorKind::InvalidInput, QStringLiteral("the parameter 'period' takes all, year or month"));
  }

  SourceCollection sources;
  // Loaded before a bad period is reported, so that the error page can still offer the sources in
  // its form.
  if (const Status loaded = loadEnabledSources(quiet.env(), settings_.data().database, sources); !loaded) {
    page.error = loaded.error().isEmpty() ? QStringLiteral("no weather database is set") : loaded.error();
    return answer(500);
  }
  sources.forEach([&page](const LoadedSource& l) { page.sources.push_back({l.source.sourceID, l.source.sourceName}); });
  // page.period still holds this year here, so the heading and the inputs stay valid beside the
  // error.
  if (!period) {
    page.error = period.error();
    return answer(400);
  }
  page.period = period.value();
  // The first source unless one is named or numbered.
  const auto named = request.parameter(QStringLiteral("source"));
  const Source* source = nullptr;
  if (named) {
    source = sources.findNamedOrNumbered(*named);
  } else if (!page.sources.empty()) {
    source = sources.find(page.sources.front().id);
  }
  if (source == nullptr) {
    page.error = named ? QStringLiteral("no source named or numbered \"%1\"").arg(*named)
                       : QStringLiteral("No source is enabled.");
    // A wrong name is the request's mistake, but having no source enabled is an ordinary state of
    // the station, hence 200.
    return answer(named ? 404 : 200);
  }
  // Set before the remaining checks, so their error pages name the source and keep it selected.
  page.source = source->sourceID;
  if (source->sourceDatabase.isEmpty()) {
    page.error = QStringLiteral("the source \"%1\" has no weather database").arg(source->sourceName);
    return answer(404);
  }
  RecordsSummary records(quiet.env(), settings_);
  // Has to come before readRecords, which is not passed the period.
  records.setPeriod(page.period);
  if (!records.readRecords(sources, source->sourceID)) {
    // readRecords returns just a yes or no; its reason is what it reported to the quiet sink.
    page.error = quiet.lastError();
    return answer(500);
  }
  page.records = records.records();
  page.report = records.report();
  return answer(200);
}

}  // namespace nephelon

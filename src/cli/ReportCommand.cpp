/*
 * Builds a monthly or yearly climate report and prints it or writes it to a file. Each command
 * checks its own period and wraps the matching report function in a lambda; runReport does the
 * rest for both. It goes from settings to source to database, brings the daily summary up to date,
 * and only then calls the lambda. The text is complete before anything is output, so a failure on
 * the way leaves standard output empty and the --out file untouched.
 */
#include "cli/ReportCommand.h"

#include "cli/ArgumentForms.h"
#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "cli/SummarySources.h"
#include "core/PublishedFile.h"
#include "db/Database.h"
#include "db/HistoryDays.h"
#include "graph/ClimateReport.h"

#include <cstdio>
#include <functional>

namespace nephelon {

namespace {

const QString kMonthSynopsis = QStringLiteral("report month --source S --month MM/YYYY [--out FILE]");
const QString kYearSynopsis = QStringLiteral("report year --source S --year YYYY [--out FILE]");

// Returns the status as well, so a caller can report and leave in one statement. Usage errors go
// through summaryUsage instead.
int failure(const QString& command, const QString& why) {
  printLine(stderr, QStringLiteral("nephelon %1: %2").arg(command, why));
  return kExitFailure;
}

using Report = std::function<Result<QString>(const Database&, qint32, const QString&, const DegreeDayBases&)>;

// What both reports do once their period is read from the arguments.
int runReport(RunContext& context, const Arguments& args, const QString& command, const Report& report) {
  // The result is kept and tested only after the primary database check, so a run without that
  // database ends there first.
  const bool loaded = context.loadSettings();  // a failure has been reported
  if (context.primaryDatabaseFor(command).isEmpty()) return kExitFailure;
  // The degree days hang on [Reports], read last: a load that stopped
  // anywhere leaves the bases unknown, and a report on other bases would
  // pass for the right one.
  if (!loaded)
    return failure(command, QStringLiteral("the settings did not load, so the degree days' bases are unknown"));
  // source below is looked up in this object's list, so run has to stay alive until the report is
  // made.
  SummarySources run(context);
  const QString name = args.value(QStringLiteral("--source"));
  const Source* source = sourceArgument(run.sources(), name);
  if (source == nullptr) return failure(command, QStringLiteral("no source named or numbered \"%1\"").arg(name));
  if (source->sourceDatabase.isEmpty())
    return failure(command, QStringLiteral("the source \"%1\" has no weather database").arg(name));

  // The report reads the source's own weather database; the primary database above only had to be
  // set.
  auto db = Database::open(source->sourceDatabase);
  if (!db) return failure(command, db.error());
  // The report reads the daily summary alone.
  if (const Status ready = bringHistoryDaysUpToDate(db.value(), dailySummaryProgress()); !ready)
    return failure(command, ready.error());
  const ReportSettings& settings = context.settings().reports();
  // Readings are selected by dataID, not by the key or name that --source matched; the name serves
  // as the station's title.
  auto text = report(db.value(), source->dataID, source->sourceName, {settings.heatBase, settings.coolBase});
  if (!text) return failure(command, text.error());

  if (!args.has(QStringLiteral("--out"))) {
    std::fputs(text.value().toUtf8().constData(), stdout);
    return kExitSuccess;
  }
  if (const Status written = replacePublishedFile(args.value(QStringLiteral("--out")), text.value().toUtf8());
      !written) {
    return failure(command, QStringLiteral("could not write the report: ") + written.error());
  }
  return kExitSuccess;
}

}  // namespace

int reportMonthCommand(RunContext& context, const Arguments& args) {
  const QString command = QStringLiteral("report month");
  if (!args.has(QStringLiteral("--source")))
    return summaryUsage(command, QStringLiteral("--source is needed"), kMonthSynopsis);
  // Parsed before the flag's presence is tested; a missing flag and an unreadable month end in the
  // same usage message.
  const std::optional<DateTime> month = monthArgument(args.value(QStringLiteral("--month")));
  if (!args.has(QStringLiteral("--month")) || !month)
    return summaryUsage(command, QStringLiteral("--month needs a month as mm/yyyy"), kMonthSynopsis);
  // For 03/2024, c.year is 2024 and c.month is 3; the remaining fields are not used.
  const DateTime::Civil c = month->civil();
  return runReport(context, args, command,
                   [&](const Database& db, qint32 id, const QString& station, const DegreeDayBases& bases) {
                     return monthReport(db, id, station, c.year, c.month, bases);
                   });
}

int reportYearCommand(RunContext& context, const Arguments& args) {
  const QString command = QStringLiteral("report year");
  if (!args.has(QStringLiteral("--source")))
    return summaryUsage(command, QStringLiteral("--source is needed"), kYearSynopsis);
  const std::optional<int> year = yearArgument(args.value(QStringLiteral("--year")));
  if (!year) return summaryUsage(command, QStringLiteral("--year needs a year as yyyy"), kYearSynopsis);
  // The lambda captures year by reference, which holds because runReport calls it before returning
  // and does not keep it.
  return runReport(context, args, command,
                   [&](const Database& db, qint32 id, const QString& station, const DegreeDayBases& bases) {
                     return yearReport(db, id, station, *year, bases);
                   });
}

}  // namespace nephelon

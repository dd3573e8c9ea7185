/*
 * Runs the wind, max/min, rain and records commands: each checks its arguments, makes sure of a
 * primary database, picks the source and prints tab-separated or ready-made lines on standard
 * output. The three summary commands share checkCommon before drawing and finish after it, so that
 * their charts serve both as the source of the printed values and as the picture for --out. The
 * records command draws nothing and reads the source's own database directly. Settings are loaded
 * on the way to the primary database, so whatever depends on them, such as the units, must come
 * after that step.
 */
#include "cli/SummaryCommands.h"

#include "cli/ArgumentForms.h"
#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "cli/SummarySources.h"
#include "core/DataTypes.h"
#include "core/Numbers.h"
#include "graph/MaxMinSummary.h"
#include "db/Database.h"
#include "db/HistoryDays.h"
#include "graph/RainSummary.h"
#include "graph/RecordsPeriod.h"
#include "graph/StationRecords.h"
#include "graph/WindSummary.h"

#include <QDate>
#include <optional>

namespace nephelon {

namespace {

const QString kWindSynopsis =
    QStringLiteral("summary wind --source S [--date dd/mm/yyyy] [--out FILE] [--units settings]");
const QString kMaxMinSynopsis = QStringLiteral(
    "summary maxmin --source S --type T [--from dd/mm/yyyy] [--to dd/mm/yyyy] [--out FILE] [--units settings]");
const QString kRainSynopsis =
    QStringLiteral("summary rain --source S [--month mm/yyyy] [--out FILE] [--units settings]");
const QString kRecordsSynopsis =
    QStringLiteral("records --source S [--year YYYY | --month MM/YYYY] [--units settings]");

// What every summary command checks before it draws. Holds the usage
// status, or nothing when the command may go on.
struct Common {
  // When this is set the other two members are empty defaults, so a caller must test it before
  // using them.
  std::optional<int> status;
  QString out;
  ShownUnits units;  // what the values are printed in
};

// A value of series as printed: with its unit when converted.
QString valueText(const ChartSeries& series, double value) {
  // A value of 12.5 in a series with the unit mm prints as "12.5 mm"; with an empty unit it prints
  // as "12.5".
  return generalNumber(value) + (series.unit.isEmpty() ? QString() : u' ' + series.unit);
}

Common checkCommon(RunContext& context, const Arguments& args, const QString& command, const QString& synopsis) {
  if (!args.has(QStringLiteral("--source")))
    return {summaryUsage(command, QStringLiteral("--source is needed"), synopsis), {}, {}};
  const QString out = args.value(QStringLiteral("--out"));
  // The file's format is settled before any work is done, so an unsuitable name is refused without
  // first reading a database.
  if (args.has(QStringLiteral("--out")) && !knownPictureFormat(out)) {
    return {
        summaryUsage(command, QStringLiteral("--out takes a .gif, .png or .pdf file, not \"%1\"").arg(out), synopsis),
        {},
        {}};
  }
  // The path itself is not needed here. The call loads the settings if that was not done and says
  // why when there is no primary database.
  if (context.primaryDatabaseFor(command).isEmpty()) return {kExitFailure, {}, {}};
  // Must follow the call above: "settings" as the units argument refers to context.settings(),
  // which would otherwise still hold unloaded values.
  const std::optional<ShownUnits> units =
      unitsArgument(args.has(QStringLiteral("--units")), args.value(QStringLiteral("--units")), context.settings());
  if (!units) return {summaryUsage(command, QStringLiteral("--units takes only \"settings\""), synopsis), {}, {}};
  return {std::nullopt, out, *units};
}

// The chosen source, or the status to leave with (no such source, no database).
std::optional<int> checkSource(const Source* source, const QString& command, const QString& name) {
  // The null test comes first because the next one reads through the pointer. Callers may use
  // source freely once this returns nothing.
  if (source == nullptr) {
    printLine(stderr, QStringLiteral("nephelon %1: no source named or numbered \"%2\"").arg(command, name));
    return kExitFailure;
  }
  if (source->sourceDatabase.isEmpty()) {
    printLine(stderr, QStringLiteral("nephelon %1: the source \"%2\" has no weather database").arg(command, name));
    return kExitFailure;
  }
  return std::nullopt;
}

int finish(RunContext& context, bool drawn, const ChartModel& chart, const QString& out, const QString& command) {
  // A requested picture is written even when drawn is false, and the command then still ends in
  // failure. A picture that cannot be written also makes it fail, although the values have been
  // printed by then.
  if (!out.isEmpty()) {
    if (const Status written = context.pictureWriter()->writePicture(chart, out); !written) {
      printLine(stderr, QStringLiteral("nephelon %1: could not write the picture: %2").arg(command, written.error()));
      return kExitFailure;
    }
  }
  return drawn ? kExitSuccess : kExitFailure;
}

}  // namespace

int summaryWindCommand(RunContext& context, const Arguments& args) {
  const QString command = QStringLiteral("summary wind");
  // Today by the run's clock, which stands unless --date replaces it.
  std::optional<DateTime> day = context.env().clock().now().date();
  if (args.has(QStringLiteral("--date"))) {
    day = dayArgument(args.value(QStringLiteral("--date")));
    if (!day) return summaryUsage(command, QStringLiteral("--date needs a day as dd/mm/yyyy"), kWindSynopsis);
  }
  const Common common = checkCommon(context, args, command, kWindSynopsis);
  if (common.status) return *common.status;

  // Made after checkCommon, so the settings are loaded and a primary database is known by the time
  // the sources are asked for.
  SummarySources run(context);
  const QString name = args.value(QStringLiteral("--source"));
  const Source* source = sourceArgument(run.sources(), name);
  if (auto status = checkSource(source, command, name)) return *status;

  WindSummary wind(context.env());
  wind.setUnits(common.units);
  const bool drawn = wind.drawWindSummary(run.sources(), source->sourceID, *day);
  // The chart's first series is read under this test alone; at(0) would throw on a chart without
  // series.
  if (drawn) {
    const ChartPoints& spokes = wind.chart().series.at(0).points;
    for (std::size_t i = 0; i < spokes.size(); ++i) {
      // A spoke's line is its label, a tab and the speed, converted by shownText to the chosen
      // units.
      printLine(stdout, spokes.label(i) + u'\t' + common.units.shownText(Quantity::WindSpeed, spokes[i].value));
    }
    // The text separates its lines by CR LF. Splitting on that pair puts each on a line of its
    // own, without a stray carriage return.
    for (const QString& line : wind.maximumText().split(QStringLiteral("\r\n"))) printLine(stdout, line);
  }
  return finish(context, drawn, wind.chart(), common.out, command);
}

int summaryMaxMinCommand(RunContext& context, const Arguments& args) {
  const QString command = QStringLiteral("summary maxmin");
  const auto type = findDataType(args.value(QStringLiteral("--type")));
  if (!type) {
    return summaryUsage(command,
                        QStringLiteral("--type needs a data type: 0 to 11, or a name such as \"Temperature Out\""),
                        kMaxMinSynopsis);
  }
  // The end of the range is settled before its start, because the default start is counted back
  // from it.
  std::optional<DateTime> to = context.env().clock().now().date();
  if (args.has(QStringLiteral("--to"))) {
    to = dayArgument(args.value(QStringLiteral("--to")));
    if (!to) return summaryUsage(command, QStringLiteral("--to needs a day as dd/mm/yyyy"), kMaxMinSynopsis);
  }
  std::optional<DateTime> from;
  if (args.has(QStringLiteral("--from"))) {
    from = dayArgument(args.value(QStringLiteral("--from")));
    if (!from) return summaryUsage(command, QStringLiteral("--from needs a day as dd/mm/yyyy"), kMaxMinSynopsis);
  } else {
    // QDate keeps to the last day of a shorter month: with --to 31/03/2023 the range starts on
    // 28/02/2023.
    const QDate back = to->toQDateTime().date().addMonths(-1);
    from = DateTime::fromCivil(back.year(), back.month(), back.day());
    if (!from) return summaryUsage(command, QStringLiteral("--from is needed so early"), kMaxMinSynopsis);
  }
  // Compares whole days: the same day for both gives 0 and is refused, while the 1st to the 2nd
  // gives 1 and passes. A start after the end gives a negative number and is refused too.
  if (to->dayNumber() - from->dayNumber() < 1) {
    return summaryUsage(command, QStringLiteral("--to must be at least one day after --from"), kMaxMinSynopsis);
  }
  const Common common = checkCommon(context, args, command, kMaxMinSynopsis);
  if (common.status) return *common.status;

  SummarySources run(context);
  const QString name = args.value(QStringLiteral("--source"));
  const Source* source = sourceArgument(run.sources(), name);
  if (auto status = checkSource(source, command, name)) return *status;

  MaxMinSummary summary(context.env(), context.settings());
  summary.setUnits(common.units);
  // The chart's colours come from the loaded settings and are set before drawing, so that a
  // picture written by finish has them.
  setChartColours(summary.chart(), context.settings().colour().screenText, context.settings().colour().screenBack);
  summary.setClearPrevious(true);
  // Once per database made before the daily summary: it is made now.
  summary.setBuildProgress(dailySummaryProgress());
  // The result decides the exit status through finish; the day lines and the axis line below are
  // printed either way.
  const bool drawn = summary.drawMaxMinChart(run.sources(), source->sourceID, *type, *from, *to);
  const ChartModel& chart = summary.chart();
  // A missing value prints empty.
  for (const MaxMinDay& day : MaxMinSummary::days(chart)) {
    // The columns are day, minimum, maximum, while the series are held the other way round: 0 is
    // the maximum and 1 the minimum. Each value takes its unit from its own series, and both tabs
    // are printed even if a value is missing, so the columns keep their places.
    printLine(stdout, day.label + u'\t' + (day.min ? valueText(chart.series[1], *day.min) : QString()) + u'\t' +
                          (day.max ? valueText(chart.series[0], *day.max) : QString()));
  }
  // Closes the listing with the left axis's range and title, as found in the chart after drawing.
  printLine(stdout, QStringLiteral("left axis: %1 to %2, %3")
                        .arg(generalNumber(chart.left.minimum), generalNumber(chart.left.maximum), chart.left.title));
  return finish(context, drawn, chart, common.out, command);
}

int summaryRainCommand(RunContext& context, const Arguments& args) {
  const QString command = QStringLiteral("summary rain");
  // A day in the current month serves as the default.
  std::optional<DateTime> month = context.env().clock().now().date();
  if (args.has(QStringLiteral("--month"))) {
    month = monthArgument(args.value(QStringLiteral("--month")));
    if (!month) return summaryUsage(command, QStringLiteral("--month needs a month as mm/yyyy"), kRainSynopsis);
  }
  const Common common = checkCommon(context, args, command, kRainSynopsis);
  if (common.status) return *common.status;

  SummarySources run(context);
  const QString name = args.value(QStringLiteral("--source"));
  const Source* source = sourceArgument(run.sources(), name);
  if (auto status = checkSource(source, command, name)) return *status;

  RainSummary rain(context.env());
  rain.setUnits(common.units);
  const bool drawn = rain.drawRainChart(run.sources(), source->sourceID, *month);
  const ChartModel& chart = rain.chart();
  // Only the first title line is printed. The emptiness tests here and below guard front(), which
  // has no meaning on an empty container, since the chart is read whatever drawn says.
  if (!chart.title.isEmpty()) printLine(stdout, chart.title.front());
  if (!chart.series.empty()) {
    const ChartPoints& bars = chart.series.front().points;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      printLine(stdout, bars.label(i) + u'\t' + valueText(chart.series.front(), bars[i].value));
    }
  }
  return finish(context, drawn, chart, common.out, command);
}

int recordsCommand(RunContext& context, const Arguments& args) {
  const QString command = QStringLiteral("records");
  if (!args.has(QStringLiteral("--source")))
    return summaryUsage(command, QStringLiteral("--source is needed"), kRecordsSynopsis);
  const bool byYear = args.has(QStringLiteral("--year"));
  const bool byMonth = args.has(QStringLiteral("--month"));
  // Checked before either value is parsed, so giving both is refused even if one is malformed.
  if (byYear && byMonth)
    return summaryUsage(command, QStringLiteral("--year and --month exclude each other"), kRecordsSynopsis);
  // Stands when neither option is given: the records then cover the whole history.
  RecordsPeriod period = RecordsPeriod::all();
  if (byYear) {
    const std::optional<int> year = yearArgument(args.value(QStringLiteral("--year")));
    if (!year) return summaryUsage(command, QStringLiteral("--year needs a year as yyyy"), kRecordsSynopsis);
    period = RecordsPeriod::ofYear(*year);
  } else if (byMonth) {
    const std::optional<DateTime> month = monthArgument(args.value(QStringLiteral("--month")));
    if (!month) return summaryUsage(command, QStringLiteral("--month needs a month as mm/yyyy"), kRecordsSynopsis);
    const DateTime::Civil c = month->civil();
    period = RecordsPeriod::ofMonth(c.year, c.month);
  }
  // Repeats the steps of checkCommon that apply here; there is no --out to check, as this command
  // makes no picture.
  if (context.primaryDatabaseFor(command).isEmpty()) return kExitFailure;
  // After the settings are read for the database.
  const std::optional<ShownUnits> units =
      unitsArgument(args.has(QStringLiteral("--units")), args.value(QStringLiteral("--units")), context.settings());
  if (!units) return summaryUsage(command, QStringLiteral("--units takes only \"settings\""), kRecordsSynopsis);

  SummarySources run(context);
  const QString name = args.value(QStringLiteral("--source"));
  const Source* source = sourceArgument(run.sources(), name);
  if (auto status = checkSource(source, command, name)) return *status;

  // Prints the reason and yields the failure status, so the database steps below can leave with a
  // single return.
  const auto fail = [&](const QString& why) {
    printLine(stderr, QStringLiteral("nephelon %1: %2").arg(command, why));
    return kExitFailure;
  };
  auto db = Database::open(source->sourceDatabase);
  if (!db) return fail(db.error());
  // The records read the daily summary alone.
  if (const Status ready = bringHistoryDaysUpToDate(db.value(), dailySummaryProgress()); !ready)
    return fail(ready.error());
  // Selects by data ID, not by source ID as the summaries do: the two may differ when a source was
  // added with --data-id. The period gives the first and last day to read.
  auto records = readStationRecords(db.value(), source->dataID, period.firstDay(), period.lastDay());
  if (!records) return fail(records.error());
  for (const StationRecord& record : records.value()) printLine(stdout, record.line(*units));
  return kExitSuccess;
}

}  // namespace nephelon

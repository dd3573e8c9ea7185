/*
 * Turns the program's argument list into one action and an exit status. runCommandLine first takes
 * --config out of the line, then tries the window, the help and version texts, the cycle without a
 * window and at last the command table, in that order. One table row holds a command's words,
 * options, argument counts and handler, and the parser, the help text and the questions below read
 * the same rows. commandLineDraws, commandLineNeedsNetwork and commandLineOpensWindow judge a line
 * without running it, so a change to the dispatch order has to be carried over to them. The
 * Drawing and Network pointers may be null, and the window, --headless and the network commands
 * then name the program to use and fail.
 */
#include "cli/CommandLine.h"

#include "cli/AlarmCommand.h"
#include "cli/ArgumentForms.h"
#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/ExportCommands.h"
#include "cli/GraphCommands.h"
#include "cli/HeadlessRun.h"
#include "cli/ImportCommands.h"
#include "cli/MqttCommand.h"
#include "cli/Network.h"
#include "cli/WebCommand.h"
#include "cli/RunContext.h"
#include "cli/SourceCommands.h"
#include "cli/ReportCommand.h"
#include "cli/SummaryCommands.h"
#include "cli/WindowRun.h"
#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "core/CurrentDataReader.h"
#include "db/DatabaseCopy.h"
#include "db/DatabaseName.h"
#include "db/Schema.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <unistd.h>
#include <array>
#include <functional>
#include <vector>

namespace nephelon {

namespace {

// When a command renders a chart, and so runs in the drawing program.
enum class Draws {
  Never,
  Always,
  WithOut,  // only when a picture is asked for with --out
};

// One row of the table in commands(). The rows fill it by position, so the order of the fields
// matters: a new field belongs at the end with a default, and a row that sets network must first
// spell out optionalCount and draws.
struct Command {
  QStringList words;  // "read", or "source" "add"
  QString synopsis;   // after "nephelon "
  QString summary;
  // Options that are followed by a value, spelled with their dashes. Arguments gets this set and
  // flags to parse the line, so an option named only in the synopsis is not accepted.
  QSet<QString> valueOptions;
  QSet<QString> flags;
  qsizetype positionalCount;  // positional arguments after the command words
  // Called by runCommand once the options have parsed and the positional arguments have been
  // counted, so a handler may take the first positionalCount of them without a check of its own.
  std::function<int(RunContext&, const Arguments&)> run;
  qsizetype optionalCount = 0;  // further positional arguments it may take
  // Read by commandLineDraws only; runCommand does not look at it.
  Draws draws = Draws::Never;   // whether it needs widgets to render a chart
  // Read by commandLineNeedsNetwork only. When the command runs, onNetwork looks at the pointer in
  // the context instead.
  bool network = false;         // whether it needs the network parts (cli/Network.h)
};

// serve and fetch, through the network parts of the program that has them.
int onNetwork(RunContext& context, const Arguments& args, int (Network::*command)(RunContext&, const Arguments&)) {
  // The pointer is null in a program without the network parts, so it has to be tested before the
  // member call below.
  if (context.network() == nullptr) {
    printLine(stderr, QStringLiteral("nephelon: the network commands are run by nephelon-net"));
    return kExitFailure;
  }
  // The parentheses are needed: a function call binds tighter than ->*, so without them this would
  // try to call the member pointer itself.
  return (context.network()->*command)(context, args);
}
// These two give the member functions the plain signature that Command::run takes, so that the
// table can hold them like the other handlers.
int serveOnNetwork(RunContext& context, const Arguments& args) { return onNetwork(context, args, &Network::serve); }
int fetchOnNetwork(RunContext& context, const Arguments& args) { return onNetwork(context, args, &Network::fetch); }

// nephelon read FILE [--rss] [--units settings]: one "Name = value" line per
// property of the reading, in the order of its properties.
int readCommand(RunContext& context, const Arguments& args) {
  (void)context.loadSettings();  // a failure is reported; the read goes on
  // Comes after loadSettings, because the units may be those of context.settings(). An empty
  // optional means that the value of --units was refused.
  const std::optional<ShownUnits> units =
      unitsArgument(args.has(QStringLiteral("--units")), args.value(QStringLiteral("--units")), context.settings());
  // Checked before the file is opened, so a wrong --units ends the command without a read.
  if (!units) {
    printLine(stderr, QStringLiteral("nephelon read: --units takes only \"settings\""));
    printLine(stderr, QStringLiteral("usage: nephelon read FILE [--rss] [--units settings]"));
    return kExitUsage;
  }
  const Env& env = context.env();
  const QString path = args.positional().front();
  Reading reading;
  // Stays false when the path is empty, since the read is then skipped, and the command ends with
  // kExitFailure.
  bool ok = false;
  if (!path.isEmpty()) {
    // Lives to the end of this block, so it spans both the read and the report of its error.
    const BusyPointer busy(env.ui());
    const CurrentDataFormat format =
        args.has(QStringLiteral("--rss")) ? CurrentDataFormat::Rss : CurrentDataFormat::Sectioned;
    // The result can fall short in two ways: it carries an error, or it carries the value false.
    // Only the error is reported here; valueOr(false) then makes both end as ok == false.
    const auto read = readCurrentData(path, format, reading, env.clock());
    if (!read) env.reportError(currentDataReadErrorTitle(), read.error());
    ok = read.valueOr(false);
  }

  // For values that have no unit to convert, the two humidities; the measured quantities go
  // through the lambda below.
  const auto number = [](double v) { return generalNumber(v); };
  // Dereferences the optional, which is sound only because the empty case has returned above.
  const auto in = [&units](Quantity q, double v) { return units->text(q, v); };
  // The vector keeps the order in which the rows are written, and that is the order of the output.
  // Stability, trend and storm warning give two rows each, the text and then its code under the
  // same name with "Data" added.
  const std::vector<std::pair<const char*, QString>> lines{
      {"ReadDate", formatDateTime(reading.readDate, u"yyyy-mm-dd HH:nn:ss")},
      {"Barometer", in(Quantity::Pressure, reading.barometer)},
      {"TemperatureOut", in(Quantity::Temperature, reading.temperatureOut)},
      {"TemperatureIn", in(Quantity::Temperature, reading.temperatureIn)},
      {"HumidityOut", number(reading.humidityOut)},
      {"HumidityIn", number(reading.humidityIn)},
      {"WindSpeed", in(Quantity::WindSpeed, reading.windSpeed)},
      {"WindDirection", reading.windDirection},
      {"Dewpoint", in(Quantity::Temperature, reading.dewpoint)},
      {"WindChill", in(Quantity::Temperature, reading.windChill)},
      {"Rain1hr", in(Quantity::Rain, reading.rain1hr)},
      {"Rain24hr", in(Quantity::Rain, reading.rain24hr)},
      {"RainTotal", in(Quantity::Rain, reading.rainTotal)},
      {"Stability", reading.stability.text},
      {"StabilityData", QString::number(reading.stability.code)},
      {"Trend", reading.trend.text},
      {"TrendData", QString::number(reading.trend.code)},
      {"StormWarning", reading.stormWarning.text},
      {"StormWarningData", QString::number(reading.stormWarning.code)},
  };
  // A failed read leaves an empty or half-filled reading, which is no reading.
  if (!ok) return kExitFailure;
  // Reached only after a good read, so a script that reads stdout gets either the whole list or
  // nothing.
  for (const auto& [name, value] : lines) printLine(stdout, QString::fromLatin1(name) + QStringLiteral(" = ") + value);
  return kExitSuccess;
}

// nephelon create-db FILE: a new, empty weather database. Never touches a
// file that exists.
int createDbCommand(RunContext&, const Arguments& args) {
  // The table row asks for exactly one positional argument, so front() exists here.
  const QString path = args.positional().front();
  const Status made = createDatabase(path);
  if (!made) {
    printLine(stderr, QStringLiteral("nephelon create-db: %1: %2").arg(path, made.error()));
    return kExitFailure;
  }
  // A PostgreSQL URI is not a path and gets its own display form. A file name is made absolute, so
  // that the message tells where a relative name ended up.
  printLine(stdout, QStringLiteral("Created the weather database %1")
                        .arg(isPostgresName(path) ? shownDatabaseName(path) : QFileInfo(path).absoluteFilePath()));
  return kExitSuccess;
}

// nephelon copy-db FROM TO: every table of FROM into TO (made by create-db),
// with a progress line on a terminal and the row counts of both ends.
int copyDbCommand(RunContext&, const Arguments& args) {
  const QString from = args.positional().at(0);
  const QString to = args.positional().at(1);
  // The progress goes to stderr and the row counts to stdout. The test keeps the carriage returns
  // and escape codes out of a stderr that is redirected to a file.
  const bool terminal = ::isatty(::fileno(stderr)) != 0;
  QElapsedTimer shown;
  shown.start();
  // Whether a progress line without its newline stands on the terminal.
  bool lineOpen = false;
  // Shows at most one line per 200 ms, except that a report with done equal to total gets through
  // at once. At 150 ms, 500 of 1000 rows is skipped while 1000 of 1000 is printed, so a table's
  // last line shows its full count. The timer starts before the copy, so a first report that comes
  // early is held back too.
  const auto progress = [&](const CopyProgress& p) {
    if (!terminal || (shown.elapsed() < 200 && p.done < p.total)) return;
    shown.restart();
    // The carriage return goes back to the start of the line to overwrite the last report, and the
    // escape code clears what a longer one left at its end.
    std::fprintf(stderr, "\r%s: %lld of %lld rows\033[K", qPrintable(p.table), static_cast<long long>(p.done),
                 static_cast<long long>(p.total));
    // No newline ends the text, so it is flushed by hand to show at once.
    std::fflush(stderr);
    lineOpen = true;
  };
  auto copied = copyDatabase(from, to, progress);
  // Ends the progress line before anything else is printed, whether the copy went well or not;
  // otherwise the error or the first row count would run on behind it.
  if (lineOpen) std::fputs("\n", stderr);
  if (!copied) {
    printLine(stderr, QStringLiteral("nephelon copy-db: %1").arg(copied.error()));
    return kExitFailure;
  }
  // The underscore is there because short is a keyword.
  bool short_ = false;
  // Goes through all the tables before the verdict, so the user sees the counts of each one even
  // when an early table comes up short.
  for (const TableRows& t : copied.value()) {
    printLine(stdout, QStringLiteral("%1: %2 rows in %3, %4 in %5")
                          .arg(t.table)
                          .arg(t.from)
                          .arg(shownDatabaseName(from))
                          .arg(t.to)
                          .arg(shownDatabaseName(to)));
    // Only fewer rows in the target count as short: 99 against 100 does, 120 against 100 does not,
    // as the target may have held rows of its own.
    short_ = short_ || t.to < t.from;
  }
  if (short_) {
    // Rows the target's keys hold once only (a source database without the
    // unique History index may hold a minute twice).
    printLine(stderr, QStringLiteral("nephelon copy-db: the target holds fewer rows than the source: the source "
                                     "has rows that share a key"));
    // The copy has been made by now and is left in place; the status tells a script that the two
    // ends differ.
    return kExitFailure;
  }
  return kExitSuccess;
}

// The table of commands, built on first use and kept for the life of the program, so references to
// its rows stay valid. The help lists the rows in this order. Lookups take the first row whose
// words begin the line, so no row's words may be the beginning of a later row's: a row "source"
// placed before "source list" would swallow its lines.
const std::vector<Command>& commands() {
  // After the summary come the value options, the flags, the count of positional arguments and the
  // handler. Import, for example, has 0 before its handler and 1 after it, so its FILE may be
  // given or left out.
  static const std::vector<Command> table{
      {{QStringLiteral("read")},
       QStringLiteral("read FILE [--rss] [--units settings]"),
       QStringLiteral("read a current-data file (sectioned, or RSS with --rss) and print the reading\n"
                      "      (--units settings: in the units of the settings' [Units])"),
       {QStringLiteral("--units")},
       {QStringLiteral("--rss")},
       1,
       readCommand},
      {{QStringLiteral("create-db")},
       QStringLiteral("create-db FILE|URI"),
       QStringLiteral("make a new, empty weather database (refuses a file that exists); a postgresql:// URI\n"
                      "      makes the tables in an existing, empty PostgreSQL database"),
       {},
       {},
       1,
       createDbCommand},
      {{QStringLiteral("copy-db")},
       QStringLiteral("copy-db FROM TO"),
       QStringLiteral("copy every table of a weather database into another made by create-db (SQLite file or\n"
                      "      PostgreSQL URI); again adds nothing, and completes a copy that was stopped"),
       {},
       {},
       2,
       copyDbCommand},
      {{QStringLiteral("source"), QStringLiteral("list")},
       QStringLiteral("source list"),
       QStringLiteral("list the sources of the primary database"),
       {},
       {},
       0,
       sourceListCommand},
      {{QStringLiteral("source"), QStringLiteral("add")},
       QStringLiteral("source add --name N --file F [--type 0|1] [--database D] [--data-id K]\n"
                      "                [--log-multiple M] [--import F] [--export F]"),
       QStringLiteral("add a source to the primary database and print its key (its name must be new)"),
       {QStringLiteral("--name"), QStringLiteral("--file"), QStringLiteral("--type"), QStringLiteral("--database"),
        QStringLiteral("--data-id"), QStringLiteral("--log-multiple"), QStringLiteral("--import"),
        QStringLiteral("--export")},
       {},
       0,
       sourceAddCommand},
      {{QStringLiteral("import")},
       QStringLiteral("import --source N [FILE]"),
       QStringLiteral("import FILE (else the source's import file) as its type says: station history or METAR page"),
       {QStringLiteral("--source")},
       {QStringLiteral("--metar"), QStringLiteral("--tab")},
       0,
       importCommand,
       1},
      {{QStringLiteral("export-rss")},
       QStringLiteral("export-rss --source S"),
       QStringLiteral("read the source (its key or name) now and write its RSS file from the template"),
       {QStringLiteral("--source")},
       {},
       0,
       exportRssCommand},
      {{QStringLiteral("serve")},
       QStringLiteral("serve [--listen ADDR] [--port 5850]"),
       QStringLiteral("serve the primary database's readings to other installations (127.0.0.1 unless --listen)"),
       {QStringLiteral("--listen"), QStringLiteral("--port")},
       {},
       0,
       serveOnNetwork,
       0,
       Draws::Never,
       true},
      {{QStringLiteral("web")},
       QStringLiteral("web [--listen ADDR] [--port 8750]"),
       QStringLiteral("serve the live web page of the primary database's sources (127.0.0.1 unless --listen)"),
       {QStringLiteral("--listen"), QStringLiteral("--port")},
       {},
       0,
       webCommand},
      {{QStringLiteral("mqtt"), QStringLiteral("test")},
       QStringLiteral("mqtt test"),
       QStringLiteral("connect to the MQTT broker of [Mqtt] and publish a test message on PREFIX/test"),
       {},
       {},
       0,
       mqttTestCommand},
      {{QStringLiteral("alarm"), QStringLiteral("list")},
       QStringLiteral("alarm list"),
       QStringLiteral("list the alarm rules of [Alarms], each as its number, a tab and the rule"),
       {},
       {},
       0,
       alarmListCommand},
      {{QStringLiteral("alarm"), QStringLiteral("add")},
       QStringLiteral("alarm add \"TYPE above|below VALUE [clear at VALUE] [for SOURCE]\" [--for SOURCE]"),
       QStringLiteral("add an alarm rule to [Alarms] and print its number"),
       {QStringLiteral("--for")},
       {},
       1,
       alarmAddCommand},
      {{QStringLiteral("alarm"), QStringLiteral("remove")},
       QStringLiteral("alarm remove N"),
       QStringLiteral("remove alarm rule N (the others keep their numbers)"),
       {},
       {},
       1,
       alarmRemoveCommand},
      {{QStringLiteral("alarm"), QStringLiteral("check")},
       QStringLiteral("alarm check"),
       QStringLiteral("print each rule for each source against its latest stored reading: N, SOURCE, on|off,\n"
                      "      VALUE (tells nobody and leaves the alarm state as it is)"),
       {},
       {},
       0,
       alarmCheckCommand},
      {{QStringLiteral("fetch")},
       QStringLiteral("fetch HOST[:PORT] [--source NAME ...] [--date dd/mm/yyyy] [--timeout SECONDS]"),
       QStringLiteral("fetch a day of readings (today unless --date) from a Nephelon server into the primary database"),
       {QStringLiteral("--source"), QStringLiteral("--date"), QStringLiteral("--timeout")},
       {},
       1,
       fetchOnNetwork,
       0,
       Draws::Never,
       true},
      {{QStringLiteral("graph")},
       QStringLiteral("graph [--favourite NAME | --trace SOURCE:TYPE[:OFFSET[:#RRGGBB]] ...] [--to dd/mm/yyyy]\n"
                      "                [--from dd/mm/yyyy | --single-day] [--stability] [--points] [--out FILE]\n"
                      "                [--units settings]"),
       QStringLiteral(
           "draw the history graph and print its traces, notes and axes (and points); --out writes its picture"),
       {QStringLiteral("--favourite"), QStringLiteral("--trace"), QStringLiteral("--to"), QStringLiteral("--from"),
        QStringLiteral("--out"), QStringLiteral("--units")},
       {QStringLiteral("--single-day"), QStringLiteral("--stability"), QStringLiteral("--points")},
       0,
       graphCommand,
       0,
       Draws::WithOut},
      {{QStringLiteral("favourite"), QStringLiteral("list")},
       QStringLiteral("favourite list"),
       QStringLiteral("list the favourites of the primary database with their traces"),
       {},
       {},
       0,
       favouriteListCommand},
      {{QStringLiteral("favourite"), QStringLiteral("add")},
       QStringLiteral("favourite add NAME --trace SOURCE:TYPE[:OFFSET[:#RRGGBB]] ... [--single-day | --range DAYS]"),
       QStringLiteral("save a favourite of these traces and print its key"),
       {QStringLiteral("--trace"), QStringLiteral("--range")},
       {QStringLiteral("--single-day")},
       1,
       favouriteAddCommand},
      {{QStringLiteral("favourite"), QStringLiteral("export")},
       QStringLiteral("favourite export NAME on|off"),
       QStringLiteral("tick or untick a favourite for the cycle's graph pictures"),
       {},
       {},
       2,
       favouriteExportCommand},
      {{QStringLiteral("favourite"), QStringLiteral("rename")},
       QStringLiteral("favourite rename NAME NEW-NAME"),
       QStringLiteral("rename a favourite (names are unique)"),
       {},
       {},
       2,
       favouriteRenameCommand},
      {{QStringLiteral("favourite"), QStringLiteral("delete")},
       QStringLiteral("favourite delete NAME"),
       QStringLiteral("delete a favourite and its traces"),
       {},
       {},
       1,
       favouriteDeleteCommand},
      {{QStringLiteral("export-graph")},
       QStringLiteral("export-graph --favourite NAME --out FILE"),
       QStringLiteral("write the picture of a favourite's graph now (.gif, .png or .pdf)"),
       {QStringLiteral("--favourite"), QStringLiteral("--out")},
       {},
       0,
       exportGraphCommand,
       0,
       Draws::Always},
      {{QStringLiteral("summary"), QStringLiteral("wind")},
       QStringLiteral("summary wind --source S [--date dd/mm/yyyy] [--out FILE] [--units settings]"),
       QStringLiteral("print a day's wind rose (the speeds summed per compass point) and its maximum"),
       {QStringLiteral("--source"), QStringLiteral("--date"), QStringLiteral("--out"), QStringLiteral("--units")},
       {},
       0,
       summaryWindCommand,
       0,
       Draws::WithOut},
      {{QStringLiteral("summary"), QStringLiteral("maxmin")},
       QStringLiteral(
           "summary maxmin --source S --type T [--from dd/mm/yyyy] [--to dd/mm/yyyy] [--out FILE] [--units settings]"),
       QStringLiteral("print each day's lowest and highest value of a data type, and the left axis"),
       {QStringLiteral("--source"), QStringLiteral("--type"), QStringLiteral("--from"), QStringLiteral("--to"),
        QStringLiteral("--out"), QStringLiteral("--units")},
       {},
       0,
       summaryMaxMinCommand,
       0,
       Draws::WithOut},
      {{QStringLiteral("summary"), QStringLiteral("rain")},
       QStringLiteral("summary rain --source S [--month mm/yyyy] [--out FILE] [--units settings]"),
       QStringLiteral("print a month's rain days (09:00 to 09:00) and its total"),
       {QStringLiteral("--source"), QStringLiteral("--month"), QStringLiteral("--out"), QStringLiteral("--units")},
       {},
       0,
       summaryRainCommand,
       0,
       Draws::WithOut},
      {{QStringLiteral("records")},
       QStringLiteral("records --source S [--year YYYY | --month MM/YYYY] [--units settings]"),
       QStringLiteral("print the station's records: highest and lowest values, most rain in a day and an hour,\n"
                      "      total rain, longest dry and wet spells"),
       {QStringLiteral("--source"), QStringLiteral("--year"), QStringLiteral("--month"), QStringLiteral("--units")},
       {},
       0,
       recordsCommand},
      {{QStringLiteral("report"), QStringLiteral("month")},
       QStringLiteral("report month --source S --month MM/YYYY [--out FILE]"),
       QStringLiteral("print a month's climate report: each day's temperatures, degree days, rain and wind"),
       {QStringLiteral("--source"), QStringLiteral("--month"), QStringLiteral("--out")},
       {},
       0,
       reportMonthCommand},
      {{QStringLiteral("report"), QStringLiteral("year")},
       QStringLiteral("report year --source S --year YYYY [--out FILE]"),
       QStringLiteral("print a year's climate report: each month's temperatures, degree days, rain and wind"),
       {QStringLiteral("--source"), QStringLiteral("--year"), QStringLiteral("--out")},
       {},
       0,
       reportYearCommand},
  };
  return table;
}

// The hidden options of the memory and speed benchmarks, which --headless
// and the window share: a faster clock, a stop after simulated days, the
// memory at each simulated midnight. False, after saying why, when a number
// is not usable.
bool readClockOptions(const Arguments& args, double& timeFactor, double& stopAfterDays, bool& memoryReport) {
  // Starts as true so that options that are not given pass. An output whose option is absent keeps
  // the value the caller put there.
  bool numbersOk = true;
  if (args.has(QStringLiteral("--time-factor"))) {
    timeFactor = args.value(QStringLiteral("--time-factor")).toDouble(&numbersOk);
  }
  if (numbersOk && args.has(QStringLiteral("--stop-after-days"))) {
    stopAfterDays = args.value(QStringLiteral("--stop-after-days")).toDouble(&numbersOk);
  }
  // The ranges are checked even when neither option was given, so the defaults of the callers have
  // to meet them as well. A factor of 1 is accepted and 0.5 refused; 0 days is accepted and -1
  // refused.
  if (!numbersOk || timeFactor < 1.0 || stopAfterDays < 0) {
    printLine(stderr, QStringLiteral("nephelon: --time-factor and --stop-after-days take a number"));
    return false;
  }
  memoryReport = args.has(QStringLiteral("--memory-report"));
  return true;
}

// nephelon --headless / --once [--config FILE]. The hidden options speed the
// clock up for the memory benchmark and are not listed in the help.
int runWithoutWindow(const QStringList& words, const QString& configPath, Drawing* drawing, Network* network) {
  // The words still hold --headless or --once itself, so both are declared as flags here;
  // otherwise the parser would not know them.
  const Arguments args(words, {QStringLiteral("--time-factor"), QStringLiteral("--stop-after-days")},
                       {QStringLiteral("--headless"), QStringLiteral("--once"), QStringLiteral("--memory-report")});
  // Comparing the two answers refuses both options together as well as neither, since exactly one
  // has to be there.
  if (!args.ok() || !args.positional().isEmpty() ||
      args.has(QStringLiteral("--headless")) == args.has(QStringLiteral("--once"))) {
    // When the words parsed well, the fault lies in their combination and args.error() has nothing
    // to tell, so a fixed text stands in for it.
    printLine(
        stderr,
        QStringLiteral("nephelon: %1").arg(args.ok() ? QStringLiteral("use --headless or --once") : args.error()));
    printLine(stderr, QStringLiteral("usage: nephelon --headless [--config FILE] | nephelon --once [--config FILE]"));
    return kExitUsage;
  }
  HeadlessOptions options;
  if (!readClockOptions(args, options.timeFactor, options.stopAfterDays, options.memoryReport)) return kExitUsage;
  // Made after the clock options are read, because the context takes the time factor when it is
  // constructed.
  RunContext context(configPath, options.timeFactor);
  context.setDrawing(drawing);
  context.setNetwork(network);
  // Tested before the network pointer, so --once also runs in a program without the network parts.
  // Of the hidden options only the time factor, already in the context, reaches this run; the stop
  // and the memory report are handed to runHeadless alone.
  if (args.has(QStringLiteral("--once"))) return runOnce(context);
  if (network == nullptr) {
    printLine(stderr, QStringLiteral("nephelon: --headless is run by nephelon-net"));
    return kExitFailure;
  }
  return network->runHeadless(context, options);
}

// The window's hidden options: --screenshots DIR, the window's pictures for
// the documentation; the others for its benchmarks, as --headless has them.
bool isWindowOption(const QString& word) {
  // A name added here must also be added to the parser in runWindowWithOptions, or the line is
  // sent there and then refused.
  static const QSet<QString> options{QStringLiteral("--screenshots"), QStringLiteral("--time-factor"),
                                     QStringLiteral("--stop-after-days"), QStringLiteral("--memory-report"),
                                     QStringLiteral("--quit-after-first-paint")};
  return options.contains(word);
}

// The window, in the drawing program.
int openWindow(Drawing* drawing, const QString& configPath, const WindowOptions& options) {
  // Every way to the window in runCommandLine ends here, so this is the one place that has to deal
  // with a program that cannot draw.
  if (drawing == nullptr) {
    printLine(stderr, QStringLiteral("nephelon: the window is opened by nephelon-draw"));
    return kExitFailure;
  }
  return drawing->runWindow(configPath, options);
}

// Runs a line that begins with a window option. The words are checked in full before openWindow is
// called, so a usage error is reported as such even in a program that has no window.
int runWindowWithOptions(const QStringList& words, const QString& configPath, Drawing* drawing) {
  const Arguments args(
      words, {QStringLiteral("--screenshots"), QStringLiteral("--time-factor"), QStringLiteral("--stop-after-days")},
      {QStringLiteral("--memory-report"), QStringLiteral("--quit-after-first-paint")});
  const bool screenshots = args.has(QStringLiteral("--screenshots"));
  // --screenshots has to stand alone with its directory, as two words: "--screenshots shots"
  // passes, and adding --memory-report makes three and is refused. A --config and its file do not
  // count, because takeConfig has removed them already.
  if (!args.ok() || !args.positional().isEmpty() || (screenshots && words.size() != 2)) {
    // Only a parse error has a text of its own. A stray word or a crowded --screenshots gets just
    // the usage line.
    if (!args.ok()) printLine(stderr, QStringLiteral("nephelon: %1").arg(args.error()));
    printLine(stderr, QStringLiteral("usage: nephelon --screenshots DIR [--config FILE]"));
    return kExitUsage;
  }
  WindowOptions options;
  options.screenshotDir = args.value(QStringLiteral("--screenshots"));
  if (!readClockOptions(args, options.timeFactor, options.stopAfterDays, options.memoryReport)) return kExitUsage;
  options.quitAfterFirstPaint = args.has(QStringLiteral("--quit-after-first-paint"));
  return openWindow(drawing, configPath, options);
}

// Prints the general help. The commands come from the table, so a new row shows up by itself,
// while --headless, --once and --version are not in the table and are written out by hand.
void printHelp(std::FILE* out) {
  printLine(out, QStringLiteral("Nephelon, a companion for a home weather station.\n"));
  printLine(out, QStringLiteral("usage: nephelon COMMAND [ARGUMENTS] [--config FILE]\n"));
  printLine(out, QStringLiteral("without a command: open the main window\n"));
  printLine(out, QStringLiteral("commands:"));
  printLine(out, QStringLiteral("  --headless\n      run the refresh cycle without a window until SIGINT or SIGTERM"));
  printLine(out, QStringLiteral("  --once\n      refresh, log and export every source now, then exit (for cron)"));
  printLine(out, QStringLiteral("  --version\n      print the version and the commit it was built from"));
  // Both texts go into a single arg() call, which fills the places in one pass, so a percent sign
  // in a synopsis is not taken for a place. A summary of two lines carries its own six spaces
  // after the line break to match the indent used here.
  for (const Command& c : commands()) printLine(out, QStringLiteral("  %1\n      %2").arg(c.synopsis, c.summary));
  printLine(out, QStringLiteral("\noptions of every command:"));
  printLine(out, QStringLiteral("  --config FILE   use this settings file instead of %1\n"
                                "                  (anywhere on the line)")
                     .arg(SettingsStore::defaultPath()));
  printLine(out, QStringLiteral("  --help          show this text"));
  printLine(out, QStringLiteral("\nexit status: 0 done, 1 the job failed, 2 a usage error"));
}

// Whether words begins with all of prefix, compared word by word and with case. "source add --name
// Roof" begins with "source add"; "source" alone does not, so it ends up as an unknown command. An
// empty prefix would match any line.
bool startsWith(const QStringList& words, const QStringList& prefix) {
  // Keeps words[i] in the loop below within the list.
  if (words.size() < prefix.size()) return false;
  for (qsizetype i = 0; i < prefix.size(); ++i) {
    if (words[i] != prefix[i]) return false;
  }
  return true;
}

// Runs one table row. rest is what follows the command's own words, with --config already taken
// out. Help comes first, then the parse, then the count of arguments, and only a line that passes
// gets a RunContext and reaches the handler.
int runCommand(const Command& command, const QStringList& rest, const QString& configPath, Drawing* drawing,
               Network* network) {
  const QString usage = QStringLiteral("usage: nephelon %1 [--config FILE]").arg(command.synopsis);
  // Looked for in the raw words before the parse, so that it also works on a line that lacks its
  // arguments, such as "copy-db --help".
  if (rest.contains(QStringLiteral("--help"))) {
    printLine(stdout, usage + QStringLiteral("\n  ") + command.summary);
    return kExitSuccess;
  }
  const Arguments args(rest, command.valueOptions, command.flags);
  // Stays empty while the line is usable; a parse error takes precedence over a wrong count.
  QString problem;
  if (!args.ok()) {
    problem = args.error();
  } else if (args.positional().size() < command.positionalCount ||
             args.positional().size() > command.positionalCount + command.optionalCount) {
    // The range runs from positionalCount to the sum of both counts: copy-db takes exactly 2,
    // import 0 or 1.
    problem = QStringLiteral("wrong number of arguments");
  }
  if (!problem.isEmpty()) {
    printLine(stderr, QStringLiteral("nephelon %1: %2").arg(command.words.join(u' '), problem));
    printLine(stderr, usage);
    return kExitUsage;
  }
  RunContext context(configPath);
  // Both are set before the handler runs, since it finds them through the context, as onNetwork
  // does. Either may be null.
  context.setDrawing(drawing);
  context.setNetwork(network);
  return command.run(context, args);
}

// --config FILE (or --config=FILE) belongs to no command, so it may stand
// anywhere before a "--": before the command, between its words, after it.
struct WithoutConfig {
  // The remaining words in their old order.
  QStringList words;
  // Empty when no --config was given.
  QString configPath;
  // When this is not empty the option stood last without a value, and the line should not be run.
  QString error;
};

// Separates --config from the rest in one pass over the words, which are expected without the
// program's name. When the option is given more than once, the last one wins.
WithoutConfig takeConfig(const QStringList& words) {
  WithoutConfig out;
  const QString option = QStringLiteral("--config");
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QString& word = words[i];
    if (word == QLatin1String("--")) {
      // The "--" is kept together with all that follows it, so the command's own parser still sees
      // it, and a --config behind it stays an ordinary word.
      out.words += words.mid(i);
      break;
    }
    if (word == option) {
      if (i + 1 == words.size()) {
        out.error = QStringLiteral("option --config needs a value");
        break;
      }
      // Steps over the value, whatever it looks like: "--config --once" names a file called --once
      // and does not start the cycle.
      out.configPath = words[++i];
    } else if (word.startsWith(option + u'=')) {
      // Skips the option and its equals sign: the option has 8 characters, so "--config=my.ini" is
      // cut from position 9 and gives my.ini. With nothing behind the sign the path stays empty,
      // as if the option were absent.
      out.configPath = word.mid(option.size() + 1);
    } else {
      out.words << word;
    }
  }
  return out;
}

}  // namespace

namespace {

// Whether the settings file has the cycle write its pictures (AutoGraph and
// AutoPicture both ticked). Only a box plainly clear says no: anything else
// is left to the drawing program, which reads the file in full and says
// what is wrong with it.
bool cyclePicturesDue(const QString& configPath) {
  const QString path = configPath.isEmpty() ? SettingsStore::defaultPath() : configPath;
  if (!QFileInfo::exists(path)) return false;  // the run says there is no settings file
  const SettingsStore store(path);
  // Whether a box is plainly clear. A missing key reads as "0" and so counts as clear, as do an
  // empty value, 0, 2 and false in any case. Any other text, such as "1" or "maybe", does not.
  const auto clear = [&](const char* key) {
    const QString value = store.read(QStringLiteral("Data"), QString::fromLatin1(key), QStringLiteral("0")).trimmed();
    return value.isEmpty() || value == u"0" || value == u"2" || value.compare(u"false", Qt::CaseInsensitive) == 0;
  };
  // One clear box is enough for no pictures: AutoGraph=1 with AutoPicture=0 gives false.
  return !clear("AutoGraph") && !clear("AutoPicture");
}

}  // namespace

// Whether this line calls for the drawing program. arguments is the full list, so its first entry,
// the program's name, is dropped. An error about --config is not looked at here; runCommandLine
// reports it.
bool commandLineDraws(const QStringList& arguments) {
  const WithoutConfig line = takeConfig(arguments.mid(1));
  const QStringList& words = line.words;
  // The window.
  if (words.isEmpty() || isWindowOption(words.front())) return true;
  // The cycle draws its pictures when the settings ask for them.
  if (words.contains(QStringLiteral("--headless")) || words.contains(QStringLiteral("--once"))) {
    // The one answer that depends on a file and not on the words alone, so the same line can give
    // another answer once the settings change.
    return cyclePicturesDue(line.configPath);
  }
  // Finds the row as runCommandLine does, by the first match, so that both speak of the same
  // command.
  for (const Command& command : commands()) {
    if (!startsWith(words, command.words)) continue;
    switch (command.draws) {
      case Draws::Never:
        return false;
      case Draws::Always:
        return true;
      case Draws::WithOut:
        // Looks at the words as text, without parsing them, for both ways to give the option:
        // "--out rose.png" as two words and "--out=rose.png" as one. A word such as "--output"
        // matches neither.
        return std::any_of(words.begin(), words.end(),
                           [](const QString& w) { return w == u"--out" || w.startsWith(QLatin1String("--out=")); });
    }
  }
  // Help, version and unknown commands only print text.
  return false;
}

// Whether this line calls for the program with the network parts. It takes the full argument list
// and, like commandLineDraws, leaves an error about --config to runCommandLine.
bool commandLineNeedsNetwork(const QStringList& arguments) {
  const WithoutConfig line = takeConfig(arguments.mid(1));
  const QStringList& words = line.words;
  if (words.isEmpty() || isWindowOption(words.front())) return false;  // the window's, drawn
  // Both options together are a usage error in runWithoutWindow, and reporting that needs no
  // network.
  if (words.contains(QStringLiteral("--headless"))) return !words.contains(QStringLiteral("--once"));
  // runWithoutWindow starts runOnce without asking for the network parts.
  if (words.contains(QStringLiteral("--once"))) return false;
  for (const Command& command : commands()) {
    if (startsWith(words, command.words)) return command.network;
  }
  return false;
}

// True only for the line without any word of its own, so "nephelon --config my.ini" counts and
// "nephelon --screenshots shots" does not, although that line opens the window too. A --config
// without a value gives false, because runCommandLine stops there with a usage error.
bool commandLineOpensWindow(const QStringList& arguments) {
  const WithoutConfig line = takeConfig(arguments.mid(1));
  return line.error.isEmpty() && line.words.isEmpty();
}

namespace {

// Qt's own options: those that take a value, and those that stand alone.
constexpr std::array kQtOptionsWithValue{"platform",        "platformpluginpath", "platformtheme", "plugin",
                                         "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
                                         "style",           "stylesheet",         "display",       "geometry"};
// These count only in their bare form: qtOption leaves a word such as "--reverse=1" to our own
// parser.
constexpr std::array kQtOptionsAlone{"reverse", "nograb", "dograb", "widgetcount"};

// The option's name without its dashes and any "=value"; empty for a word
// that is not one of Qt's.
struct QtOption {
  QString name;
  // Whether a value belongs to the option, in the same word or in the next.
  bool takesValue = false;
  // The value came in the same word after "=", so the next word is not part of the option.
  bool valueAttached = false;
};
// Compares a word with the two lists above. "--platform=offscreen" loses its dashes, is cut at the
// equals sign at position 8 and gives the name platform with takesValue and valueAttached both
// true; "-platform" gives the same name with valueAttached false.
QtOption qtOption(const QString& word) {
  if (!word.startsWith(u'-')) return {};
  // One dash and two mean the same here, so either is taken off before the comparison.
  QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
  const qsizetype equals = name.indexOf(u'=');
  const bool attached = equals >= 0;
  if (attached) name.truncate(equals);
  for (const char* known : kQtOptionsWithValue) {
    if (name == QLatin1String(known)) return {name, true, attached};
  }
  for (const char* known : kQtOptionsAlone) {
    if (!attached && name == QLatin1String(known)) return {name, false, false};
  }
  return {};
}

}  // namespace

// Returns the list without Qt's options and their values, so that the command parser does not
// stumble over them. {nephelon, -platform, offscreen, read, now.txt} becomes {nephelon, read,
// now.txt}.
QStringList withoutQtOptions(const QStringList& arguments) {
  QStringList ours;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    // The first entry is the program's name and is kept unseen, whatever it looks like. An empty
    // name marks a word that is to be kept.
    const QtOption option = i == 0 ? QtOption{} : qtOption(arguments[i]);
    if (option.name.isEmpty()) {
      ours << arguments[i];
    } else if (option.takesValue && !option.valueAttached) {
      // When the option is the last word, this steps past the end and the loop simply finishes.
      ++i;  // its value
    }
  }
  return ours;
}

// Whether the line names a Qt platform, with one dash or two and with the value attached or not.
// It needs the list as the user gave it: after withoutQtOptions the answer would be false for any
// line.
bool choosesQtPlatform(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (qtOption(arguments[i]).name == QLatin1String("platform")) return true;
  }
  return false;
}

// Runs the line and returns the exit status of the program. arguments starts with the program's
// name. The tests below depend on their order, and each one that matches returns.
int runCommandLine(const QStringList& arguments, Drawing* drawing, Network* network) {
  const WithoutConfig line = takeConfig(arguments.mid(1));
  // Comes first because takeConfig stops at the error, and the window must not open on a line that
  // is wrong.
  if (!line.error.isEmpty()) {
    printLine(stderr, QStringLiteral("nephelon: %1 (try nephelon --help)").arg(line.error));
    return kExitUsage;
  }
  const QStringList& words = line.words;
  // Has to stand before the tests below, which call front() and need at least one word. The empty
  // braces stand for the default options.
  if (words.isEmpty()) return openWindow(drawing, line.configPath, {});
  // The window shares some options with --headless and --once, so the first word alone does not
  // decide: "--time-factor 60 --headless" begins with a window option but falls through to
  // runWithoutWindow.
  if (isWindowOption(words.front()) && !words.contains(QStringLiteral("--headless")) &&
      !words.contains(QStringLiteral("--once"))) {
    return runWindowWithOptions(words, line.configPath, drawing);
  }
  // Only as the first word. A --help after a command is answered by runCommand with that command's
  // own usage.
  if (words.front() == QLatin1String("--help") || words.front() == QLatin1String("-h") ||
      words.front() == QLatin1String("help")) {
    printHelp(stdout);
    return kExitSuccess;
  }
  if (words.front() == QLatin1String("--version")) {
    // Both come from the build (src/CMakeLists.txt).
    printLine(
        stdout,
        QStringLiteral("nephelon %1 (%2)").arg(QStringLiteral(NEPHELON_VERSION), QStringLiteral(NEPHELON_COMMIT)));
    return kExitSuccess;
  }
  // Looked for anywhere in the line and before the table, so "read --once" does not run read: it
  // goes to runWithoutWindow, which refuses the extra word.
  if (words.contains(QStringLiteral("--headless")) || words.contains(QStringLiteral("--once"))) {
    return runWithoutWindow(words, line.configPath, drawing, network);
  }
  for (const Command& command : commands()) {
    if (startsWith(words, command.words)) {
      // Hands on only what follows the command's words: "source add --name Roof" passes "--name
      // Roof", so the positional count does not include source and add.
      return runCommand(command, words.mid(command.words.size()), line.configPath, drawing, network);
    }
  }
  // Also reached by half of a two-word command, such as "alarm" alone. The whole line is quoted,
  // since it is not known which of its words were meant as the command.
  printLine(stderr, QStringLiteral("nephelon: unknown command \"%1\" (try nephelon --help)").arg(words.join(u' ')));
  return kExitUsage;
}

}  // namespace nephelon

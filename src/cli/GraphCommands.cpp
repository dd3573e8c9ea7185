/*
 * Runs the graph and favourite commands on a HistoryGraph joined to a Main that has neither window
 * nor tray. Each command that needs the graph first confirms a primary database and then builds a
 * GraphRun, which loads the configuration and sets the default days. Traces or a favourite go into
 * the graph next, then the range, and the graph is refreshed before its chart is printed or
 * written as a picture. The listing builds no graph: it reads the favourite rows straight from the
 * database. Results go to standard output, refusals to standard error.
 */
#include "cli/GraphCommands.h"

#include "app/Main.h"
#include "cli/ArgumentForms.h"
#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/CycleGraph.h"
#include "cli/RunContext.h"
#include "core/DataTypes.h"
#include "core/Numbers.h"
#include "db/Database.h"
#include "db/SqlText.h"
#include "graph/FavouriteRows.h"
#include "graph/Palette.h"

#include <QRegularExpression>
#include <optional>

namespace nephelon {

namespace {

// The graph over a Main as start-up leaves it (sources and favourites menu
// loaded, To today and From the day before), without the timer.
class GraphRun {
 public:
  explicit GraphRun(RunContext& context)
      : graph_(context), main_(context.env(), context.settings(), context.exports(), graph_.operations(), tray_) {
    // Attached before the configuration is loaded, so the graph can already reach Main's dates and
    // sources while loading goes on.
    graph_.attach(main_);
    (void)main_.loadConfiguration();  // a failure is reported; what loaded is used
    // Comes after the load, so these are the days in force when the constructor ends.
    setDates(context.env().clock().now().date());
  }
  // Moves both ends of the range: To 10/03/2024 puts From at 09/03/2024. A From day chosen by the
  // user must therefore be set after this call, or it is overwritten.
  void setDates(DateTime to) {
    main_.setGraphTo(to.date());
    main_.setGraphFrom(to.date().addDays(-1));
  }
  [[nodiscard]] HistoryGraph& graph() { return graph_.operations(); }
  [[nodiscard]] Main& main() { return main_; }

 private:
  // The order of these members matters: main_ is constructed from graph_.operations() and tray_,
  // so both must be declared before it. Destruction runs the other way, and Main goes while the
  // graph and the tray it was given still exist.
  CycleGraph graph_;
  NoTray tray_;
  Main main_;
};

// Prints the reason, then the synopsis, and returns the usage status, so that a caller can refuse
// and leave in one return statement.
int usage(const char* command, const QString& why, const QString& synopsis) {
  printLine(stderr, QStringLiteral("nephelon %1: %2").arg(QString::fromLatin1(command), why));
  printLine(stderr, QStringLiteral("usage: nephelon ") + synopsis);
  return kExitUsage;
}

const QString kGraphSynopsis = QStringLiteral(
    "graph [--favourite NAME | --trace SOURCE:TYPE[:OFFSET[:#RRGGBB]] ...] [--to dd/mm/yyyy]\n"
    "      [--from dd/mm/yyyy | --single-day] [--stability] [--points] [--out FILE] [--units settings]");
const QString kAddSynopsis =
    QStringLiteral("favourite add NAME --trace SOURCE:TYPE[:OFFSET[:#RRGGBB]] ... [--single-day | --range DAYS]");

// Gives nothing when the text does not fit the form. "#FF8000" passes 255, 128 and 0 to
// colourNumber. The pattern lets only hex digits into the captures, which is why the toInt calls
// do not ask whether they succeeded.
std::optional<qint32> colourArgument(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})$"));
  const auto m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  return colourNumber(m.captured(1).toInt(nullptr, 16), m.captured(2).toInt(nullptr, 16),
                      m.captured(3).toInt(nullptr, 16));
}

// The command line writes colours in upper case, "#RRGGBB".
QString upperColourText(qint32 n) { return colourText(n).toUpper(); }

// SOURCE:TYPE[:OFFSET[:#RRGGBB]], read from the right, so a source's name
// may hold a ":". The colour, when not given, is the one the trace editor
// proposes for trace number n (else that of the trace before).
Result<TraceChoice> traceArgument(const QString& text, const SourceCollection& sources, int n, qint32 lastColour) {
  // Parts are taken off the end until only the source is left. "Roof: east:Barometer:-1:#FF0000"
  // loses its colour, then the offset -1, then the type Barometer, and the two parts left are
  // joined again as "Roof: east".
  QStringList parts = text.split(u':');
  TraceChoice c;
  c.colour = defaultTraceColour(n).value_or(lastColour);
  // At least three parts are required here and for the offset, so that a source and a type always
  // remain. In "Roof:#FF0000" the last part is therefore read as the type, not as a colour.
  if (parts.size() >= 3 && parts.back().startsWith(u'#')) {
    const auto colour = colourArgument(parts.takeLast());
    if (!colour) return Error(ErrorKind::InvalidInput, QStringLiteral("the colour of \"%1\" is not #RRGGBB").arg(text));
    c.colour = *colour;
  }
  // With three or more parts left, a whole number at the end is the offset, even where it could be
  // a type's number. "Roof:east:3" means type "east" with offset 3; for type 3 of a source named
  // "Roof:east" the offset must be written too, as in "Roof:east:3:0".
  if (parts.size() >= 3) {
    bool isNumber = false;
    const int offset = parts.back().toInt(&isNumber);
    if (isNumber) {
      // The offset is kept in 16 bits; a value outside this range would change in the cast below.
      if (offset < -32768 || offset > 32767)
        return Error(ErrorKind::InvalidInput, QStringLiteral("the offset of \"%1\" is too large").arg(text));
      c.offset = static_cast<qint16>(offset);
      parts.removeLast();
    }
  }
  // Reached with a single part only when the text held no ":" at all, since the steps above remove
  // a part only while three or more are there.
  if (parts.size() < 2)
    return Error(ErrorKind::InvalidInput, QStringLiteral("\"%1\" is not SOURCE:TYPE[:OFFSET[:#RRGGBB]]").arg(text));
  // A last part that names no data type after one that does is the offset
  // (a source's name may hold a ":", a data type's never does).
  if (parts.size() >= 3 && !findDataType(parts.back()) && findDataType(parts.at(parts.size() - 2))) {
    // For "Roof:Barometer:x" this blames the offset "x"; the type lookup below would instead
    // report that the text names no data type.
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("\"%1\": the offset \"%2\" is not a whole number of days").arg(text, parts.back()));
  }
  const auto type = findDataType(parts.takeLast());
  if (!type)
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("\"%1\" names no data type (0 to 11, or a name such as Barometer)").arg(text));
  c.dataType = static_cast<qint16>(*type);
  // Calling value() unchecked relies on findDataType returning only numbers that dataType knows.
  c.dataTypeName = dataType(*type).value().displayName;
  const QString source = parts.join(u':');
  const Source* found = sourceArgument(sources, source);
  if (found == nullptr)
    return Error(ErrorKind::InvalidInput, QStringLiteral("no source named or numbered \"%1\"").arg(source));
  c.sourceID = static_cast<qint16>(found->sourceID);
  c.sourceName = found->sourceName;
  return c;
}

// Appends the --trace arguments; the empty text, or why one was refused.
QString appendTraces(GraphRun& run, const QStringList& specs) {
  // Seeds the fallback colour for a first trace whose number has no default colour.
  qint32 lastColour = defaultTraceColour(1).value_or(0);
  for (const QString& spec : specs) {
    // The trace number is asked for again on each pass, because it must count the traces appended
    // so far; the proposed colour depends on it.
    const auto c = traceArgument(spec, run.main().sources(), run.graph().nextTraceNumber(), lastColour);
    // Traces appended before the refused one stay in the graph. Both callers leave at once on a
    // refusal, so that partly filled graph is neither drawn nor saved.
    if (!c) return c.error();
    // Holds the colour the trace really got, given or proposed, so a later trace without a default
    // colour repeats it.
    lastColour = c.value().colour;
    run.graph().appendTrace(c.value());
  }
  return QString();
}

// Prints the chart model as it stands, so the graph must have been refreshed first. Traces are
// numbered from 1 in the output, while a note refers to its series by an index from 0: a note with
// series 0 appears under "trace 1". The notes are searched once per trace to keep each below its
// own points.
void printChart(const HistoryGraph& graph, bool points) {
  const ChartModel& chart = graph.chart();
  for (std::size_t s = 0; s < chart.series.size(); ++s) {
    printLine(stdout, QStringLiteral("trace %1: %2").arg(s + 1).arg(chart.series[s].title));
    if (points) {
      const ChartPoints& drawn = chart.series[s].points;
      // The space belongs to the unit, so a series without a unit leaves no blank between the
      // value and the tab.
      const QString unit = chart.series[s].unit.isEmpty() ? QString() : u' ' + chart.series[s].unit;
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        printLine(stdout,
                  generalNumber(drawn[i].x) + u'\t' + generalNumber(drawn[i].value) + unit + u'\t' + drawn.label(i));
      }
    }
    for (const ChartNote& note : chart.notes) {
      if (note.series == static_cast<int>(s)) printLine(stdout, QStringLiteral("note: ") + note.text);
    }
  }
  for (const ChartMarkerLine& line : chart.markerLines) {
    printLine(stdout, QStringLiteral("stability: ") + generalNumber(line.x) + u'\t' + upperColourText(line.colour));
  }
  printLine(stdout, QStringLiteral("left axis: %1 to %2, %3")
                        .arg(generalNumber(chart.left.minimum), generalNumber(chart.left.maximum), chart.left.title));
  printLine(stdout, QStringLiteral("bottom axis: %1 to %2")
                        .arg(generalNumber(chart.bottom.minimum), generalNumber(chart.bottom.maximum)));
}

// One value per column, as the source list writes them.
QString escaped(QString value) {
  // Backslashes must be doubled first. Done after the tabs, this step would also double the
  // backslash just written for a tab, and the two could no longer be told apart.
  value.replace(u'\\', QStringLiteral("\\\\"));
  value.replace(u'\t', QStringLiteral("\\t"));
  value.replace(u'\n', QStringLiteral("\\n"));
  value.replace(u'\r', QStringLiteral("\\r"));
  return value;
}

}  // namespace

int graphCommand(RunContext& context, const Arguments& args) {
  const QStringList specs = args.values(QStringLiteral("--trace"));
  const bool favourite = args.has(QStringLiteral("--favourite"));
  // Since the two exclude each other, the code below can load a favourite and then append the
  // traces without asking again: one of the two steps has nothing to do.
  if (favourite && !specs.isEmpty()) {
    return usage("graph", QStringLiteral("--favourite and --trace do not go together"), kGraphSynopsis);
  }
  const bool from = args.has(QStringLiteral("--from"));
  if (from && args.has(QStringLiteral("--single-day"))) {
    return usage("graph", QStringLiteral("--from and --single-day do not go together"), kGraphSynopsis);
  }
  std::optional<DateTime> toDay;
  std::optional<DateTime> fromDay;
  // One loop checks both days; the pointer says which variable to fill. An option that is not
  // given leaves its variable empty, which later means that the default day stays.
  for (const auto& [option, day] :
       {std::pair{QStringLiteral("--to"), &toDay}, std::pair{QStringLiteral("--from"), &fromDay}}) {
    if (!args.has(option)) continue;
    *day = dayArgument(args.value(option));
    if (!*day) {
      return usage("graph", QStringLiteral("%1 needs a day as dd/mm/yyyy, not \"%2\"").arg(option, args.value(option)),
                   kGraphSynopsis);
    }
  }
  const QString out = args.value(QStringLiteral("--out"));
  // The extension is checked before anything is loaded, so a wrong one does not cost a drawn
  // chart.
  if (args.has(QStringLiteral("--out")) && !knownPictureFormat(out)) {
    return usage("graph", QStringLiteral("--out takes a .gif, .png or .pdf file, not \"%1\"").arg(out), kGraphSynopsis);
  }
  if (context.primaryDatabaseFor(QStringLiteral("graph")).isEmpty()) return kExitFailure;
  const std::optional<ShownUnits> units =
      unitsArgument(args.has(QStringLiteral("--units")), args.value(QStringLiteral("--units")), context.settings());
  if (!units) return usage("graph", QStringLiteral("--units takes only \"settings\""), kGraphSynopsis);

  GraphRun run(context);
  HistoryGraph& graph = run.graph();
  graph.setUnits(*units);
  // Moves From to the day before as well, so --to alone still shows a range ending on that day;
  // --from is applied further down for this reason.
  if (toDay) run.setDates(*toDay);
  if (favourite) {
    const QString name = args.value(QStringLiteral("--favourite"));
    const auto id = graph.favouriteNamed(name);
    if (!id) {
      printLine(stderr, QStringLiteral("nephelon graph: no favourite named \"%1\"").arg(name));
      return kExitFailure;
    }
    (void)graph.loadFav(*id);  // drawn whatever it loaded, as the menu does
  }
  if (const QString refused = appendTraces(run, specs); !refused.isEmpty()) {
    return usage("graph", refused, kGraphSynopsis);
  }
  // An explicit From day also switches single-day mode off, which a loaded favourite could have
  // left on. With neither option the mode stays as it is.
  if (fromDay) {
    graph.setSingleDayRange(false);
    run.main().setGraphFrom(*fromDay);
  } else if (args.has(QStringLiteral("--single-day"))) {
    graph.setSingleDayRange(true);
  }
  // Needs the mode and the days settled, so it follows every step that sets them and comes before
  // the refresh.
  graph.applySingleDayMode();
  graph.setShowStability(args.has(QStringLiteral("--stability")));

  // The result is kept rather than acted on, so that the chart is printed and the picture written
  // before it decides the exit status.
  const bool drawn = graph.refreshGraph();
  printChart(graph, args.has(QStringLiteral("--points")));
  if (args.has(QStringLiteral("--out"))) {
    if (const Status written = graph.writePicture(out); !written) {
      printLine(stderr, QStringLiteral("nephelon graph: could not write the picture: ") + written.error());
      return kExitFailure;
    }
  }
  // A refused range or a trace that could not be read fails the command;
  // what was drawn has been printed all the same.
  return drawn && graph.drawnWhole() ? kExitSuccess : kExitFailure;
}

int favouriteListCommand(RunContext& context, const Arguments&) {
  const QString path = context.primaryDatabaseFor(QStringLiteral("favourite list"));
  if (path.isEmpty()) return kExitFailure;
  // Lines are collected here and printed only once the whole read has succeeded, so a failing
  // database leaves no half table on standard output.
  QStringList lines{QStringLiteral("FavID\tFavName\tDayOnly\tDateRange\tExport")};
  const Status s =
      withDatabase(context.env(), path, QStringLiteral("Database Read Error: "), [&](const Database& db) -> Status {
        auto favourites = readFavouriteRows(db);
        if (!favourites) return favourites.failure();
        for (const FavouriteRow& f : favourites.value()) {
          // The four texts go into one arg call, which fills their places together: a favourite
          // named "50%3" keeps its "%3", where separate calls would replace it.
          lines << QStringLiteral("%1\t%2\t%3\t%4\t%5")
                       .arg(f.favID)
                       .arg(escaped(f.name), sqlYesNo(f.dayOnly), f.dateRange, sqlYesNo(f.exported));
          for (const FavouriteTraceRow& t : f.traces) {
            const auto info = dataType(t.dataType);
            // A trace can outlast what it points to. A missing source is named as such, and a
            // source with an unknown type still shows the source's name.
            const QString what = !t.sourceName
                                     ? QStringLiteral("(no such source)")
                                     : *t.sourceName + QStringLiteral(": ") +
                                           (info ? info.value().displayName : QStringLiteral("(no such data type)"));
            // The leading tab leaves the FavID column empty, which marks the row as a trace of the
            // favourite above. The part after "trace N: ", such as "2:3:0:#FF0000", has the form
            // that --trace reads.
            lines << QStringLiteral("\ttrace %1: %2:%3:%4:%5\t%6")
                         .arg(t.traceID)
                         .arg(t.sourceID)
                         .arg(t.dataType)
                         .arg(t.offset)
                         .arg(upperColourText(t.colour), escaped(what));
          }
        }
        return success();
      });
  if (!s) return kExitFailure;
  for (const QString& line : lines) printLine(stdout, line);
  return kExitSuccess;
}

int favouriteAddCommand(RunContext& context, const Arguments& args) {
  // The caller must have made sure that there is a positional argument, as front() may not be
  // called on an empty list.
  const QString name = args.positional().front();
  // A blank name gives the failure status, unlike the option errors below, which give the usage
  // status.
  if (name.trimmed().isEmpty()) {
    printLine(stderr, QStringLiteral("nephelon favourite add: a favourite's name must not be empty or blank"));
    return kExitFailure;
  }
  const QStringList specs = args.values(QStringLiteral("--trace"));
  if (specs.isEmpty()) return usage("favourite add", QStringLiteral("at least one --trace is needed"), kAddSynopsis);
  const bool range = args.has(QStringLiteral("--range"));
  if (range && args.has(QStringLiteral("--single-day"))) {
    return usage("favourite add", QStringLiteral("--range and --single-day do not go together"), kAddSynopsis);
  }
  int days = 0;
  if (range) {
    bool ok = false;
    days = args.value(QStringLiteral("--range")).toInt(&ok);
    // Zero is accepted and makes From and To the same day, without turning single-day mode on.
    if (!ok || days < 0 || days > 32767) {
      return usage("favourite add", QStringLiteral("--range takes a number of days from 0"), kAddSynopsis);
    }
  }
  if (context.primaryDatabaseFor(QStringLiteral("favourite add")).isEmpty()) return kExitFailure;

  GraphRun run(context);
  HistoryGraph& graph = run.graph();
  if (const QString refused = appendTraces(run, specs); !refused.isEmpty()) {
    return usage("favourite add", refused, kAddSynopsis);
  }
  // Single day is the default: without --range the favourite gets it whether or not --single-day
  // was written.
  graph.setSingleDayRange(!range);
  // Counts back from To, which is today here: --range 7 on 10/03/2024 sets From to 03/03/2024.
  // This must precede the saving call, which is given only a name and has to find the range in the
  // graph and Main.
  if (range) run.main().setGraphFrom(run.main().graphTo().addDays(-days));
  const qint32 f = graph.addFavouriteNamed(name);
  // Zero stands for failure; any other value is the favourite's number, printed alone on its line
  // so that a script can read it.
  if (f == 0) return kExitFailure;
  printLine(stdout, QString::number(f));
  return kExitSuccess;
}

int favouriteExportCommand(RunContext& context, const Arguments& args) {
  const QString name = args.positional().at(0);
  const QString state = args.positional().at(1);
  // The comparison is exact, so "On" is refused. It also means that everything other than "on" can
  // be treated as off below.
  if (state != QLatin1String("on") && state != QLatin1String("off")) {
    return usage("favourite export", QStringLiteral("say on or off, not \"%1\"").arg(state),
                 QStringLiteral("favourite export NAME on|off"));
  }
  if (context.primaryDatabaseFor(QStringLiteral("favourite export")).isEmpty()) return kExitFailure;
  GraphRun run(context);
  const auto id = run.graph().favouriteNamed(name);
  if (!id) {
    printLine(stderr, QStringLiteral("nephelon favourite export: no favourite named \"%1\"").arg(name));
    return kExitFailure;
  }
  if (!run.graph().setFavouriteExport(*id, state == QLatin1String("on"))) return kExitFailure;
  printLine(stdout, QStringLiteral("favourite %1: picture export %2").arg(*id).arg(state));
  return kExitSuccess;
}

int favouriteRenameCommand(RunContext& context, const Arguments& args) {
  const QString name = args.positional().at(0);
  if (context.primaryDatabaseFor(QStringLiteral("favourite rename")).isEmpty()) return kExitFailure;
  GraphRun run(context);
  const auto id = run.graph().favouriteNamed(name);
  if (!id) {
    printLine(stderr, QStringLiteral("nephelon favourite rename: no favourite named \"%1\"").arg(name));
    return kExitFailure;
  }
  // The favourite is found by its old name but changed by its number. The new name is passed on as
  // typed, without a check here, so a refusal has to come from this call.
  if (!run.graph().renameFavourite(*id, args.positional().at(1))) return kExitFailure;
  printLine(stdout, QStringLiteral("favourite %1 renamed").arg(*id));
  return kExitSuccess;
}

int favouriteDeleteCommand(RunContext& context, const Arguments& args) {
  const QString name = args.positional().at(0);
  if (context.primaryDatabaseFor(QStringLiteral("favourite delete")).isEmpty()) return kExitFailure;
  GraphRun run(context);
  const auto id = run.graph().favouriteNamed(name);
  if (!id) {
    printLine(stderr, QStringLiteral("nephelon favourite delete: no favourite named \"%1\"").arg(name));
    return kExitFailure;
  }
  // Deletes by the number found above, without asking the user for confirmation.
  if (!run.graph().deleteFavourite(*id)) return kExitFailure;
  printLine(stdout, QStringLiteral("favourite %1 deleted").arg(*id));
  return kExitSuccess;
}

int exportGraphCommand(RunContext& context, const Arguments& args) {
  const QString synopsis = QStringLiteral("export-graph --favourite NAME --out FILE");
  if (!args.has(QStringLiteral("--favourite")) || !args.has(QStringLiteral("--out"))) {
    return usage("export-graph", QStringLiteral("--favourite and --out are needed"), synopsis);
  }
  const QString out = args.value(QStringLiteral("--out"));
  if (!knownPictureFormat(out)) {
    return usage("export-graph", QStringLiteral("--out takes a .gif, .png or .pdf file, not \"%1\"").arg(out),
                 synopsis);
  }
  if (context.primaryDatabaseFor(QStringLiteral("export-graph")).isEmpty()) return kExitFailure;
  GraphRun run(context);
  const QString name = args.value(QStringLiteral("--favourite"));
  const auto id = run.graph().favouriteNamed(name);
  if (!id) {
    printLine(stderr, QStringLiteral("nephelon export-graph: no favourite named \"%1\"").arg(name));
    return kExitFailure;
  }
  (void)run.graph().loadFav(*id);
  // A refused refresh ends the command before the file is touched, whereas graphCommand still
  // prints and writes what it has.
  if (!run.graph().refreshGraph()) return kExitFailure;
  if (const Status written = run.graph().writePicture(out); !written) {
    printLine(stderr, QStringLiteral("nephelon export-graph: could not write the picture: ") + written.error());
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace nephelon

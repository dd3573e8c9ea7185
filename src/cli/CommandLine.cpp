#include "cli/CommandLine.h"

#include "cli/Arguments.h"
#include "cli/HeadlessRun.h"
#include "cli/RunContext.h"
#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "core/clsWeather.h"
#include "db/Schema.h"

#include <QFileInfo>

#include <QTextStream>
#include <cstdio>
#include <functional>
#include <vector>

namespace nephelon {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

void printLine(std::FILE* out, const QString& text) {
  std::fprintf(out, "%s\n", text.toUtf8().constData());
}

struct Command {
  QString name;
  QString synopsis;
  QString summary;
  QSet<QString> valueOptions;
  QSet<QString> flags;
  std::function<int(const Arguments&)> run;
};

int usageError(const Command& command, const QString& why) {
  printLine(stderr, QStringLiteral("nephelon %1: %2").arg(command.name, why));
  printLine(stderr, QStringLiteral("usage: nephelon %1").arg(command.synopsis));
  return kUsage;
}

// nephelon read FILE [--rss]: one reading, one "Name = value" line per
// property in the order of the reading's properties.
int readCommand(const Arguments& args) {
  RunContext context(args.value(QStringLiteral("--config")));
  (void)context.loadSettings();  // a failure is reported; the read goes on
  clsWeather reading(context.env());
  const bool ok = reading.Refresh(args.positional().front(), args.has(QStringLiteral("--rss")));

  const auto number = [](double v) { return generalNumber(v); };
  const std::vector<std::pair<const char*, QString>> lines{
      {"ReadDate", formatDateTime(reading.ReadDate(), u"yyyy-mm-dd HH:nn:ss")},
      {"Barometer", number(reading.Barometer())},
      {"TemperatureOut", number(reading.TemperatureOut())},
      {"TemperatureIn", number(reading.TemperatureIn())},
      {"HumidityOut", number(reading.HumidityOut())},
      {"HumidityIn", number(reading.HumidityIn())},
      {"WindSpeed", number(reading.WindSpeed())},
      {"WindDirection", reading.WindDirection()},
      {"Dewpoint", number(reading.Dewpoint())},
      {"WindChill", number(reading.WindChill())},
      {"Rain1hr", number(reading.Rain1hr())},
      {"Rain24hr", number(reading.Rain24hr())},
      {"RainTotal", number(reading.RainTotal())},
      {"Stability", reading.Stability()},
      {"StabilityData", QString::number(reading.StabilityData())},
      {"Trend", reading.Trend()},
      {"TrendData", QString::number(reading.TrendData())},
      {"StormWarning", reading.StormWarning()},
      {"StormWarningData", QString::number(reading.StormWarningData())},
  };
  for (const auto& [name, value] : lines) printLine(stdout, QString::fromLatin1(name) + QStringLiteral(" = ") + value);
  return ok ? kSuccess : kFailure;
}

// nephelon create-db FILE: a new, empty weather database. Never touches a
// file that exists.
int createDbCommand(const Arguments& args) {
  const QString path = args.positional().front();
  const Status made = createDatabase(path);
  if (!made) {
    printLine(stderr, QStringLiteral("nephelon create-db: %1: %2").arg(path, made.error()));
    return kFailure;
  }
  printLine(stdout, QStringLiteral("Created the weather database %1").arg(QFileInfo(path).absoluteFilePath()));
  return kSuccess;
}

std::vector<Command> commands() {
  const QString config = QStringLiteral("--config");
  return {
      {QStringLiteral("read"), QStringLiteral("read FILE [--rss] [--config FILE]"),
       QStringLiteral("read a current-data file (sectioned, or RSS with --rss) and print the reading"),
       {config}, {QStringLiteral("--rss")},
       [](const Arguments& a) { return readCommand(a); }},
      {QStringLiteral("create-db"), QStringLiteral("create-db FILE"),
       QStringLiteral("make a new, empty weather database (refuses a file that exists)"),
       {config}, {},
       [](const Arguments& a) { return createDbCommand(a); }},
  };
}

// nephelon --headless / --once [--config FILE]. The hidden options speed the
// clock up for the memory benchmark and are not listed in the help.
int runWithoutWindow(const QStringList& words) {
  const Arguments args(words,
                       {QStringLiteral("--config"), QStringLiteral("--time-factor"), QStringLiteral("--stop-after-days")},
                       {QStringLiteral("--headless"), QStringLiteral("--once"), QStringLiteral("--memory-report")});
  if (!args.ok() || !args.positional().isEmpty() ||
      args.has(QStringLiteral("--headless")) == args.has(QStringLiteral("--once"))) {
    printLine(stderr, QStringLiteral("nephelon: %1").arg(args.ok() ? QStringLiteral("use --headless or --once") : args.error()));
    printLine(stderr, QStringLiteral("usage: nephelon --headless [--config FILE] | nephelon --once [--config FILE]"));
    return kUsage;
  }
  HeadlessOptions options;
  bool numbersOk = true;
  if (args.has(QStringLiteral("--time-factor"))) {
    options.timeFactor = args.value(QStringLiteral("--time-factor")).toDouble(&numbersOk);
  }
  if (numbersOk && args.has(QStringLiteral("--stop-after-days"))) {
    options.stopAfterDays = args.value(QStringLiteral("--stop-after-days")).toDouble(&numbersOk);
  }
  if (!numbersOk || options.timeFactor < 1.0 || options.stopAfterDays < 0) {
    printLine(stderr, QStringLiteral("nephelon: bad number"));
    return kUsage;
  }
  options.memoryReport = args.has(QStringLiteral("--memory-report"));
  RunContext context(args.value(QStringLiteral("--config")), options.timeFactor);
  return args.has(QStringLiteral("--once")) ? runOnce(context) : runHeadless(context, options);
}

void printHelp(std::FILE* out) {
  printLine(out, QStringLiteral("Nephelon, a companion for a home weather station.\n"));
  printLine(out, QStringLiteral("usage: nephelon COMMAND [ARGUMENTS] [--config FILE]\n"));
  printLine(out, QStringLiteral("commands:"));
  printLine(out, QStringLiteral("  --headless [--config FILE]"));
  printLine(out, QStringLiteral("      run the refresh cycle without a window until SIGINT or SIGTERM"));
  printLine(out, QStringLiteral("  --once [--config FILE]"));
  printLine(out, QStringLiteral("      refresh, log and export every source now, then exit (for cron)"));
  for (const Command& c : commands()) {
    printLine(out, QStringLiteral("  %1").arg(c.synopsis));
    printLine(out, QStringLiteral("      %1").arg(c.summary));
  }
  printLine(out, QStringLiteral("\n  --config FILE   use this settings file instead of %1").arg(SettingsStore::defaultPath()));
  printLine(out, QStringLiteral("  --help          show this text"));
}

// How many positional arguments each command takes.
bool positionalCountFits(const QString& name, qsizetype count) {
  if (name == QLatin1String("read") || name == QLatin1String("create-db")) return count == 1;
  return count == 0;
}

}  // namespace

int runCommandLine(const QStringList& arguments) {
  const QStringList words = arguments.mid(1);
  if (words.isEmpty() || words.front() == QLatin1String("--help") || words.front() == QLatin1String("-h") ||
      words.front() == QLatin1String("help")) {
    printHelp(words.isEmpty() ? stderr : stdout);
    return words.isEmpty() ? kUsage : kSuccess;
  }
  if (words.front() == QLatin1String("--headless") || words.front() == QLatin1String("--once") ||
      words.contains(QStringLiteral("--headless")) || words.contains(QStringLiteral("--once"))) {
    return runWithoutWindow(words);
  }
  for (const Command& command : commands()) {
    if (command.name != words.front()) continue;
    const QStringList rest = words.mid(1);
    if (rest.contains(QStringLiteral("--help"))) {
      printLine(stdout, QStringLiteral("usage: nephelon %1\n  %2").arg(command.synopsis, command.summary));
      return kSuccess;
    }
    const Arguments args(rest, command.valueOptions, command.flags);
    if (!args.ok()) return usageError(command, args.error());
    if (!positionalCountFits(command.name, args.positional().size())) {
      return usageError(command, QStringLiteral("wrong number of arguments"));
    }
    return command.run(args);
  }
  printLine(stderr, QStringLiteral("nephelon: unknown command \"%1\" (try nephelon --help)").arg(words.front()));
  return kUsage;
}

}  // namespace nephelon

/*
 * Turns the command line into a SimulatorOptions value, or into the first error met. parse walks
 * the arguments once, checking each value as it is read, and only afterwards judges which options
 * go together, so their order on the command line does not matter. Times go through parseStart,
 * and the place name is held to the rule of RssFileWriter. Nothing is printed here: errors are
 * returned, and usage only supplies the help text.
 */
#include "SimulatorOptions.h"

#include "RssFileWriter.h"

#include <QDateTime>
#include <cmath>

namespace nephelon::sim {

namespace {

// The model sums rain day by day from 2024, so a start centuries away would
// take a long time; this range covers every sensible run.
constexpr int kFirstYear = 1971;
constexpr int kLastYear = 2099;

std::optional<qint64> parseStart(const QString& text) {
  // The whole text has to match one of the formats. "2024-05-01 06:30" fails the first two and
  // matches the third, with the seconds taken as 0.
  for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm"}) {
    const QDateTime t = QDateTime::fromString(text, QString::fromLatin1(format));
    // The year is tested on the local date, before the conversion to UTC seconds.
    if (t.isValid() && t.date().year() >= kFirstYear && t.date().year() <= kLastYear) return t.toSecsSinceEpoch();
  }
  return std::nullopt;
}

}  // namespace

// The defaults and option names are written out by hand, so a change to the member initialisers or
// to parse has to be repeated here.
QString SimulatorOptions::usage() {
  return QStringLiteral(
      "Usage: nephelon-station-sim --out FILE [options]\n"
      "       nephelon-station-sim [--start TIME] --until TIME [--interval SECONDS] [--seed N]\n"
      "Simulates a weather station that keeps rewriting its current-data file.\n"
      "\n"
      "  --out FILE          the sectioned current-data file to keep rewriting\n"
      "  --rss FILE          also write the RSS current-data file\n"
      "  --place NAME        place named in the RSS title (default Home)\n"
      "  --interval SECONDS  simulated seconds between writes (default 60)\n"
      "  --once              write once and exit\n"
      "  --seed N            weather seed (default 1); same seed, same weather\n"
      "  --speed FACTOR      simulated seconds per real second (default 1)\n"
      "  --start TIME        simulated start, \"yyyy-mm-dd hh:mm:ss\" local time\n"
      "                      (default: now)\n"
      "  --until TIME        print the samples from the start up to TIME, one every\n"
      "                      interval, as a TAB-separated table named by History\n"
      "                      columns, and exit; no file is written\n"
      "  --help              show this text\n"
      "\n"
      "Runs until interrupted (SIGINT or SIGTERM) unless --once or --until is given.\n"
      "Exit status: 0 done, 1 a file or the table could not be written, 2 bad usage.\n");
}

Result<SimulatorOptions> SimulatorOptions::parse(const QStringList& arguments) {
  // Starts from the defaults. An option given twice keeps its last value, but a bad earlier one
  // still ends the parse.
  SimulatorOptions o;
  bool haveOut = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    QString name = arguments[i];
    std::optional<QString> inlineValue;
    // Splits at the first "=", so "--place=A=B" gives the value "A=B". "--out=" gives a value that
    // is present but empty, which is why the file options test for emptiness themselves.
    if (const qsizetype eq = name.indexOf(u'='); name.startsWith(QStringLiteral("--")) && eq > 0) {
      inlineValue = name.mid(eq + 1);
      name = name.left(eq);
    }
    const auto value = [&]() -> Result<QString> {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= arguments.size()) return Error(ErrorKind::InvalidInput, name + QStringLiteral(" needs a value"));
      // Moves the loop's own index, so the value is not read again as an option. It is taken as it
      // stands, even when it begins with "--".
      return arguments[++i];
    };
    // Without this check "--once=no" would switch the option on.
    const auto flag = [&]() -> Status {
      if (inlineValue) return Error(ErrorKind::InvalidInput, name + QStringLiteral(" takes no value"));
      return success();
    };

    if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
      if (Status s = flag(); !s) return s.failure();
      o.help = true;
    } else if (name == QStringLiteral("--once")) {
      if (Status s = flag(); !s) return s.failure();
      o.once = true;
    } else if (name == QStringLiteral("--out") || name == QStringLiteral("--rss") ||
               name == QStringLiteral("--place") || name == QStringLiteral("--interval") ||
               name == QStringLiteral("--seed") || name == QStringLiteral("--speed") ||
               name == QStringLiteral("--start") || name == QStringLiteral("--until")) {
      const auto v = value();
      if (!v) return v.failure();
      const QString text = v.value();
      bool ok = false;
      if (name == QStringLiteral("--out")) {
        if (text.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("--out needs a file name"));
        o.out = text;
        haveOut = true;
      } else if (name == QStringLiteral("--rss")) {
        if (text.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("--rss needs a file name"));
        o.rss = text;
      } else if (name == QStringLiteral("--place")) {
        if (!RssFileWriter::isUsablePlace(text))
          return Error(ErrorKind::InvalidInput,
                       QStringLiteral("--place must be a name without control characters, <, > or &"));
        o.place = text;
      } else if (name == QStringLiteral("--interval")) {
        o.interval = text.toLongLong(&ok);
        // The conversion also fails on a number too large for 64 bits, so ok has to be tested
        // along with the range.
        if (!ok || o.interval < 1 || o.interval > 86400)
          return Error(
              ErrorKind::InvalidInput,
              QStringLiteral("--interval must be a whole number of seconds from 1 to 86400, not \"") + text + u'"');
      } else if (name == QStringLiteral("--seed")) {
        o.seed = text.toULongLong(&ok);
        if (!ok)
          return Error(ErrorKind::InvalidInput,
                       QStringLiteral("--seed must be a non-negative whole number, not \"") + text + u'"');
      } else if (name == QStringLiteral("--speed")) {
        o.speed = text.toDouble(&ok);
        // "nan" can convert successfully and is neither <= 0 nor > 1e7, so only the isfinite test
        // stops it.
        if (!ok || !std::isfinite(o.speed) || o.speed <= 0 || o.speed > 1e7)
          return Error(ErrorKind::InvalidInput,
                       QStringLiteral("--speed must be a number above 0 (at most 10000000), not \"") + text + u'"');
      } else {
        // The reference binds to the chosen member, so the assignment below stores the time
        // directly in the options.
        std::optional<qint64>& moment = name == QStringLiteral("--start") ? o.start : o.until;
        moment = parseStart(text);
        // The years are filled in before the user's text is appended, so a "%1" typed there is
        // printed unchanged.
        if (!moment)
          return Error(ErrorKind::InvalidInput,
                       name +
                           QStringLiteral(" must be a local time \"yyyy-mm-dd hh:mm:ss\" in the years %1 to %2, not \"")
                               .arg(kFirstYear)
                               .arg(kLastYear) +
                           text + u'"');
      }
    } else {
      // No value was fetched on this branch, so arguments[i] is still the whole argument,
      // including a part after "=".
      return Error(ErrorKind::InvalidInput, QStringLiteral("unknown argument \"") + arguments[i] + u'"');
    }
  }
  // Help needs no --out, so it leaves before the checks on combinations. A faulty argument beside
  // it has already been reported by the loop.
  if (o.help) return o;
  if (o.until) {
    // The table goes to standard output; files beside it would be a mistake.
    if (haveOut || !o.rss.isEmpty() || o.once)
      return Error(ErrorKind::InvalidInput,
                   QStringLiteral("--until prints a table; --out, --rss and --once do not go with it"));
    // An unset start is compared as the present moment but stays unset in the result. Equal times
    // are refused because the table stops before --until and would hold no sample.
    if (*o.until <= o.start.value_or(QDateTime::currentSecsSinceEpoch()))
      return Error(ErrorKind::InvalidInput, QStringLiteral("--until must be after the start"));
    return o;
  }
  if (!haveOut) return Error(ErrorKind::InvalidInput, QStringLiteral("--out FILE is required"));
  return o;
}

}  // namespace nephelon::sim

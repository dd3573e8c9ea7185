#include "core/CurrentDataReader.h"

#include "core/DateParser.h"
#include "core/Numbers.h"
#include "core/TextFileReader.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace nephelon {

namespace {

// The text at 1-based position start with at most length characters (all
// the rest with length -1); shorter when the line ends first, empty when it
// is shorter than start. A start below 1 is an error.
Result<QString> cut(const QString& line, qsizetype start, qsizetype length) {
  if (start < 1) return Error(ErrorKind::InvalidInput, errors::invalidProcedureCall());
  if (start > line.size()) return QString();
  return line.mid(start - 1, length);
}

// The text without the blanks at either end; tabs and other white space stay.
QString trimBlanks(const QString& text) {
  qsizetype first = 0;
  qsizetype end = text.size();
  while (first < end && text[first] == u' ') ++first;
  while (end > first && text[end - 1] == u' ') --end;
  return text.mid(first, end - first);
}

// A failure while reading the current-data file at path, naming the file:
// with several sources, a message without it would not say which failed.
Error inFile(ErrorKind kind, const QString& description, const QString& path) {
  return Error(kind, description + QStringLiteral(": ") + path);
}

// Position (1-based) of the first occurrence of key, 0 when absent.
qsizetype find(const QString& line, const QString& key) { return line.indexOf(key) + 1; }

// Code tables: for each known code text, the display text. The storm alarm
// leaves its text unchanged for "2".
struct CodeText {
  const char* code;
  const char* text;
};
constexpr std::array<CodeText, 4> kStabilityTexts{
    {{"-1", "---"}, {"0", "Unstable"}, {"1", "Fluctuating"}, {"2", "Stable"}}};
constexpr std::array<CodeText, 4> kTrendTexts{{{"-1", "---"}, {"0", "Constant"}, {"1", "Rising"}, {"2", "Falling"}}};
constexpr std::array<CodeText, 3> kStormTexts{{{"-1", ""}, {"0", ""}, {"1", "Storm Warning"}}};

template <std::size_t N>
Result<CodedState> codedState(const QString& codeText, const std::array<CodeText, N>& table,
                              const CodedState& previous) {
  const auto value = leadingInt16(codeText);
  if (!value) return value.failure();
  CodedState state{value.value(), previous.text};
  for (const CodeText& entry : table) {
    if (codeText == QLatin1String(entry.code)) {
      state.text = QString::fromLatin1(entry.text);
      break;
    }
  }
  return state;
}

Status storeNumber(const QString& text, double Reading::*field, Reading& reading) {
  const auto value = leadingNumber(text);
  if (!value) return value.failure();
  reading.*field = value.value();
  return success();
}

Status storeState(const Result<CodedState>& state, CodedState& into) {
  if (!state) return state.failure();
  into = state.value();
  return success();
}

// "[time]" holds "Mmm dd hh:mm:ss yyyy"; the parser wants the time first.
QString rearrangeTime(const QString& s) { return s.mid(7, 9) + s.mid(4, 3) + s.mid(0, 4) + s.mid(16, 4); }

// A section of the sectioned format: its value stands on the n-th line after
// the header, from a fixed first character for at most a fixed length.
struct Section {
  const char* header;
  int lineCount;
  int first;
  int length;
  Status (*store)(Reading&, const QString&);
};

Status storeTime(Reading& w, const QString& s) {
  if (const auto t = parseDateTime(rearrangeTime(s))) w.readDate = *t;
  return success();
}

#define NUMBER(field) [](Reading& w, const QString& s) { return storeNumber(s, &Reading::field, w); }

const std::array<Section, 16> kSections{{
    {"[time]", 4, 39, 20, storeTime},
    {"[weather_picture]", 2, 10, 2,
     [](Reading& w, const QString& s) { return storeState(stabilityState(s, w.stability), w.stability); }},
    {"[weather_tendency]", 3, 10, 2,
     [](Reading& w, const QString& s) { return storeState(trendState(s, w.trend), w.trend); }},
    {"[indoor_temperature]", 1, 10, 4, NUMBER(temperatureIn)},
    {"[outdoor_temperature]", 1, 10, 4, NUMBER(temperatureOut)},
    {"[indoor_humidity]", 1, 12, 4, NUMBER(humidityIn)},
    {"[outdoor_humidity]", 1, 12, 4, NUMBER(humidityOut)},
    {"[dewpoint]", 1, 10, 4, NUMBER(dewpoint)},
    {"[windchill]", 1, 10, 4, NUMBER(windChill)},
    {"[wind_speed]", 4, 8, 4, NUMBER(windSpeed)},
    {"[wind_direction]", 2, 9, 3,
     [](Reading& w, const QString& s) {
       w.windDirection = windDirectionText(s);
       return success();
     }},
    {"[rain_total]", 1, 7, 4, NUMBER(rainTotal)},
    {"[rain_24h]", 1, 7, 4, NUMBER(rain24hr)},
    {"[rain_1h]", 1, 7, 4, NUMBER(rain1hr)},
    {"[pressure_relative]", 1, 8, 6, NUMBER(barometer)},
    {"[storm_alarm]", 2, 10, 2,
     [](Reading& w, const QString& s) { return storeState(stormWarningState(s, w.stormWarning), w.stormWarning); }},
}};

#undef NUMBER

// An RSS key whose number stands at a fixed offset from the key.
struct RssNumber {
  const char* key;
  int offset;
  int length;
  double Reading::*field;
};

constexpr double kKnotsPerKmh = 0.5399568;

// The next line; in the sectioned format a line without its line end is
// an error.
Result<QString> readWholeLine(TextFileReader& file, CurrentDataFormat format) {
  auto line = file.readLine();
  if (!line) return line;
  // The station writes whole lines: one cut short means the file is being
  // rewritten just now. A feed may well end without a line end.
  if (format == CurrentDataFormat::Sectioned && !file.lineEnded()) {
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("The last line has no line end; the file is being rewritten: ") + file.path());
  }
  return line;
}

// Reads n further lines and returns the last; past the end is an error.
Result<QString> readLines(TextFileReader& file, int n) {
  QString line;
  for (int i = 0; i < n; ++i) {
    auto next = readWholeLine(file, CurrentDataFormat::Sectioned);
    if (!next) return next.failure();
    line = next.value();
  }
  return line;
}

// When the line is a header of the table, its section is marked in given.
Status readSectionedLine(TextFileReader& file, const QString& line, Reading& reading,
                         std::array<bool, kSections.size()>& given) {
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    const Section& section = kSections[i];
    if (line != QLatin1String(section.header)) continue;
    given[i] = true;
    // Says which section failed: an Overflow alone would not say which value.
    const auto failed = [&](const Error& e) {
      return inFile(e.kind(), e.description() + QStringLiteral(" in ") + QLatin1String(section.header), file.path());
    };
    const auto valueLine = readLines(file, section.lineCount);
    if (!valueLine) {
      // The file ends inside the section. The reader's other failures name the file already.
      if (valueLine.errorKind() == ErrorKind::EndOfInput) return failed(valueLine.failure());
      return valueLine.failure();
    }
    const auto value = cut(valueLine.value(), section.first, section.length);
    if (!value) return failed(value.failure());
    const Status stored = section.store(reading, value.value());
    if (!stored) return failed(stored.failure());
    return stored;
  }
  return success();
}

Status readRssLine(const QString& line, Reading& reading, const Clock& clock, bool& gotTime) {
  static const std::array<RssNumber, 4> kBeforeWind{{
      {"Temperature:", 17, 4, &Reading::temperatureOut},
      {"Dew point:", 15, 4, &Reading::dewpoint},
      {"Pressure:", 14, 6, &Reading::barometer},
      {"Rain:", 9, 4, &Reading::rain24hr},
  }};
  const auto storeAt = [&](const RssNumber& n) -> Status {
    const qsizetype p = find(line, QLatin1String(n.key));
    if (p == 0) return success();
    const auto text = cut(line, p + n.offset, n.length);
    if (!text) return text.failure();
    return storeNumber(text.value(), n.field, reading);
  };

  for (const RssNumber& n : kBeforeWind) {
    if (Status s = storeAt(n); !s) return s;
  }

  if (const qsizetype p = find(line, QStringLiteral("Wind:")); p > 0) {
    // Quotes are kept here, unlike in the sectioned format.
    const auto rest = cut(line, p + 9, -1);
    if (!rest) return rest.failure();
    QString& direction = reading.windDirection;
    direction = trimBlanks(rest.value());
    if (const qsizetype a = find(direction, QStringLiteral("at")); a > 0) {
      const auto speedText = cut(direction, a + 2, 5);
      if (!speedText) return speedText.failure();
      const auto speed = leadingNumber(speedText.value());
      if (!speed) return speed.failure();
      reading.windSpeed = speed.value();
      direction = trimBlanks(direction.left(a - 1));
      if (line.contains(QStringLiteral("km/h"))) reading.windSpeed *= kKnotsPerKmh;
    }
  }

  if (Status s = storeAt({"Relative humidity:", 22, 3, &Reading::humidityOut}); !s) return s;

  DateTime& readDate = reading.readDate;
  if (const qsizetype p = find(line, QStringLiteral("<pubDate>")); p > 0) {
    const auto text = cut(line, p + 14, 11);
    if (!text) return text.failure();
    const auto day = parseDateTime(text.value());
    readDate = day ? *day : clock.now().date();
  }

  if (find(line, QStringLiteral("<title>Current weather for")) == 0) return success();
  const qsizetype t = find(line, QStringLiteral("T</title>"));
  if (t == 0) return success();
  const auto timeText = cut(line, t - 10, 7);
  if (!timeText) return timeText.failure();
  // The parser passes over any white space; a tab left inside after the
  // blanks are gone makes the text no time of day.
  const QString timeOfDay = trimBlanks(timeText.value());
  const bool otherSpace =
      std::any_of(timeOfDay.cbegin(), timeOfDay.cend(), [](QChar c) { return c.isSpace() && c != u' '; });
  const auto time = otherSpace ? std::nullopt : parseDateTime(timeOfDay);
  // Only a time of day counts; a text that parses as a date does not.
  if (!time || time->dayNumber() < 0 || time->dayNumber() >= 1) return success();
  // Whole minutes: the seconds of the time are dropped, never rounded up.
  const DateTime::Civil c = time->civil();
  readDate = readDate.addMinutes(static_cast<double>(c.hour * 60 + c.minute));

  // The feed gives local time without a date of its own: a moment ahead of
  // now belongs to the previous hour (a clock change) or the previous day.
  const auto wholeMinute = [](DateTime v) {
    const auto c = v.civil();
    return DateTime::fromCivil(c.year, c.month, c.day, c.hour, c.minute, 0).value_or(v);
  };
  const qint64 ahead = wholeMinute(clock.now()).secondsTo(wholeMinute(readDate)) / 60;
  if (ahead > 0 && ahead < 60) {
    readDate = readDate.addMinutes(-60);
  } else if (ahead >= 60) {
    readDate = readDate.addDays(-1);
  }
  gotTime = true;
  return success();
}

}  // namespace

Result<CodedState> stabilityState(const QString& codeText, const CodedState& previous) {
  return codedState(codeText, kStabilityTexts, previous);
}

Result<CodedState> trendState(const QString& codeText, const CodedState& previous) {
  return codedState(codeText, kTrendTexts, previous);
}

Result<CodedState> stormWarningState(const QString& codeText, const CodedState& previous) {
  return codedState(codeText, kStormTexts, previous);
}

QString windDirectionText(const QString& text) {
  QString direction = text;
  direction.remove(QLatin1Char('"'));
  return direction;
}

Result<bool> readCurrentData(const QString& path, CurrentDataFormat format, Reading& reading, const Clock& clock) {
  if (path.isEmpty()) return false;
  const bool rss = format == CurrentDataFormat::Rss;

  const auto opened = TextFileReader::open(path);
  if (!opened) return opened.failure();
  TextFileReader& file = *opened.value();
  bool result = false;
  std::array<bool, kSections.size()> givenSections{};  // sectioned: the headers read
  bool gaveDate = false;     // RSS: a "<pubDate>" line was read
  while (!file.atEnd()) {
    auto line = readWholeLine(file, format);
    if (!line) return line.failure();
    // "&" would start an entity in the station's files; it never carries a value.
    QString text = line.value();
    text.replace(QLatin1Char('&'), QLatin1Char(' '));
    if (rss) {
      bool gotTime = false;
      if (text.contains(QLatin1String("<pubDate>"))) gaveDate = true;
      const Status handled = readRssLine(text, reading, clock, gotTime);
      if (!handled) return inFile(handled.errorKind(), handled.error(), path);
      if (gotTime) result = true;
    } else {
      const Status handled = readSectionedLine(file, text, reading, givenSections);
      if (!handled) return handled.failure();
      result = true;
    }
  }
  // Whatever a file without these gave would be an invented reading: zeros,
  // or a time on 30 December 1899.
  if (!rss && result) {
    QStringList missing;
    for (std::size_t i = 0; i < kSections.size(); ++i) {
      if (!givenSections[i]) missing << QLatin1String(kSections[i].header);
    }
    if (missing.size() == static_cast<qsizetype>(kSections.size())) {
      return Error(ErrorKind::InvalidInput,
                   QStringLiteral("None of the sections of a current-data file were found: ") + path);
    }
    // The station writes every section each time: a file without some was
    // cut at a line end while being rewritten, and the rest would be zeros.
    if (!missing.isEmpty()) {
      return Error(ErrorKind::InvalidInput, QStringLiteral("The file lacks the section%1 %2: %3")
                                                .arg(missing.size() == 1 ? QString() : QStringLiteral("s"),
                                                     missing.join(QStringLiteral(", ")), path));
    }
  }
  if (rss && result && !gaveDate) {
    return Error(ErrorKind::InvalidInput, QStringLiteral("The RSS file gave no date (no <pubDate> line): ") + path);
  }
  return result;
}

}  // namespace nephelon

#include "core/Reading.h"

#include "core/DateParser.h"
#include "core/Numbers.h"
#include "core/TextFileReader.h"

#include <algorithm>
#include <array>

namespace nephelon {

namespace {

const QString kReadErrorTitle = QStringLiteral("Current Data Read Error: ");

// The text at 1-based position start with at most length characters (all
// the rest with length -1); shorter when the line ends first, empty when it
// is shorter than start. A start below 1 is an error.
Result<QString> cut(const QString& line, qsizetype start, qsizetype length) {
  if (start < 1) return Error(errors::invalidProcedureCall());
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
Error inFile(const QString& description, const QString& path) {
  return Error(description + QStringLiteral(": ") + path);
}

// Position (1-based) of the first occurrence of key, 0 when absent.
qsizetype find(const QString& line, const QString& key) { return line.indexOf(key) + 1; }

// Code tables: for each known code text, the display text. The storm alarm
// leaves its text unchanged for "2".
struct CodeText {
  const char* code;
  const char* text;
};
constexpr std::array<CodeText, 4> kStabilityTexts{{{"-1", "---"}, {"0", "Unstable"}, {"1", "Fluctuating"}, {"2", "Stable"}}};
constexpr std::array<CodeText, 4> kTrendTexts{{{"-1", "---"}, {"0", "Constant"}, {"1", "Rising"}, {"2", "Falling"}}};
constexpr std::array<CodeText, 3> kStormTexts{{{"-1", ""}, {"0", ""}, {"1", "Storm Warning"}}};

template <std::size_t N>
Status setCoded(const QString& codeText, const std::array<CodeText, N>& table, qint16& code, QString& text) {
  const auto value = leadingInt16(codeText);
  if (!value) return Error(value.error());
  code = value.value();
  for (const CodeText& entry : table) {
    if (codeText == QLatin1String(entry.code)) {
      text = QString::fromLatin1(entry.text);
      break;
    }
  }
  return success();
}

Status storeNumber(const QString& text, void (Reading::*setter)(double), Reading& reading) {
  const auto value = leadingNumber(text);
  if (!value) return Error(value.error());
  (reading.*setter)(value.value());
  return success();
}

// "[time]" holds "Mmm dd hh:mm:ss yyyy"; the parser wants the time first.
QString rearrangeTime(const QString& s) {
  return s.mid(7, 9) + s.mid(4, 3) + s.mid(0, 4) + s.mid(16, 4);
}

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
  if (const auto t = parseDateTime(rearrangeTime(s))) w.setReadDate(*t);
  return success();
}

#define NUMBER(setter) [](Reading& w, const QString& s) { return storeNumber(s, &Reading::setter, w); }

const std::array<Section, 16> kSections{{
    {"[time]", 4, 39, 20, storeTime},
    {"[weather_picture]", 2, 10, 2, [](Reading& w, const QString& s) { return w.setStability(s); }},
    {"[weather_tendency]", 3, 10, 2, [](Reading& w, const QString& s) { return w.setTrend(s); }},
    {"[indoor_temperature]", 1, 10, 4, NUMBER(setTemperatureIn)},
    {"[outdoor_temperature]", 1, 10, 4, NUMBER(setTemperatureOut)},
    {"[indoor_humidity]", 1, 12, 4, NUMBER(setHumidityIn)},
    {"[outdoor_humidity]", 1, 12, 4, NUMBER(setHumidityOut)},
    {"[dewpoint]", 1, 10, 4, NUMBER(setDewpoint)},
    {"[windchill]", 1, 10, 4, NUMBER(setWindChill)},
    {"[wind_speed]", 4, 8, 4, NUMBER(setWindSpeed)},
    {"[wind_direction]", 2, 9, 3, [](Reading& w, const QString& s) { w.setWindDirection(s); return success(); }},
    {"[rain_total]", 1, 7, 4, NUMBER(setRainTotal)},
    {"[rain_24h]", 1, 7, 4, NUMBER(setRain24hr)},
    {"[rain_1h]", 1, 7, 4, NUMBER(setRain1hr)},
    {"[pressure_relative]", 1, 8, 6, NUMBER(setBarometer)},
    {"[storm_alarm]", 2, 10, 2, [](Reading& w, const QString& s) { return w.setStormWarning(s); }},
}};

#undef NUMBER

// An RSS key whose number stands at a fixed offset from the key.
struct RssNumber {
  const char* key;
  int offset;
  int length;
  void (Reading::*setter)(double);
};

constexpr double kKnotsPerKmh = 0.5399568;

}  // namespace

Status Reading::setStability(const QString& codeText) {
  return setCoded(codeText, kStabilityTexts, stabilityData_, stability_);
}

Status Reading::setTrend(const QString& codeText) {
  return setCoded(codeText, kTrendTexts, trendData_, trend_);
}

Status Reading::setStormWarning(const QString& codeText) {
  return setCoded(codeText, kStormTexts, stormWarningData_, stormWarning_);
}

void Reading::setWindDirection(const QString& text) {
  windDirection_ = text;
  windDirection_.remove(QLatin1Char('"'));
}

bool Reading::Refresh(const QString& fileName, bool rss) {
  if (fileName.isEmpty()) return false;
  BusyPointer busy(env_->ui());

  const auto opened = TextFileReader::open(fileName);
  if (!opened) {
    env_->reportError(kReadErrorTitle, opened.error());
    return false;
  }
  TextFileReader& file = *opened.value();
  bool result = false;
  bool gaveSection = false;  // sectioned: a header of the table was read
  bool gaveDate = false;     // RSS: a "<pubDate>" line was read
  while (!file.atEnd()) {
    auto line = readWholeLine(file, rss);
    Status handled = line ? Status(success()) : Status(Error(line.error()));
    if (handled) {
      // "&" would start an entity in the station's files; it never carries a value.
      QString text = line.value();
      text.replace(QLatin1Char('&'), QLatin1Char(' '));
      if (rss) {
        bool gotTime = false;
        if (text.contains(QLatin1String("<pubDate>"))) gaveDate = true;
        handled = readRssLine(text, gotTime);
        if (!handled) handled = inFile(handled.error(), fileName);
        if (handled && gotTime) result = true;
      } else {
        bool matched = false;
        handled = readSectionedLine(file, text, matched);
        if (handled) result = true;
        if (matched) gaveSection = true;
      }
    }
    if (!handled) {
      env_->reportError(kReadErrorTitle, handled.error());
      return false;
    }
  }
  // Whatever a file without these gave would be an invented reading: zeros,
  // or a time on 30 December 1899.
  QString notAReading;
  if (!rss && result && !gaveSection) {
    notAReading = QStringLiteral("None of the sections of a current-data file were found: ");
  } else if (rss && result && !gaveDate) {
    notAReading = QStringLiteral("The RSS file gave no date (no <pubDate> line): ");
  }
  if (!notAReading.isEmpty()) {
    env_->reportError(kReadErrorTitle, notAReading + fileName);
    return false;
  }
  return result;
}

Result<QString> Reading::readWholeLine(TextFileReader& file, bool rss) {
  auto line = file.readLine();
  if (!line) return line;
  // The station writes whole lines: one cut short means the file is being
  // rewritten just now. A feed may well end without a line end.
  if (!rss && !file.lineEnded()) {
    return Error(QStringLiteral("The last line has no line end; the file is being rewritten: ") +
                 file.path());
  }
  return line;
}

Result<QString> Reading::ReadLines(TextFileReader& file, int n) {
  QString line;
  for (int i = 0; i < n; ++i) {
    auto next = readWholeLine(file, false);
    if (!next) return Error(next.error());
    line = next.value();
  }
  return line;
}

Status Reading::readSectionedLine(TextFileReader& file, const QString& line, bool& matched) {
  for (const Section& section : kSections) {
    if (line != QLatin1String(section.header)) continue;
    matched = true;
    // Says which section failed: an Overflow alone would not say which value.
    const auto failed = [&](const QString& description) {
      return inFile(description + QStringLiteral(" in ") + QLatin1String(section.header), file.path());
    };
    const auto valueLine = ReadLines(file, section.lineCount);
    if (!valueLine) {
      // The file ends inside the section. The reader's other failures name the file already.
      if (valueLine.error() == errors::inputPastEndOfFile()) return failed(valueLine.error());
      return Error(valueLine.error());
    }
    const auto value = cut(valueLine.value(), section.first, section.length);
    if (!value) return failed(value.error());
    const Status stored = section.store(*this, value.value());
    if (!stored) return failed(stored.error());
    return stored;
  }
  return success();
}

Status Reading::readRssLine(const QString& line, bool& gotTime) {
  static const std::array<RssNumber, 4> kBeforeWind{{
      {"Temperature:", 17, 4, &Reading::setTemperatureOut},
      {"Dew point:", 15, 4, &Reading::setDewpoint},
      {"Pressure:", 14, 6, &Reading::setBarometer},
      {"Rain:", 9, 4, &Reading::setRain24hr},
  }};
  const auto storeAt = [&](const RssNumber& n) -> Status {
    const qsizetype p = find(line, QLatin1String(n.key));
    if (p == 0) return success();
    const auto text = cut(line, p + n.offset, n.length);
    if (!text) return Error(text.error());
    return storeNumber(text.value(), n.setter, *this);
  };

  for (const RssNumber& n : kBeforeWind) {
    if (Status s = storeAt(n); !s) return s;
  }

  if (const qsizetype p = find(line, QStringLiteral("Wind:")); p > 0) {
    // Written to the member directly: quotes are kept here.
    const auto rest = cut(line, p + 9, -1);
    if (!rest) return Error(rest.error());
    windDirection_ = trimBlanks(rest.value());
    if (const qsizetype a = find(windDirection_, QStringLiteral("at")); a > 0) {
      const auto speedText = cut(windDirection_, a + 2, 5);
      if (!speedText) return Error(speedText.error());
      const auto speed = leadingNumber(speedText.value());
      if (!speed) return Error(speed.error());
      windSpeed_ = speed.value();
      windDirection_ = trimBlanks(windDirection_.left(a - 1));
      if (line.contains(QStringLiteral("km/h"))) windSpeed_ *= kKnotsPerKmh;
    }
  }

  if (Status s = storeAt({"Relative humidity:", 22, 3, &Reading::setHumidityOut}); !s) return s;

  if (const qsizetype p = find(line, QStringLiteral("<pubDate>")); p > 0) {
    const auto text = cut(line, p + 14, 11);
    if (!text) return Error(text.error());
    const auto day = parseDateTime(text.value());
    readDate_ = day ? *day : env_->clock().now().date();
  }

  if (find(line, QStringLiteral("<title>Current weather for")) == 0) return success();
  const qsizetype t = find(line, QStringLiteral("T</title>"));
  if (t == 0) return success();
  const auto timeText = cut(line, t - 10, 7);
  if (!timeText) return Error(timeText.error());
  // The parser passes over any white space; a tab left inside after the
  // blanks are gone makes the text no time of day.
  const QString timeOfDay = trimBlanks(timeText.value());
  const bool otherSpace = std::any_of(timeOfDay.cbegin(), timeOfDay.cend(),
                                      [](QChar c) { return c.isSpace() && c != u' '; });
  const auto time = otherSpace ? std::nullopt : parseDateTime(timeOfDay);
  // Only a time of day counts; a text that parses as a date does not.
  if (!time || time->dayNumber() < 0 || time->dayNumber() >= 1) return success();
  // Whole minutes: the seconds of the time are dropped, never rounded up.
  const DateTime::Civil c = time->civil();
  readDate_ = readDate_.addMinutes(static_cast<double>(c.hour * 60 + c.minute));

  // The feed gives local time without a date of its own: a moment ahead of
  // now belongs to the previous hour (a clock change) or the previous day.
  const auto wholeMinute = [](DateTime v) {
    const auto c = v.civil();
    return DateTime::fromCivil(c.year, c.month, c.day, c.hour, c.minute, 0).value_or(v);
  };
  const qint64 ahead = wholeMinute(env_->clock().now()).secondsTo(wholeMinute(readDate_)) / 60;
  if (ahead > 0 && ahead < 60) {
    readDate_ = readDate_.addMinutes(-60);
  } else if (ahead >= 60) {
    readDate_ = readDate_.addDays(-1);
  }
  gotTime = true;
  return success();
}

}  // namespace nephelon

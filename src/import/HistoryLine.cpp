#include "import/HistoryLine.h"

#include "core/DateParser.h"
#include "core/Numbers.h"
#include "core/TextFileReader.h"

#include <array>
#include <charconv>
#include <type_traits>

namespace nephelon {

namespace {

constexpr int kMaxFields = 13;

// Fields 1..kMaxFields of a line as views into it. Every field is one
// unbroken run of the line (a separator always moves on to the next field),
// so a view is enough. highest is the highest field number that received a
// character, or kMaxFields + 1 once a field beyond the last one started.
template <typename View>
struct FieldViews {
  std::array<View, kMaxFields + 1> field;
  int highest = 0;
};

// The field rule (cutFields below follows it a run at a time): calls
// take(number, i) for every character i of the line that belongs to a
// field, with its field number (from 1); take returns false to stop the
// walk.
template <typename View, typename Take>
void walkFields(View line, bool tabSeparated, Take&& take) {
  int number = 0;
  bool lastWasBlank = false;
  const qsizetype n = line.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = line[i].unicode();
    if (tabSeparated && c == u'\t') {
      ++number;
      continue;
    }
    if (!tabSeparated && c == u' ') {
      if (!lastWasBlank) {
        ++number;
        lastWasBlank = true;
      }
      continue;
    }
    lastWasBlank = false;
    if (number == 0) number = 1;
    if (!take(number, i)) return;
  }
}

// The rule of walkFields, a run at a time: every character of one unbroken
// run of non-separators takes the same field number, so each run is one
// view, found without a call per character.
template <typename View>
FieldViews<View> cutFields(View line, bool tabSeparated) {
  FieldViews<View> out;
  const char16_t separator = tabSeparated ? u'\t' : u' ';
  int number = 0;
  bool lastWasBlank = false;
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n) {
    if (line[i].unicode() == separator) {
      if (tabSeparated || !lastWasBlank) ++number;
      lastWasBlank = true;
      ++i;
      continue;
    }
    lastWasBlank = false;
    if (number == 0) number = 1;
    if (number > kMaxFields) {
      out.highest = kMaxFields + 1;
      return out;
    }
    qsizetype end = i + 1;
    while (end < n && line[end].unicode() != separator) ++end;
    out.field[static_cast<size_t>(number)] = line.sliced(i, end - i);
    out.highest = number;
    i = end;
  }
  return out;
}

QString textOf(QStringView v) { return v.toString(); }
QString textOf(QLatin1StringView v) { return v.toString(); }

// The common field, a plain decimal such as -12.5, read directly: the
// leading-number rule gives it the same value from the same digits, and it
// can be neither too large nor a word.
template <typename View>
std::optional<double> plainDecimal(View text) {
  constexpr qsizetype kMost = 24;
  const qsizetype n = text.size();
  if (n == 0 || n > kMost) return std::nullopt;
  char digits[kMost];
  qsizetype from = 0;
  const char16_t sign = text[0].unicode();
  if (sign == u'-' || sign == u'+') from = 1;
  bool point = false;
  bool anyDigit = false;
  for (qsizetype i = from; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c >= u'0' && c <= u'9') {
      anyDigit = true;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
    digits[i - from] = static_cast<char>(c);
  }
  if (!anyDigit) return std::nullopt;
  double value = 0;
  const auto r = std::from_chars(digits, digits + (n - from), value);
  if (r.ec != std::errc() || r.ptr != digits + (n - from)) return std::nullopt;
  return sign == u'-' ? -value : value;
}

// A field read as a number; one that is not finite is remembered.
template <typename View>
double number(View text, bool& nonFinite) {
  if (const auto plain = plainDecimal(text)) return *plain;
  std::optional<double> v;
  if constexpr (std::is_same_v<View, QStringView>) v = finiteLeadingNumber(text);
  else v = finiteLeadingNumber(textOf(text));
  if (!v) {
    nonFinite = true;
    return 0;
  }
  return *v;
}

// `count` digits from `at` as a number, or -1.
template <typename View>
int digitsAt(View text, qsizetype at, qsizetype count) {
  int value = 0;
  for (qsizetype i = at; i < at + count; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// The station's own layout, dd.mm.yyyy and HH:nn, read directly: the
// general parser reads the same numbers from it and hands them to the same
// fromCivil, which refuses an impossible date or time. Nothing for any
// other layout.
template <typename View>
std::optional<std::optional<DateTime>> stationDateTime(View date, View time) {
  if (date.size() != 10 || time.size() != 5 || date[2].unicode() != u'.' || date[5].unicode() != u'.' ||
      time[2].unicode() != u':')
    return std::nullopt;
  const int day = digitsAt(date, 0, 2);
  const int month = digitsAt(date, 3, 2);
  const int year = digitsAt(date, 6, 4);
  const int hour = digitsAt(time, 0, 2);
  const int minute = digitsAt(time, 3, 2);
  if (day < 0 || month < 0 || year < 0 || hour < 0 || minute < 0) return std::nullopt;
  return DateTime::fromCivil(year, month, day, hour, minute);
}

// The row of a record line into r (its wind direction's text reused), or
// false for a line that is no record.
template <typename View>
bool readRecord(View line, bool tabSeparated, int currentYear, qint32 sourceId, HistoryRow& r) {
  const FieldViews<View> f = cutFields(line, tabSeparated);
  if (f.highest != 12 && f.highest != 13) return false;
  const auto& v = f.field;

  std::optional<DateTime> t;
  if (f.highest == 12) {
    if (auto station = stationDateTime(v[12], v[11])) {
      t = *station;
    } else {
      QString when = textOf(v[12]);
      when.replace(u'.', u'/');
      when += u' ';
      when += v[11];
      t = parseDateTime(when);
    }
  } else {
    // The four-digit year: a two-digit one would be read as 19yy from 2030 on.
    QString when = textOf(v[2]);
    when += u'/';
    when += QString::number(currentYear);
    when += u' ';
    when += v[3];
    t = parseDateTime(when);
  }
  if (!t || t->date().dayNumber() == 0.0) return false;

  std::optional<QString> windDir = std::move(r.windDir);
  r = HistoryRow{};
  const auto direction = [&](View text, QLatin1StringView none) {
    if (text == none) return;
    if (windDir) {
      // In the text of the line before: no allocation once it is long enough.
      windDir->resize(0);
      windDir->append(text);
    } else {
      windDir = textOf(text);
    }
    r.windDir = std::move(windDir);
  };
  bool error = false;
  r.when = *t;
  r.sourceId = sourceId;
  if (f.highest == 12) {
    r.pressure = number(v[1], error);
    r.inTemperature = number(v[2], error);
    r.inHumidity = number(v[3], error);
    r.outTemperature = number(v[4], error);
    r.outHumidity = number(v[5], error);
    r.dewpoint = number(v[6], error);
    r.windchill = number(v[7], error);
    r.windSpeed = number(v[8], error);
    direction(v[9], QLatin1StringView("---"));
    r.rainTotal = number(v[10], error);
  } else {
    direction(v[4], QLatin1StringView("-"));
    r.windSpeed = number(v[5], error);
    r.outTemperature = number(v[7], error);
    r.dewpoint = number(v[8], error);
    r.outHumidity = number(v[9], error);
    r.rain24Hr = number(v[12], error);
    r.pressure = number(v[13], error);
  }
  return !error;
}

}  // namespace

QStringList splitFields(QStringView line, bool tabSeparated) {
  QStringList fields{QString()};
  walkFields(line, tabSeparated, [&](int number, qsizetype i) {
    while (fields.size() <= number) fields.append(QString());
    fields[number] += line[i];
    return true;
  });
  return fields;
}

std::optional<HistoryLineRecord> readHistoryLine(QStringView line, bool tabSeparated, int currentYear,
                                                 qint32 sourceId) {
  HistoryLineRecord record;
  if (!readRecord(line, tabSeparated, currentYear, sourceId, record.row)) return std::nullopt;
  return record;
}

bool readHistoryLine(QByteArrayView line, bool tabSeparated, int currentYear, qint32 sourceId, HistoryRow& row) {
  // An ASCII line decodes to its bytes, so it is read as it is; any other is
  // decoded as the reader decodes it.
  for (const char c : line) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      const QString text = decodeLine(line.toByteArray());
      return readRecord(QStringView(text), tabSeparated, currentYear, sourceId, row);
    }
  }
  return readRecord(QLatin1StringView(line), tabSeparated, currentYear, sourceId, row);
}

}  // namespace nephelon

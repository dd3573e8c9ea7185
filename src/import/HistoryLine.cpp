#include "import/HistoryLine.h"

#include "core/DateParser.h"
#include "core/Numbers.h"

#include <array>

namespace nephelon {

namespace {

constexpr int kMaxFields = 13;

// Fields 1..kMaxFields of a line as views into it. Every field is one
// unbroken run of the line (a separator always moves on to the next field),
// so a view is enough. highest is the highest field number that received a
// character, or kMaxFields + 1 once a field beyond the last one started.
struct FieldViews {
  std::array<QStringView, kMaxFields + 1> field;
  int highest = 0;
};

// The field rule, once: calls take(number, i) for every character i of the
// line that belongs to a field, with its field number (from 1); take returns
// false to stop the walk.
template <typename Take>
void walkFields(QStringView line, bool tabSeparated, Take&& take) {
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

FieldViews cutFields(QStringView line, bool tabSeparated) {
  FieldViews out;
  qsizetype start = 0;  // where the current field's characters began
  int started = 0;      // field whose characters `start` belongs to
  walkFields(line, tabSeparated, [&](int number, qsizetype i) {
    if (number > kMaxFields) {
      out.highest = kMaxFields + 1;
      return false;
    }
    if (started != number) {
      started = number;
      start = i;
    }
    out.field[static_cast<size_t>(number)] = line.mid(start, i - start + 1);
    out.highest = number;
    return true;
  });
  return out;
}

// A field read as a number; one that is not finite is remembered.
double number(QStringView text, bool& nonFinite) {
  const auto v = finiteLeadingNumber(text);
  if (!v) {
    nonFinite = true;
    return 0;
  }
  return *v;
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
  const FieldViews f = cutFields(line, tabSeparated);
  if (f.highest != 12 && f.highest != 13) return std::nullopt;
  const auto& v = f.field;

  QString when;
  if (f.highest == 12) {
    when = v[12].toString();
    when.replace(u'.', u'/');
    when += u' ';
    when += v[11];
  } else {
    // The four-digit year: a two-digit one would be read as 19yy from 2030 on.
    when = v[2].toString();
    when += u'/';
    when += QString::number(currentYear);
    when += u' ';
    when += v[3];
  }
  const std::optional<DateTime> t = parseDateTime(when);
  if (!t || t->date().dayNumber() == 0.0) return std::nullopt;

  HistoryLineRecord record;
  HistoryRow& r = record.row;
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
    if (v[9] != u"---") r.windDir = v[9].toString();
    r.rainTotal = number(v[10], error);
  } else {
    if (v[4] != u"-") r.windDir = v[4].toString();
    r.windSpeed = number(v[5], error);
    r.outTemperature = number(v[7], error);
    r.dewpoint = number(v[8], error);
    r.outHumidity = number(v[9], error);
    r.rain24Hr = number(v[12], error);
    r.pressure = number(v[13], error);
  }
  if (error) return std::nullopt;
  return record;
}

}  // namespace nephelon

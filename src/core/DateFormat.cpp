/*
 * Turns a date and time into text in two stages: tokenize cuts the pattern into tokens, then
 * formatDateTime appends the text for each token in order. The whole pattern is cut first because
 * a token can depend on its neighbours: an "m" on the token before it, an hour on a marker after
 * it. The name functions supply the English words, and the two fixed forms at the end are only
 * patterns passed to formatDateTime.
 */
#include "core/DateFormat.h"

#include <algorithm>
#include <array>
#include <vector>

namespace nephelon {

namespace {

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

enum class Kind { Literal, Day, Month, Year, Hour, Minute, Second, Marker };

struct Token {
  Kind kind = Kind::Literal;
  int length = 0;    // letters in the run (d, dd, ddd, dddd ...)
  // A view into the caller's pattern, so tokens must not outlive it.
  QStringView text;  // the characters as written (literals, markers)
};

QChar lower(QChar c) { return c.toLower(); }

// Splits a pattern into runs of one format letter, am/pm markers and
// literal characters.
std::vector<Token> tokenize(QStringView pattern) {
  std::vector<Token> tokens;
  qsizetype i = 0;
  while (i < pattern.size()) {
    const QStringView rest = pattern.mid(i);
    // Markers are tried before single letters; otherwise "am/pm" would break up into literals and
    // two month tokens.
    if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
      tokens.push_back({Kind::Marker, 5, rest.first(5)});
      i += 5;
      continue;
    }
    if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
      tokens.push_back({Kind::Marker, 3, rest.first(3)});
      i += 3;
      continue;
    }
    // There is no quoting: a format letter counts wherever it stands, so "day" in a pattern gives
    // the day number, a literal "a" and a two-digit year.
    const QChar c = lower(pattern[i]);
    Kind kind = Kind::Literal;
    if (c == u'd') kind = Kind::Day;
    else if (c == u'm') kind = Kind::Month;
    else if (c == u'y') kind = Kind::Year;
    else if (c == u'h') kind = Kind::Hour;
    else if (c == u'n') kind = Kind::Minute;
    else if (c == u's') kind = Kind::Second;
    // A literal stays one character per token; only format letters gather into runs, and "Mm" is
    // one run because case is ignored.
    qsizetype end = i + 1;
    if (kind != Kind::Literal)
      while (end < pattern.size() && lower(pattern[end]) == c) ++end;
    tokens.push_back({kind, static_cast<int>(end - i), pattern.mid(i, end - i)});
    i = end;
  }
  // "m" and "mm" right after an hour are the minute (hh:mm).
  Kind previous = Kind::Literal;
  // Literals are skipped without touching previous, so the colon in "hh:mm" does not hide the
  // hour. In "hh:mm mm" the first run becomes the minute and is then the previous token, so the
  // second stays the month. "mmm" after an hour is still a month name.
  for (Token& t : tokens) {
    if (t.kind == Kind::Literal) continue;
    if (t.kind == Kind::Month && t.length <= 2 && previous == Kind::Hour) t.kind = Kind::Minute;
    previous = t.kind;
  }
  return tokens;
}

// Pads but never cuts: 7 at width 2 gives "07", while 2024 at width 2 would stay "2024".
QString number(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

}  // namespace

QString monthName(int month) {
  // A month outside 1..12 gives an empty string, and so does its abbreviation.
  return month >= 1 && month <= 12 ? QString::fromLatin1(kMonths[static_cast<size_t>(month - 1)]) : QString();
}
QString monthAbbreviation(int month) { return monthName(month).left(3); }
QString dayName(int dayOfWeek) {
  return dayOfWeek >= 1 && dayOfWeek <= 7 ? QString::fromLatin1(kDays[static_cast<size_t>(dayOfWeek - 1)]) : QString();
}
QString dayAbbreviation(int dayOfWeek) { return dayName(dayOfWeek).left(3); }

QString formatDateTime(DateTime value, QStringView pattern) {
  const DateTime::Civil c = value.civil();
  const std::vector<Token> tokens = tokenize(pattern);
  QString out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case Kind::Literal:
        out += t.text;
        break;
      case Kind::Day:
        if (t.length == 1) out += QString::number(c.day);
        else if (t.length == 2) out += number(c.day, 2);
        else if (t.length == 3) out += dayAbbreviation(c.dayOfWeek);
        else out += dayName(c.dayOfWeek);
        break;
      case Kind::Month:
        if (t.length == 1) out += QString::number(c.month);
        else if (t.length == 2) out += number(c.month, 2);
        else if (t.length == 3) out += monthAbbreviation(c.month);
        else out += monthName(c.month);
        break;
      case Kind::Year:
        // The remainder is taken first because number does not shorten: 2005 gives 5, then "05". A
        // single "y" also gives two digits, and "yyy" gives four.
        out += t.length <= 2 ? number(c.year % 100, 2) : number(c.year, 4);
        break;
      case Kind::Hour: {
        // The clock is 12-hour when a marker follows the hour.
        const bool twelveHour = std::any_of(tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1, tokens.end(),
                                            [](const Token& next) { return next.kind == Kind::Marker; });
        int hour = c.hour;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
        out += t.length == 1 ? QString::number(hour) : number(hour, 2);
        break;
      }
      case Kind::Minute:
        out += t.length == 1 ? QString::number(c.minute) : number(c.minute, 2);
        break;
      case Kind::Second:
        out += t.length == 1 ? QString::number(c.second) : number(c.second, 2);
        break;
      case Kind::Marker: {
        // Written as in the pattern: "am/pm" gives am, "AM/PM" AM, "A/P" A.
        const bool pm = c.hour >= 12;
        // The halves are cut by position: "pm" starts at 3 in "am/pm", "p" at 2 in "a/p". The
        // choice rests on the 24-hour value, so hour 0 reads 12 am.
        if (t.length == 5) out += pm ? t.text.mid(3, 2) : t.text.first(2);
        else out += pm ? t.text.mid(2, 1) : t.text.first(1);
        break;
      }
    }
  }
  return out;
}

QString generalDateTime(DateTime value) { return formatDateTime(value, u"yyyy-mm-dd HH:nn:ss"); }

// "T" is not a format letter, so it is copied as it stands.
QString isoDateTime(DateTime value) { return formatDateTime(value, u"yyyy-mm-ddTHH:nn:ss"); }

}  // namespace nephelon

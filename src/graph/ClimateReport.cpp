#include "graph/ClimateReport.h"

#include "core/Numbers.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "graph/RainSummary.h"
#include "graph/NumberOrGap.h"
#include "graph/WindSummary.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nephelon {

namespace {

// A value and the DateRead ('yyyy-mm-dd hh:mm:ss') or Day it was first
// reached at.
struct Extreme {
  // A DateRead or Day: short ASCII kept in place, as a report reads four of
  // them from every row.
  class When {
   public:
    When() = default;
    explicit When(QByteArrayView text) : size_(std::min(text.size(), static_cast<qsizetype>(sizeof text_))) {
      std::memcpy(text_.data(), text.data(), static_cast<std::size_t>(size_));
    }
    [[nodiscard]] std::string_view view() const { return {text_.data(), static_cast<std::size_t>(size_)}; }
    // Its part from position on, at most n characters; empty past its end.
    [[nodiscard]] std::string_view part(std::size_t position, std::size_t n) const {
      const std::string_view v = view();
      return position < v.size() ? v.substr(position, n) : std::string_view();
    }
    friend bool operator<(const When& a, const When& b) { return a.view() < b.view(); }

   private:
    std::array<char, 24> text_{};
    qsizetype size_ = 0;
  };
  double value = 0;
  When when;
};

// Keeps in best the higher (or lower) of it and candidate, the earlier of equals.
void keep(std::optional<Extreme>& best, const Extreme& candidate, bool highest) {
  if (!best || (highest ? candidate.value > best->value : candidate.value < best->value) ||
      (candidate.value == best->value && candidate.when < best->when)) {
    best = candidate;
  }
}

struct Mean {
  double sum = 0;
  qint64 count = 0;

  void add(double s, qint64 n) {
    sum += s;
    count += n;
  }
  [[nodiscard]] std::optional<double> value() const {
    return count > 0 ? std::optional<double>(sum / static_cast<double>(count)) : std::nullopt;
  }
};

void addTo(std::optional<double>& total, const std::optional<double>& value) {
  if (value) total = total.value_or(0) + *value;
}

using PointTotals = std::array<double, 16>;  // in the wind rose's order

// One day as the summary's rows of it give it.
struct Day {
  QDate date;
  Mean temperature;
  std::optional<Extreme> high;
  std::optional<Extreme> low;
  Mean wind;
  std::optional<Extreme> highWind;
  PointTotals points{};
  std::optional<Extreme> rainStart;  // the counter at the rain day's start
  std::optional<double> rain;
  std::optional<double> heat;
  std::optional<double> cool;
};

// A month's or a year's days taken together.
struct Period {
  Mean temperature;
  Mean highs;  // of the days' highest temperatures
  Mean lows;
  std::optional<Extreme> high;
  std::optional<Extreme> low;
  std::optional<double> heat;
  std::optional<double> cool;
  std::optional<double> rain;
  std::optional<Extreme> wettest;  // when: the Day
  Mean wind;
  std::optional<Extreme> highWind;
  PointTotals points{};

  void add(const Day& d) {
    temperature.add(d.temperature.sum, d.temperature.count);
    if (d.high) {
      highs.add(d.high->value, 1);
      keep(high, *d.high, true);
    }
    if (d.low) {
      lows.add(d.low->value, 1);
      keep(low, *d.low, false);
    }
    addTo(heat, d.heat);
    addTo(cool, d.cool);
    addTo(rain, d.rain);
    // Days come in order, so an equal later one is not the record: its day
    // is written out only when it is.
    if (d.rain && (!wettest || *d.rain > wettest->value))
      wettest = Extreme{*d.rain, Extreme::When(d.date.toString(Qt::ISODate).toLatin1())};
    wind.add(d.wind.sum, d.wind.count);
    if (d.highWind) keep(highWind, *d.highWind, true);
    for (std::size_t p = 0; p < points.size(); ++p) points[p] += d.points[p];
  }
};

const DirectionTable& rose() {
  static const DirectionTable kRose = WindSummary::emptyDirectionTable();
  return kRose;
}

// The point with the largest total, the first in the rose's order of equals;
// "-" when no speed came from any.
QStringView dominant(const PointTotals& points) {
  std::size_t best = 0;
  for (std::size_t p = 1; p < points.size(); ++p) {
    if (points[p] > points[best]) best = p;
  }
  return points[best] > 0 ? QStringView(rose()[best].name) : QStringView(u"-");
}

// The columns read of each summary row, by position.
enum : int {
  kDay,
  kTemperatureSum,
  kTemperatureCount,
  kHigh,
  kHighTime,
  kLow,
  kLowTime,
  kWindSum,
  kWindCount,
  kHighWind,
  kHighWindTime,
  kRainStart,
  kRainStartTime,
  kFirstPoint
};

// The value of a field with its time field, or none.
Result<std::optional<Extreme>> extremeOf(const RecordSet& r, int value, int time) {
  auto v = numberOrGap(r, value);
  if (!v) return v.failure();
  if (!v.value()) return std::optional<Extreme>();
  auto when = r.textBytes(time);
  if (!when) return when.failure();
  return std::optional<Extreme>(Extreme{*v.value(), Extreme::When(when.value())});
}

Result<Mean> meanOf(const RecordSet& r, int sum, int count) {
  auto s = numberOrGap(r, sum);
  if (!s) return s.failure();
  auto n = numberOrGap(r, count);
  if (!n) return n.failure();
  if (!s.value() || !n.value()) return Mean();
  return Mean{*s.value(), static_cast<qint64>(*n.value())};
}

// Folds one summary row (one DateText of the day) into its day.
Status addRow(const RecordSet& r, Day& day) {
  auto temperature = meanOf(r, kTemperatureSum, kTemperatureCount);
  if (!temperature) return temperature.failure();
  day.temperature.add(temperature.value().sum, temperature.value().count);
  auto wind = meanOf(r, kWindSum, kWindCount);
  if (!wind) return wind.failure();
  day.wind.add(wind.value().sum, wind.value().count);
  const struct {
    int value;
    int time;
    bool highest;
    std::optional<Extreme> Day::*field;
  } extremes[] = {{kHigh, kHighTime, true, &Day::high},
                  {kLow, kLowTime, false, &Day::low},
                  {kHighWind, kHighWindTime, true, &Day::highWind}};
  for (const auto& e : extremes) {
    auto found = extremeOf(r, e.value, e.time);
    if (!found) return found.failure();
    if (found.value()) keep(day.*e.field, *found.value(), e.highest);
  }
  // The day's first start is its rain day's start.
  auto start = extremeOf(r, kRainStart, kRainStartTime);
  if (!start) return start.failure();
  if (start.value() && (!day.rainStart || start.value()->when < day.rainStart->when)) day.rainStart = start.value();
  for (std::size_t p = 0; p < day.points.size(); ++p) {
    auto total = numberOrGap(r, kFirstPoint + static_cast<int>(p));
    if (!total) return total.failure();
    day.points[p] += total.value().value_or(0);
  }
  return success();
}

// Every day from first to last, each with what the summary holds of it,
// its rain counted from the day before first on.
Result<std::vector<Day>> readDays(const Database& db, qint32 sourceID, QDate first, QDate last,
                                  const DegreeDayBases& bases) {
  const QDate before = first.addDays(-1);
  QString columns = QStringLiteral(
      "SELECT Day, SumOutTemperature, CountOutTemperature, MaxOutTemperature, MaxOutTemperatureTime,"
      " MinOutTemperature, MinOutTemperatureTime, SumWindSpeed, CountWindSpeed, MaxWindSpeed, MaxWindSpeedTime,"
      " RainDayStart, RainDayStartTime");
  for (const WindDirection& point : rose()) columns += QStringLiteral(", WindFrom") + point.name;
  auto rows = db.query(columns + QStringLiteral(" FROM HistoryDays WHERE SourceID = ") + QString::number(sourceID) +
                       QStringLiteral(" AND Day BETWEEN '") + before.toString(Qt::ISODate) + QStringLiteral("' AND '") +
                       last.toString(Qt::ISODate) + QStringLiteral("'"));
  if (!rows) return rows.failure();
  std::vector<Day> days(static_cast<std::size_t>(before.daysTo(last) + 1));
  for (std::size_t i = 0; i < days.size(); ++i) days[i].date = before.addDays(static_cast<qint64>(i));
  const RecordSet& r = rows.value();
  while (!r.atEnd()) {
    auto text = r.text(kDay);
    if (!text) return text.failure();
    // The summary's Day is always yyyy-mm-dd.
    const QStringView day(text.value());
    const qint64 at = before.daysTo(QDate(day.left(4).toInt(), day.mid(5, 2).toInt(), day.mid(8, 2).toInt()));
    if (at >= 0 && at < static_cast<qint64>(days.size())) {
      if (Status added = addRow(r, days[static_cast<std::size_t>(at)]); !added) return added.failure();
    }
    if (Status next = r.moveNext(); !next) return next.failure();
  }
  std::optional<double> previous;
  for (Day& d : days) {
    if (const auto mean = d.temperature.value()) {
      d.heat = std::max(0.0, bases.heat - *mean);
      d.cool = std::max(0.0, *mean - bases.cool);
    }
    if (!d.rainStart) continue;
    // After a gap the day after it holds the whole gap's rain.
    if (previous) d.rain = std::max(0.0, counterDifference(d.rainStart->value, *previous));
    previous = d.rainStart->value;
  }
  days.erase(days.begin());
  return days;
}

struct Column {
  const char* name;
  int width;
};

// The day of the month of a 'yyyy-mm-dd...' text, without a leading zero.
std::string_view dayOf(const std::optional<Extreme>& e) {
  if (!e) return "-";
  const std::string_view day = e->when.part(8, 2);
  return day.starts_with('0') ? day.substr(1) : day;
}
std::string_view timeOf(const std::optional<Extreme>& e) { return e ? e->when.part(11, 5) : std::string_view("-"); }
std::string_view monthDayOf(const std::optional<Extreme>& e) { return e ? e->when.part(5, 5) : std::string_view("-"); }

// The value in tenths, rounded as formatFixed rounds (half away from zero
// on its 15-digit decimal form), by whole numbers: empty where the tenfold
// value lies too near a half for its double to tell which way that form
// rounds (or is too large), left to formatFixed.
std::string_view tenthsText(double value, char (&digits)[64]) {
  const double tenfold = value * 10;
  if (!(std::abs(tenfold) < 1e15)) return {};
  const double fraction = tenfold - std::floor(tenfold);
  if (std::abs(fraction - 0.5) <= std::abs(tenfold) * 1e-13 + 1e-300) return {};
  const long long tenths = std::llround(tenfold);
  char* out = digits;
  if (tenths < 0) *out++ = '-';
  const unsigned long long magnitude = static_cast<unsigned long long>(tenths < 0 ? -tenths : tenths);
  const auto [end, failed] = std::to_chars(out, digits + sizeof digits - 2, magnitude / 10);
  if (failed != std::errc()) return {};
  out = end;
  *out++ = '.';
  *out++ = static_cast<char>('0' + magnitude % 10);
  return std::string_view(digits, static_cast<std::size_t>(out - digits));
}

// Report lines of right-aligned fields under their columns, separated by
// blanks. Built as ASCII, which every field is, and turned into text once.
class Lines {
 public:
  explicit Lines(std::span<const Column> columns) : columns_(columns) {}

  Lines& operator<<(std::string_view field) {
    const Column& c = columns_[next_++];
    const std::size_t width = std::max(static_cast<std::size_t>(c.width), std::strlen(c.name));
    if (next_ > 1) text_ += ' ';
    if (field.size() < width) text_.append(width - field.size(), ' ');
    text_ += field;
    return *this;
  }
  Lines& operator<<(QStringView field) {
    char ascii[64];
    if (static_cast<std::size_t>(field.size()) > sizeof ascii) {
      const QByteArray longer = field.toLatin1();
      return *this << std::string_view(longer.constData(), static_cast<std::size_t>(longer.size()));
    }
    const auto n = static_cast<std::size_t>(field.size());
    for (std::size_t i = 0; i < n; ++i) ascii[i] = field[static_cast<qsizetype>(i)].toLatin1();
    return *this << std::string_view(ascii, n);
  }
  Lines& operator<<(int number) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  // A fixed decimal with one place, as formatFixed gives it; "-" for none.
  Lines& operator<<(const std::optional<double>& value) {
    if (!value) return *this << std::string_view("-");
    char digits[64];
    const std::string_view text = tenthsText(*value, digits);
    if (!text.empty()) return *this << text;
    return *this << QStringView(formatFixed(*value, 1));
  }
  Lines& operator<<(const std::optional<Extreme>& e) {
    return *this << (e ? std::optional<double>(e->value) : std::nullopt);
  }
  // Ends the line.
  void end() {
    text_ += '\n';
    next_ = 0;
  }
  void rule(std::size_t width) {
    text_.append(width, '-');
    text_ += '\n';
  }
  [[nodiscard]] std::size_t lineWidth() const {
    std::size_t width = 0;
    for (const Column& c : columns_) width += std::max(static_cast<std::size_t>(c.width), std::strlen(c.name)) + 1;
    return width - 1;
  }
  [[nodiscard]] QString text() const { return QString::fromLatin1(text_.data(), static_cast<qsizetype>(text_.size())); }

 private:
  std::span<const Column> columns_;
  std::size_t next_ = 0;
  std::string text_;
};

void header(Lines& lines, std::span<const Column> columns) {
  for (const Column& c : columns) lines << std::string_view(c.name);
  lines.end();
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

QString monthName(int month) { return QString::fromLatin1(kMonths[month - 1]); }
std::string_view monthAbbreviation(int month) { return std::string_view(kMonths[month - 1], 3); }

QString title(const QString& stationName, const QString& period, const DegreeDayBases& bases) {
  return QStringLiteral("Climate report: %1\n%2\n").arg(stationName, period) +
         QStringLiteral(
             "Temperature °C, rain mm, wind kn; rain days end at 09:00; degree days: heating below %1 °C,"
             " cooling above %2 °C\n\n")
             .arg(formatFixed(bases.heat, 1), formatFixed(bases.cool, 1));
}

constexpr Column kDayColumns[] = {{"DAY", 3},      {"MEAN", 6}, {"HIGH", 6},  {"TIME", 5}, {"LOW", 6},
                                  {"TIME", 5},     {"HEAT", 6}, {"COOL", 6},  {"RAIN", 6}, {"AVGWIND", 7},
                                  {"HIGHWIND", 8}, {"TIME", 5}, {"DOMDIR", 6}};

constexpr Column kMonthColumns[] = {{"MONTH", 5}, {"MEAN", 6},        {"MEANMAX", 7}, {"MEANMIN", 7}, {"HIGH", 6},
                                    {"DAY", 5},   {"LOW", 6},         {"DAY", 5},     {"HEAT", 7},    {"COOL", 7},
                                    {"RAIN", 7},  {"MAXDAYRAIN", 10}, {"DAY", 5},     {"AVGWIND", 7}, {"HIGHWIND", 8},
                                    {"DAY", 5},   {"DOMDIR", 6}};

// A month of the year report, or the year, whose days are given by when.
void periodLine(Lines& lines, std::string_view label, const Period& p,
                std::string_view (*when)(const std::optional<Extreme>&)) {
  lines << label << p.temperature.value() << p.highs.value() << p.lows.value() << p.high << when(p.high) << p.low
        << when(p.low) << p.heat << p.cool << p.rain << p.wettest << when(p.wettest) << p.wind.value() << p.highWind
        << when(p.highWind) << dominant(p.points);
  lines.end();
}

}  // namespace

Result<QString> monthReport(const Database& db, qint32 sourceID, const QString& stationName, int year, int month,
                            const DegreeDayBases& bases) {
  const QDate first(year, month, 1);
  if (!first.isValid())
    return Error(ErrorKind::InvalidInput, QStringLiteral("No such month: %1/%2").arg(month).arg(year));
  auto days = readDays(db, sourceID, first, first.addMonths(1).addDays(-1), bases);
  if (!days) return days.failure();
  Lines lines(kDayColumns);
  header(lines, kDayColumns);
  Period whole;
  for (const Day& d : days.value()) {
    whole.add(d);
    lines << d.date.day() << d.temperature.value() << d.high << timeOf(d.high) << d.low << timeOf(d.low) << d.heat
          << d.cool << d.rain << d.wind.value() << d.highWind << timeOf(d.highWind) << dominant(d.points);
    lines.end();
  }
  lines.rule(lines.lineWidth());
  lines << monthAbbreviation(month) << whole.temperature.value() << whole.high << dayOf(whole.high) << whole.low
        << dayOf(whole.low) << whole.heat << whole.cool << whole.rain << whole.wind.value() << whole.highWind
        << dayOf(whole.highWind) << dominant(whole.points);
  lines.end();
  return title(stationName, monthName(month) + u' ' + QString::number(year), bases) + lines.text();
}

Result<QString> yearReport(const Database& db, qint32 sourceID, const QString& stationName, int year,
                           const DegreeDayBases& bases) {
  const QDate first(year, 1, 1);
  if (!first.isValid()) return Error(ErrorKind::InvalidInput, QStringLiteral("No such year: %1").arg(year));
  auto days = readDays(db, sourceID, first, QDate(year, 12, 31), bases);
  if (!days) return days.failure();
  Lines lines(kMonthColumns);
  header(lines, kMonthColumns);
  std::array<Period, 12> months;
  Period whole;
  for (const Day& d : days.value()) {
    months[static_cast<std::size_t>(d.date.month() - 1)].add(d);
    whole.add(d);
  }
  for (int m = 1; m <= 12; ++m) periodLine(lines, monthAbbreviation(m), months[static_cast<std::size_t>(m - 1)], dayOf);
  lines.rule(lines.lineWidth());
  periodLine(lines, "Year", whole, monthDayOf);
  return title(stationName, QString::number(year), bases) + lines.text();
}

}  // namespace nephelon

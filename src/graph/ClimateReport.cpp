#include "graph/ClimateReport.h"

#include "db/Database.h"
#include "db/RecordSet.h"
#include "graph/NumberOrGap.h"
#include "graph/WindSummary.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace nephelon {

namespace {

// A value and the DateRead ('yyyy-mm-dd hh:mm:ss') or Day it was first
// reached at.
struct Extreme {
  double value = 0;
  QString when;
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
    if (d.rain) keep(wettest, {*d.rain, d.date.toString(Qt::ISODate)}, true);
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
QString dominant(const PointTotals& points) {
  std::size_t best = 0;
  for (std::size_t p = 1; p < points.size(); ++p) {
    if (points[p] > points[best]) best = p;
  }
  return points[best] > 0 ? rose()[best].name : QStringLiteral("-");
}

// The difference of two counter readings, without the noise of binary
// decimals (as the rainfall summary takes it).
double counterDifference(double later, double earlier) { return std::round((later - earlier) * 1e9) / 1e9; }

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
  auto when = r.text(time);
  if (!when) return when.failure();
  return std::optional<Extreme>(Extreme{*v.value(), when.value()});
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
    const qint64 at = before.daysTo(QDate::fromString(text.value(), Qt::ISODate));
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

QString fixed(const std::optional<double>& value) {
  if (!value) return QStringLiteral("-");
  const QString text = QString::number(*value, 'f', 1);
  return text == QLatin1String("-0.0") ? QStringLiteral("0.0") : text;
}
QString fixed(const std::optional<Extreme>& e) { return e ? fixed(e->value) : QStringLiteral("-"); }
QString timeOf(const std::optional<Extreme>& e) { return e ? e->when.mid(11, 5) : QStringLiteral("-"); }
QString dayOf(const std::optional<Extreme>& e) {
  return e ? QString::number(QDate::fromString(e->when.left(10), Qt::ISODate).day()) : QStringLiteral("-");
}
QString monthDayOf(const std::optional<Extreme>& e) { return e ? e->when.mid(5, 5) : QStringLiteral("-"); }

struct Column {
  const char* name;
  int width;
};

QString line(std::span<const Column> columns, const QStringList& fields) {
  QStringList out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int width = std::max(columns[i].width, static_cast<int>(std::strlen(columns[i].name)));
    out << fields.value(static_cast<qsizetype>(i)).rightJustified(width);
  }
  return out.join(u' ');
}

QString header(std::span<const Column> columns) {
  QStringList names;
  for (const Column& c : columns) names << QString::fromLatin1(c.name);
  return line(columns, names);
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

QString monthName(int month) { return QString::fromLatin1(kMonths[month - 1]); }

QString title(const QString& stationName, const QString& period, const DegreeDayBases& bases) {
  return QStringLiteral("Climate report: %1\n%2\n").arg(stationName, period) +
         QStringLiteral(
             "Temperature °C, rain mm, wind kn; rain days end at 09:00; degree days: heating below %1 °C,"
             " cooling above %2 °C\n\n")
             .arg(fixed(bases.heat), fixed(bases.cool));
}

constexpr Column kDayColumns[] = {{"DAY", 3},      {"MEAN", 6}, {"HIGH", 6},  {"TIME", 5}, {"LOW", 6},
                                  {"TIME", 5},     {"HEAT", 6}, {"COOL", 6},  {"RAIN", 6}, {"AVGWIND", 7},
                                  {"HIGHWIND", 8}, {"TIME", 5}, {"DOMDIR", 6}};

constexpr Column kMonthColumns[] = {{"MONTH", 5}, {"MEAN", 6},        {"MEANMAX", 7}, {"MEANMIN", 7}, {"HIGH", 6},
                                    {"DAY", 5},   {"LOW", 6},         {"DAY", 5},     {"HEAT", 7},    {"COOL", 7},
                                    {"RAIN", 7},  {"MAXDAYRAIN", 10}, {"DAY", 5},     {"AVGWIND", 7}, {"HIGHWIND", 8},
                                    {"DAY", 5},   {"DOMDIR", 6}};

// A month of the year report, or the year, whose days are given by when.
QStringList periodFields(const QString& label, const Period& p, QString (*when)(const std::optional<Extreme>&)) {
  return {label,
          fixed(p.temperature.value()),
          fixed(p.highs.value()),
          fixed(p.lows.value()),
          fixed(p.high),
          when(p.high),
          fixed(p.low),
          when(p.low),
          fixed(p.heat),
          fixed(p.cool),
          fixed(p.rain),
          fixed(p.wettest),
          when(p.wettest),
          fixed(p.wind.value()),
          fixed(p.highWind),
          when(p.highWind),
          dominant(p.points)};
}

}  // namespace

Result<QString> monthReport(const Database& db, qint32 sourceID, const QString& stationName, int year, int month,
                            const DegreeDayBases& bases) {
  const QDate first(year, month, 1);
  if (!first.isValid())
    return Error(ErrorKind::InvalidInput, QStringLiteral("No such month: %1/%2").arg(month).arg(year));
  auto days = readDays(db, sourceID, first, first.addMonths(1).addDays(-1), bases);
  if (!days) return days.failure();
  QString text = title(stationName, monthName(month) + u' ' + QString::number(year), bases);
  const QString head = header(kDayColumns);
  text += head + u'\n';
  Period whole;
  for (const Day& d : days.value()) {
    whole.add(d);
    text += line(kDayColumns, {QString::number(d.date.day()), fixed(d.temperature.value()), fixed(d.high),
                               timeOf(d.high), fixed(d.low), timeOf(d.low), fixed(d.heat), fixed(d.cool), fixed(d.rain),
                               fixed(d.wind.value()), fixed(d.highWind), timeOf(d.highWind), dominant(d.points)}) +
            u'\n';
  }
  text += QString(head.size(), u'-') + u'\n';
  text += line(kDayColumns,
               {monthName(month).left(3), fixed(whole.temperature.value()), fixed(whole.high), dayOf(whole.high),
                fixed(whole.low), dayOf(whole.low), fixed(whole.heat), fixed(whole.cool), fixed(whole.rain),
                fixed(whole.wind.value()), fixed(whole.highWind), dayOf(whole.highWind), dominant(whole.points)}) +
          u'\n';
  return text;
}

Result<QString> yearReport(const Database& db, qint32 sourceID, const QString& stationName, int year,
                           const DegreeDayBases& bases) {
  const QDate first(year, 1, 1);
  if (!first.isValid()) return Error(ErrorKind::InvalidInput, QStringLiteral("No such year: %1").arg(year));
  auto days = readDays(db, sourceID, first, QDate(year, 12, 31), bases);
  if (!days) return days.failure();
  QString text = title(stationName, QString::number(year), bases);
  const QString head = header(kMonthColumns);
  text += head + u'\n';
  std::array<Period, 12> months;
  Period whole;
  for (const Day& d : days.value()) {
    months[static_cast<std::size_t>(d.date.month() - 1)].add(d);
    whole.add(d);
  }
  for (int m = 1; m <= 12; ++m) {
    text +=
        line(kMonthColumns, periodFields(monthName(m).left(3), months[static_cast<std::size_t>(m - 1)], dayOf)) + u'\n';
  }
  text += QString(head.size(), u'-') + u'\n';
  text += line(kMonthColumns, periodFields(QStringLiteral("Year"), whole, monthDayOf)) + u'\n';
  return text;
}

}  // namespace nephelon

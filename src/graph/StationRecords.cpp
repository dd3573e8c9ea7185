#include "graph/StationRecords.h"

#include "core/Numbers.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "graph/RainSummary.h"

#include <QDate>
#include <cmath>
#include <utility>

namespace nephelon {

namespace {

// The values a record may take: numbers only (the columns have no type on
// SQLite, and other programs leave texts there).
QString isNumber(const Database& db, const QString& column) {
  return db.engine() == Engine::PostgreSQL ? column + QStringLiteral(" IS NOT NULL")
                                           : QStringLiteral("typeof(%1) IN ('integer', 'real')").arg(column);
}

QString daysOf(qint32 sourceID, const QString& firstDay, const QString& lastDay) {
  QString where = QStringLiteral(" WHERE SourceID = ") + QString::number(sourceID);
  if (!firstDay.isEmpty()) where += QStringLiteral(" AND Day >= '") + firstDay + u'\'';
  if (!lastDay.isEmpty()) where += QStringLiteral(" AND Day <= '") + lastDay + u'\'';
  return where;
}

// The first row's number and text, or none when there is no row.
Result<StationRecord> firstRow(const Database& db, const QString& name, Quantity quantity, const QString& sql) {
  auto rows = db.query(sql);
  if (!rows) return rows.failure();
  const RecordSet& r = rows.value();
  StationRecord record{name, std::nullopt, QStringLiteral("-"), quantity};
  if (r.atEnd()) return record;
  auto value = r.number(0);
  if (!value) return value.failure();
  auto when = r.text(1);
  if (!when) return when.failure();
  record.value = value.value();
  record.when = when.value();
  return record;
}

// The highest (or lowest) value of a column and its first time.
Result<StationRecord> extreme(const Database& db, const QString& name, const QString& column, bool highest,
                              const QString& days, Quantity quantity) {
  const QString field = (highest ? QStringLiteral("Max") : QStringLiteral("Min")) + column;
  return firstRow(db, name, quantity,
                  QStringLiteral("SELECT %1, substr(%1Time, 1, 16) FROM HistoryDays").arg(field) + days +
                      QStringLiteral(" AND ") + isNumber(db, field) +
                      QStringLiteral(" ORDER BY %1 %2, %1Time").arg(field, highest ? u"DESC"_qs : u"ASC"_qs) +
                      QStringLiteral(" LIMIT 1"));
}

// The highest daily minimum (or the lowest daily maximum) and its day.
Result<StationRecord> dailyExtreme(const Database& db, const QString& name, const QString& column, bool highestMinimum,
                                   const QString& days) {
  const QString field = (highestMinimum ? QStringLiteral("Min") : QStringLiteral("Max")) + column;
  return firstRow(
      db, name, Quantity::Temperature,
      QStringLiteral("SELECT %1(%2) AS v, Day FROM HistoryDays").arg(highestMinimum ? u"MIN"_qs : u"MAX"_qs, field) +
          days + QStringLiteral(" AND ") + isNumber(db, field) +
          QStringLiteral(" GROUP BY Day ORDER BY v %1, Day LIMIT 1").arg(highestMinimum ? u"DESC"_qs : u"ASC"_qs));
}

// A day of at least this much rain is wet, of less dry.
constexpr double kWetDay = 0.2;

// The longest run of consecutive dry (or wet) days; the first of equal runs.
class Spell {
 public:
  explicit Spell(QString name) : record_{std::move(name), std::nullopt, QStringLiteral("-")} {}

  // A day of the run's kind extends it; any other day ends it.
  void day(const QDate& date, bool ofItsKind) {
    if (!ofItsKind) {
      length_ = 0;
      return;
    }
    if (length_ == 0) first_ = date;
    ++length_;
    if (!record_.value || length_ > *record_.value) {
      record_.value = length_;
      record_.when = first_.toString(Qt::ISODate) + QStringLiteral(" to ") + date.toString(Qt::ISODate);
    }
  }
  [[nodiscard]] const StationRecord& record() const { return record_; }

 private:
  StationRecord record_;
  QDate first_;
  int length_ = 0;
};

// Most rain in a day, the total and the longest dry and wet spells, from
// the counter at each day's 09:00.
Result<std::vector<StationRecord>> rain(const Database& db, qint32 sourceID, const QString& firstDay,
                                        const QString& lastDay) {
  // The day before the first: its 09:00 opens the first rain day.
  const QString before =
      firstDay.isEmpty() ? QString() : QDate::fromString(firstDay, Qt::ISODate).addDays(-1).toString(Qt::ISODate);
  auto rows = db.query(QStringLiteral("SELECT Day, RainDayStart FROM HistoryDays") + daysOf(sourceID, before, lastDay) +
                       QStringLiteral(" AND ") + isNumber(db, QStringLiteral("RainDayStart")) +
                       QStringLiteral(" ORDER BY Day, RainDayStartTime"));
  if (!rows) return rows.failure();
  const RecordSet& r = rows.value();
  StationRecord most{QStringLiteral("Most rain in a day"), std::nullopt, QStringLiteral("-")};
  StationRecord total{QStringLiteral("Total rain"), std::nullopt, QStringLiteral("-")};
  most.quantity = total.quantity = Quantity::Rain;
  Spell dry(QStringLiteral("Longest dry spell"));
  Spell wet(QStringLiteral("Longest wet spell"));
  QDate previousDay;
  double previous = 0;
  QString firstRainDay;
  QString lastRainDay;
  while (!r.atEnd()) {
    auto dayText = r.text(0);
    if (!dayText) return dayText.failure();
    const QDate day = QDate::fromString(dayText.value(), Qt::ISODate);
    // A day's DateTexts after its first hold a later start: the first is it.
    if (day != previousDay) {
      auto counter = r.number(1);
      if (!counter) return counter.failure();
      // After a gap the day after it holds the whole gap's rain, as in the
      // rainfall summary.
      if (previousDay.isValid()) {
        const double daily = std::max(0.0, counterDifference(counter.value(), previous));
        if (!most.value || daily > *most.value) {
          most.value = daily;
          most.when = dayText.value();
        }
        total.value = counterDifference(total.value.value_or(0) + daily, 0);
        if (firstRainDay.isEmpty()) firstRainDay = dayText.value();
        lastRainDay = dayText.value();
        // A day after a gap holds the rain of several days, so whether each
        // was dry is unknown: it ends both spells.
        const bool known = previousDay.daysTo(day) == 1;
        dry.day(day, known && daily < kWetDay);
        wet.day(day, known && daily >= kWetDay);
      }
      previousDay = day;
      previous = counter.value();
    }
    if (Status next = r.moveNext(); !next) return next.failure();
  }
  if (total.value) total.when = firstRainDay + QStringLiteral(" to ") + lastRainDay;
  return std::vector<StationRecord>{most, total, dry.record(), wet.record()};
}

}  // namespace

std::optional<double> StationRecord::shownValue(const ShownUnits& units) const {
  if (!value) return std::nullopt;
  return units.rounded(quantity, *value);
}

QString StationRecord::line(const ShownUnits& units) const {
  const auto shown = shownValue(units);
  return name + u'\t' + (shown ? generalNumber(*shown) : QStringLiteral("-")) + u'\t' + when;
}

Result<std::vector<StationRecord>> readStationRecords(const Database& db, qint32 sourceID, const QString& firstDay,
                                                      const QString& lastDay) {
  const QString days = daysOf(sourceID, firstDay, lastDay);
  const QString temperature = QStringLiteral("OutTemperature");
  const QString pressure = QStringLiteral("Pressure");
  const QString humidity = QStringLiteral("OutHumidity");
  std::vector<Result<StationRecord>> read;
  read.push_back(
      extreme(db, QStringLiteral("Highest Temperature Out"), temperature, true, days, Quantity::Temperature));
  read.push_back(
      extreme(db, QStringLiteral("Lowest Temperature Out"), temperature, false, days, Quantity::Temperature));
  read.push_back(dailyExtreme(db, QStringLiteral("Highest daily minimum Temperature Out"), temperature, true, days));
  read.push_back(dailyExtreme(db, QStringLiteral("Lowest daily maximum Temperature Out"), temperature, false, days));
  read.push_back(extreme(db, QStringLiteral("Highest Barometer"), pressure, true, days, Quantity::Pressure));
  read.push_back(extreme(db, QStringLiteral("Lowest Barometer"), pressure, false, days, Quantity::Pressure));
  read.push_back(extreme(db, QStringLiteral("Highest Humidity Out"), humidity, true, days, Quantity::Other));
  read.push_back(extreme(db, QStringLiteral("Lowest Humidity Out"), humidity, false, days, Quantity::Other));
  read.push_back(
      extreme(db, QStringLiteral("Highest Windspeed"), QStringLiteral("WindSpeed"), true, days, Quantity::WindSpeed));
  read.push_back(
      extreme(db, QStringLiteral("Lowest Windchill"), QStringLiteral("Windchill"), false, days, Quantity::Temperature));
  read.push_back(
      extreme(db, QStringLiteral("Highest Dewpoint"), QStringLiteral("Dewpoint"), true, days, Quantity::Temperature));
  std::vector<StationRecord> records;
  for (auto& r : read) {
    if (!r) return r.failure();
    records.push_back(r.value());
  }
  auto rainRecords = rain(db, sourceID, firstDay, lastDay);
  if (!rainRecords) return rainRecords.failure();
  // The hour's rain is the station's own Rain 1hr, between the day's rain
  // and the total.
  auto hour =
      extreme(db, QStringLiteral("Most rain in an hour"), QStringLiteral("Rain1Hr"), true, days, Quantity::Rain);
  if (!hour) return hour.failure();
  const std::vector<StationRecord>& r = rainRecords.value();
  records.push_back(r[0]);
  records.push_back(hour.value());
  records.insert(records.end(), r.begin() + 1, r.end());
  return records;
}

}  // namespace nephelon

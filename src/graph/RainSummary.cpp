#include "graph/RainSummary.h"

#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "graph/NumberOrGap.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace nephelon {

namespace {

const QString kReadError = QStringLiteral("Database Read Error: ");

// The two columns the statement reads, by position.
constexpr int kRainTotalColumn = 0;
constexpr int kDateReadColumn = 1;

constexpr double kMinutesPerDay = 24 * 60;

// The day of a stored DateRead, its characters 9 and 10.
QString dayOfMonth(QByteArrayView stored) {
  return stored.size() > 8 ? QString::fromUtf8(stored.sliced(8, std::min<qsizetype>(2, stored.size() - 8))) : QString();
}

// The left axis from 0 to a little above the highest bar.
void fitLeftAxis(ChartAxis& axis, const ChartPoints& bars) {
  double highest = 0;
  for (const ChartPoint& p : bars) highest = std::max(highest, p.value);
  axis.minimum = 0;
  axis.maximum = highest > 0 ? highest * 1.1 : 1;
}

}  // namespace

RainSummary::RainSummary(const Env& env, QObject* parent) : QObject(parent), env_(env) {
  chart_.bottom = {-1, 31, 0, QString(), 0, 0};
  chart_.legend.visible = false;
}

QString RainSummary::statement(qint32 dataID, DateTime monthStart, DateTime nextMonthStart) {
  // 09:00 on the month's eve to 08:59 on the next month's first day.
  const DateTime rangeStart = monthStart.addMinutes(-15 * 60);
  return QStringLiteral("SELECT RainTotal, DateRead From History Where SourceID =") + QString::number(dataID) +
         QStringLiteral(" AND DateRead BETWEEN ") + u'#' + formatDateTime(rangeStart, u"mm-dd-yyyy HH:nn") + u'#' +
         QStringLiteral(" AND ") + u'#' + formatDateTime(nextMonthStart, u"mm-dd-yyyy") + QStringLiteral(" 08:59") +
         u'#' + QStringLiteral(" order by DateRead");
}

bool RainSummary::drawRainChart(const SourceCollection& sources, std::optional<qint32> sourceID, DateTime month) {
  if (!sourceID) return false;
  const DateTime::Civil shown = month.civil();
  const auto monthStart = DateTime::fromCivil(shown.year, shown.month, 1);
  const auto nextMonth = shown.month == 12 ? DateTime::fromCivil(shown.year + 1, 1, 1)
                                           : DateTime::fromCivil(shown.year, shown.month + 1, 1);
  const Source* source = sources.find(*sourceID);
  if (source == nullptr || source->sourceDatabase.isEmpty()) return false;
  if (!monthStart || !nextMonth) {
    env_.reportError(kReadError, errors::overflow());
    return false;
  }
  const DateTime rangeStart = monthStart->addMinutes(-15 * 60);

  const QString sql = statement(source->dataID, *monthStart, *nextMonth);
  ChartPoints* points = nullptr;
  // The connection and the rows are released before a failure is reported.
  const Status read = [&]() -> Status {
    auto db = Database::open(source->sourceDatabase, Access::ReadOnly);
    if (!db) return db.failure();

    chart_.series.clear();
    chart_.bottom.maximum = 31;
    // Every day of the month is labelled, with rain or without.
    chart_.bottom.labels.clear();
    const auto days = std::lround(nextMonth->dayNumber() - monthStart->dayNumber());
    for (long day = 1; day <= days; ++day) {
      chart_.bottom.labels.emplace_back(static_cast<double>(day - 1),
                                        QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')));
    }
    QString title = QStringLiteral("Rainfall for ") + formatDateTime(*monthStart, u"mmmm yyyy");
    const auto bars = static_cast<std::size_t>(chart_.addSeries(title, kWetBar, SeriesKind::Bar));
    if (!units_.isStored(Quantity::Rain)) chart_.series[bars].unit = chart_.left.title = units_.label(Quantity::Rain);
    chart_.title = QStringList{title};
    chart_.legend.visible = false;
    points = &chart_.series[bars].points;

    auto rows = db.value().query(sql);
    if (!rows) return rows.failure();
    const RecordSet& r = rows.value();
    double start = 0;
    double last = 0;
    double previous = 0;
    bool counted = false;  // a counter reading seen
    DateTime boundary = rangeStart.addMinutes(kMinutesPerDay);
    // DateRead is stored as 'yyyy-mm-dd hh:mm:ss' (the schema refuses any
    // other form), so its bytes order as its time does and hold its day at
    // 9..10: no row's stamp needs parsing, nor a text made of it.
    QByteArray boundaryText = storedDateTime(boundary).toUtf8();
    while (!r.atEnd()) {
      // A missing counter (NULL, or a text that is no number) is a reading
      // left out; the next one closes the day as after a gap.
      auto counter = numberOrGap(r, kRainTotalColumn);
      if (!counter) return counter.failure();
      if (counter.value()) {
        const double value = *counter.value();
        if (!counted) {
          start = previous = value;
          counted = true;
        }
        auto when = r.textBytes(kDateReadColumn);
        if (!when) return when.failure();
        if (when.value() >= QByteArrayView(boundaryText)) {
          double daily = counterDifference(value, previous);
          previous = value;
          if (daily < 0) daily = 0;
          points->add(static_cast<double>(points->size()), units_.rounded(Quantity::Rain, daily),
                      dayOfMonth(when.value()), daily == 0 ? kDryBar : kWetBar);
          boundary = boundary.addMinutes(kMinutesPerDay);
          boundaryText = storedDateTime(boundary).toUtf8();
        }
        last = value;
      }
      if (Status next = r.moveNext(); !next) return next;
    }
    const double total = counterDifference(last, start);
    total_ = units_.rounded(Quantity::Rain, total);
    title += QStringLiteral(".    Total is ") + (units_.isStored(Quantity::Rain)
                                                     ? generalNumber(total) + QStringLiteral("mm")
                                                     : units_.text(Quantity::Rain, total));
    chart_.title = QStringList{title};
    return success();
  }();
  if (points != nullptr) fitLeftAxis(chart_.left, *points);
  if (!read) env_.reportError(kReadError, read.error());
  if (points != nullptr) emit changed();
  return read.ok();
}

bool RainSummary::stepMonth(int months, DateTime& month, const SourceCollection& sources,
                            std::optional<qint32> sourceID) {
  // As the picker moves a month: the day kept, or the month's last day.
  const QDate moved = month.toQDateTime().date().addMonths(months);
  if (moved.isValid()) {
    if (auto day = DateTime::fromCivil(moved.year(), moved.month(), moved.day())) month = *day;
  }
  return drawRainChart(sources, sourceID, month);
}

}  // namespace nephelon

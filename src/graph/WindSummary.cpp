#include "graph/WindSummary.h"

#include "core/Numbers.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlText.h"
#include "graph/NumberOrGap.h"
#include "graph/Palette.h"
#include "graph/SummarySource.h"

namespace nephelon {

namespace {

const QString kReadError = QStringLiteral("Database Read Error: ");

// History's TimeText by position from 0, in the whole-row order.
constexpr int kTimeTextPosition = 10;

// The three columns read of each row, by position in readStatement.
constexpr int kSpeed = 0;
constexpr int kDirection = 1;
constexpr int kTimeText = 2;

// The day's rows as statement() finds and orders them, with only the
// columns read: the engine sorts three columns a row instead of nineteen.
// Empty when a position is not one of History's columns.
QString readStatement(qint32 dataID, DateTime day, int speedPosition) {
  const QString speed = historyColumnName(speedPosition);
  const QString direction = historyColumnName(speedPosition + 1);
  if (speed.isEmpty() || direction.isEmpty()) return {};
  return QStringLiteral("SELECT ") + speed + QStringLiteral(", ") + direction + QStringLiteral(", ") +
         historyColumnName(kTimeTextPosition) + QStringLiteral(" From History Where SourceID =") +
         QString::number(dataID) + QStringLiteral(" AND DateText =") + sqlDateText(day) +
         QStringLiteral(" order by +DateRead");
}

constexpr int kRoseColour = 10;  // light green

}  // namespace

WindSummary::WindSummary(const Env& env, QObject* parent) : QObject(parent), env_(env) {
  chart_.title = QStringList{QStringLiteral("Accumulation Chart")};
  chart_.left.visible = false;
  chart_.bottom.visible = false;
  chart_.legend.visible = false;
}

DirectionTable WindSummary::emptyDirectionTable() {
  static const char* const kNames[] = {"N", "NNW", "NW", "WNW", "W", "WSW", "SW", "SSW",
                                       "S", "SSE", "SE", "ESE", "E", "ENE", "NE", "NNE"};
  DirectionTable table;
  for (std::size_t i = 0; i < table.size(); ++i) table[i].name = QString::fromLatin1(kNames[i]);
  return table;
}

bool WindSummary::drawWindSummary(const SourceCollection& sources, std::optional<qint32> sourceID, DateTime day) {
  const bool drawn = drawRose(sources, sourceID, day);
  emit changed();
  return drawn;
}

bool WindSummary::drawRose(const SourceCollection& sources, std::optional<qint32> sourceID, DateTime day) {
  BusyPointer busy(env_.ui());
  chart_.clearSeriesAndTools();
  const int rose = chart_.addSeries(QString(), paletteColour(kRoseColour).value(), SeriesKind::Rose);

  DirectionTable table = emptyDirectionTable();
  DayMaximum maximum;
  if (!readWindDay(sources, sourceID, day, kSpeedPosition, maximum, table)) return false;

  ChartPoints& points = chart_.series[static_cast<std::size_t>(rose)].points;
  for (std::size_t i = 0; i < table.size(); ++i) {
    points.add(static_cast<double>(i) * kAngleStep, table[i].total, table[i].name, paletteColour(kRoseColour).value());
  }
  maximumText_ = QStringLiteral("Max: ") + units_.shownText(Quantity::WindSpeed, maximum.speed) +
                 QStringLiteral("\r\nMax Time: ") + maximum.time + QStringLiteral("\r\nDir: ") + maximum.direction;
  return true;
}

QString WindSummary::statement(qint32 dataID, DateTime day) {
  // "+DateRead" orders as DateRead does, but keeps the engine from walking
  // every row of the source along the (SourceID, DateRead) index to spare
  // itself sorting one day's rows: it looks the day up by DateText instead.
  return QStringLiteral("SELECT * From History Where SourceID =") + QString::number(dataID) +
         QStringLiteral(" AND DateText =") + sqlDateText(day) + QStringLiteral(" order by +DateRead");
}

bool WindSummary::readWindDay(const SourceCollection& sources, std::optional<qint32> sourceID, DateTime day,
                              int speedPosition, DayMaximum& maximum, DirectionTable& table) const {
  const auto source = summarySource(sources, sourceID);
  if (!source) {
    env_.reportError(kReadError, source.error());
    return false;
  }
  const QString& path = source.value()->sourceDatabase;
  if (path.isEmpty()) return false;
  const QString sql = readStatement(source.value()->dataID, day, speedPosition);
  if (sql.isEmpty()) {
    env_.reportError(
        kReadError,
        QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
    return false;
  }

  return withDatabase(
             env_, path, kReadError,
             [&](const Database& db) -> Status {
               auto rows = db.query(sql);
               if (!rows) return rows.failure();
               const RecordSet& r = rows.value();
               while (!r.atEnd()) {
                 // A missing speed (NULL, or a text that is no number) is
                 // a reading left out: it counts for neither the maximum
                 // nor the rose.
                 auto speed = numberOrGap(r, kSpeed);
                 if (!speed) return speed.failure();
                 // The maximum starts at 0, so only a speed above it counts.
                 if (speed.value() && *speed.value() > 0) {
                   const double v = units_.toShown(Quantity::WindSpeed, *speed.value());
                   // A missing direction or time reads as the empty text:
                   // the direction then matches no compass point, as "---".
                   auto direction = r.text(kDirection);
                   if (!direction) return direction.failure();
                   if (v > maximum.speed) {
                     auto time = r.text(kTimeText);
                     if (!time) return time.failure();
                     maximum = {v, time.value(), direction.value()};
                   }
                   for (WindDirection& entry : table) {
                     if (entry.name == direction.value()) {
                       entry.total += v;
                       break;
                     }
                   }
                 }
                 if (Status next = r.moveNext(); !next) return next;
               }
               return success();
             },
             Access::ReadOnly)
      .ok();
}

bool WindSummary::stepDay(int days, DateTime& day, const SourceCollection& sources, std::optional<qint32> sourceID) {
  day = day.addDays(days);
  return drawWindSummary(sources, sourceID, day);
}

}  // namespace nephelon

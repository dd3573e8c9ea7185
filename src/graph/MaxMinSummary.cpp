#include "graph/MaxMinSummary.h"

#include "core/DataTypes.h"
#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "db/Database.h"
#include "db/HistoryDays.h"
#include "db/SqlText.h"
#include "graph/NumberOrGap.h"
#include "graph/Palette.h"
#include "prefs/Settings.h"

#include <algorithm>
#include <cmath>

namespace nephelon {

namespace {

const QString kReadError = QStringLiteral("Read Database Error: ");

constexpr int kMaxColour = 12;  // light red
constexpr int kMinColour = 11;  // light cyan
constexpr int kLineWidth = 4;

// The columns of both statements, read by position: a name would be looked
// up on every row of a year.
constexpr int kDateTextColumn = 1;
constexpr int kMinColumn = 2;
constexpr int kMaxColumn = 3;

// Room kept ahead for a day per point, up to ten years of days: a wider
// range (a typing slip in a year) would only hold memory for nothing.
constexpr double kMostDaysReserved = 3660;

// The bottom axis shows every point of the longest series, half a step of
// room at each end.
void fitBottomAxis(ChartAxis& axis, const std::vector<ChartSeries>& series) {
  std::size_t longest = 0;
  for (const ChartSeries& s : series) longest = std::max(longest, s.points.size());
  if (longest == 0) return;
  axis.minimum = -0.5;
  axis.maximum = static_cast<double>(longest) - 0.5;
}

}  // namespace

MaxMinSummary::MaxMinSummary(const Env& env, const Settings& settings, QObject* parent)
    : QObject(parent), env_(env), settings_(settings) {
  chart_.left.title = QStringLiteral("Temperature");
  chart_.bottom = {0, 1, 0, QStringLiteral("Time"), 0, 0};
}

QString MaxMinSummary::statement(const QString& column, qint32 dataID, DateTime from, DateTime to) {
  return QStringLiteral("SELECT Right(DateText,4) & Mid(DateText,4,2) & Left(DateText,2) as DateTxt,") +
         QStringLiteral(" DateText,") + QStringLiteral(" Min(") + column + QStringLiteral(") As MinData, Max(") +
         column + QStringLiteral(") As MaxData") + QStringLiteral(" From HISTORY WHERE") +
         QStringLiteral(" SourceID =") + QString::number(dataID) + QStringLiteral(" AND") +
         QStringLiteral(" DateRead Between ") + sqlDateLiteral(from) + QStringLiteral(" AND #") +
         formatDateTime(to, u"mm/dd/yyyy") + QStringLiteral(" 23:59#") +
         QStringLiteral(" GROUP BY DateText order by 1");
}

Result<bool> MaxMinSummary::daysReady(const Database& db) {
  // Once there, the daily summary stays: asked again only after a drawing
  // of that file failed.
  if (summarised_.contains(db.path())) return true;
  auto there = hasHistoryDays(db);
  if (there && there.value()) summarised_.insert(db.path());
  if (!there || there.value()) return there;
  // Made once per database, for every later drawing, on a connection of
  // its own that may write. A file this program may not write, or a build
  // that fails, leaves the file to be read as it always was.
  auto writable = Database::open(db.path());
  if (!writable) return false;
  const bool built = buildHistoryDays(writable.value(), buildProgress_).ok();
  if (built) summarised_.insert(db.path());
  return built;
}

bool MaxMinSummary::drawMaxMinChart(const SourceCollection& sources, std::optional<qint32> sourceID,
                                    std::optional<int> typeIndex, DateTime from, DateTime to) {
  if (!typeIndex || !sourceID) return false;
  const auto type = dataType(*typeIndex);
  if (!type) return false;  // no such entry in the list: nothing selected
  const Source* source = sources.find(*sourceID);
  if (source == nullptr || source->sourceDatabase.isEmpty()) return false;
  if (std::lround(to.date().dayNumber() - from.date().dayNumber()) <= 0) return false;

  BusyPointer busy(env_.ui());
  if (clearPrevious_) {
    chart_.series.clear();
    chart_.left.minimum = 0;
    chart_.left.maximum = 1;
  }
  chart_.notes.clear();
  chart_.markerLines.clear();
  chart_.hoverTip = true;  // a point's label and value under the mouse

  const dataTypeInfo& info = type.value();
  const bool summarised = historyDaysHolds(info.historyColumn);
  const qint32 red = paletteColour(kMaxColour).value();
  const qint32 cyan = paletteColour(kMinColour).value();

  const Status drawn = reads_.withDatabase(
      env_, source->sourceDatabase, kReadError,
      [&](const Database& db) -> Status {
        bool useDays = false;
        if (summarised) {
          auto ready = daysReady(db);
          if (!ready) return ready.failure();
          useDays = ready.value();
        }
        auto rows = db.query(useDays ? historyDaysMaxMinStatement(info.historyColumn, source->dataID, from, to)
                                     : statement(info.historyColumn, source->dataID, from, to));
        if (!rows) return rows.failure();
        const RecordSet& r = rows.value();
        if (r.atEnd()) return success();

        const auto maxSeries = static_cast<std::size_t>(chart_.addSeries(QStringLiteral("Max"), red));
        const auto minSeries = static_cast<std::size_t>(chart_.addSeries(QStringLiteral("Min"), cyan));
        chart_.series[maxSeries].lineWidth = kLineWidth;
        chart_.series[minSeries].lineWidth = kLineWidth;
        const Quantity quantity = info.quantity;
        const bool stored = units_.isStored(quantity);
        if (!stored) chart_.series[maxSeries].unit = chart_.series[minSeries].unit = units_.label(quantity);
        chart_.left.title = stored ? info.unit : units_.label(quantity);
        const TraceBand& band = settings_.trace().ofGroup(info.bandwidthGroup);
        auto upper = leadingNumber(band.max);
        if (!upper) return upper.failure();
        chart_.left.maximum = units_.rounded(quantity, upper.value());
        auto lower = leadingNumber(band.min);
        if (!lower) return lower.failure();
        chart_.left.minimum = units_.rounded(quantity, lower.value());

        const auto days = static_cast<std::size_t>(
            std::min(kMostDaysReserved, std::round(to.date().dayNumber() - from.date().dayNumber()) + 1));
        ChartPoints& maxPoints = chart_.series[maxSeries].points;
        ChartPoints& minPoints = chart_.series[minSeries].points;
        maxPoints.reserve(days, days);
        minPoints.reserve(days, days);
        for (double x = 0; !r.atEnd(); ++x) {
          auto day = r.text(kDateTextColumn);
          if (!day) return day.failure();
          // A day's value that is no number (only NULLs that day, or a
          // text, which sorts above every number) is left out of its line.
          auto low = numberOrGap(r, kMinColumn);
          if (!low) return low.failure();
          if (low.value()) minPoints.add(x, units_.rounded(quantity, *low.value()), day.value());
          auto high = numberOrGap(r, kMaxColumn);
          if (!high) return high.failure();
          if (high.value()) maxPoints.add(x, units_.rounded(quantity, *high.value()), day.value());
          if (Status next = r.moveNext(); !next) return next;
        }
        return success();
      },
      Access::ReadOnly);
  if (!drawn) summarised_.remove(source->sourceDatabase);
  for (const ChartSeries& s : chart_.series) widenToHold(chart_.left, s.points);
  fitBottomAxis(chart_.bottom, chart_.series);
  emit changed();
  return drawn.ok();
}

std::vector<MaxMinDay> MaxMinSummary::days(const ChartModel& chart) {
  std::vector<MaxMinDay> out;
  if (chart.series.size() != 2) return out;
  const ChartSeries& max = chart.series[0];
  const ChartSeries& min = chart.series[1];
  // A day's value that is no number is missing from its line alone: the
  // lines are walked side by side by X.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < min.points.size() || j < max.points.size()) {
    const ChartPoint* low = i < min.points.size() ? &min.points[i] : nullptr;
    const ChartPoint* high = j < max.points.size() ? &max.points[j] : nullptr;
    if (low != nullptr && high != nullptr && low->x != high->x) (low->x < high->x ? high : low) = nullptr;
    MaxMinDay day{low != nullptr ? min.points.label(i) : max.points.label(j), std::nullopt, std::nullopt};
    if (low != nullptr) day.min = low->value;
    if (high != nullptr) day.max = high->value;
    out.push_back(std::move(day));
    if (low != nullptr) ++i;
    if (high != nullptr) ++j;
  }
  return out;
}

}  // namespace nephelon

/*
 * Presents the chart's series side by side as table columns, working out each cell from the chart
 * when the view asks for it. Column number divided by three gives the series, and the remainder
 * gives the label, X or value. The chart is held by reference, so it must outlive this model, and
 * reset() has to follow its changes or the view keeps outdated row and column counts.
 */
#include "views/SeriesTableModel.h"

#include "core/Numbers.h"
#include "graph/ChartModel.h"

#include <algorithm>

namespace nephelon {

namespace {
constexpr int kColumnsPerSeries = 3;
}

SeriesTableModel::SeriesTableModel(const ChartModel& chart, QObject* parent)
    : QAbstractTableModel(parent), chart_(chart) {}

void SeriesTableModel::reset() {
  beginResetModel();
  endResetModel();
}

int SeriesTableModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  if (parent.isValid()) return 0;
  std::size_t rows = 0;
  // Series of 3 and 5 points give 5 rows; the shorter one shows blanks in the last two.
  for (const ChartSeries& s : chart_.series) rows = std::max(rows, s.points.size());
  return static_cast<int>(rows);
}

int SeriesTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(chart_.series.size()) * kColumnsPerSeries;
}

QVariant SeriesTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)) return {};
  // Column 7 belongs to series 2 (7 / 3) and is its part 1 (7 % 3), the X value.
  const auto s = static_cast<std::size_t>(index.column() / kColumnsPerSeries);
  const auto row = static_cast<std::size_t>(index.row());
  if (s >= chart_.series.size() || row >= chart_.series[s].points.size()) return {};
  const int part = index.column() % kColumnsPerSeries;
  if (role == Qt::TextAlignmentRole) {
    // An empty variant leaves labels at the view's default alignment, while numbers go to the
    // right.
    return part == 0 ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  const ChartPoint& p = chart_.series[s].points[row];
  switch (part) {
    case 0:
      return chart_.series[s].points.label(row);
    // Hours from midnight of the first day; minutes need no more digits.
    case 1:
      return QString::number(p.x, 'f', 3);
    default:
      return generalNumber(p.value);
  }
}

QVariant SeriesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Rows are numbered from 0, like the points.
  if (orientation == Qt::Vertical) return section;
  const auto s = static_cast<std::size_t>(section / kColumnsPerSeries);
  if (s >= chart_.series.size()) return {};
  switch (section % kColumnsPerSeries) {
    case 0:
      return QStringLiteral("Label");
    case 1:
      return QStringLiteral("X");
    default:
      return chart_.series[s].unit.isEmpty()
                 ? chart_.series[s].title
                 : chart_.series[s].title + QStringLiteral(" (") + chart_.series[s].unit + QStringLiteral(")");
  }
}

}  // namespace nephelon

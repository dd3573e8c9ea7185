#pragma once
// The history chart's points as a table, for the History Data tab's grid:
// three columns per series (its points' labels, X values and values), one
// row per point, as many rows as the longest series has points. The model
// reads the chart model it is given and holds nothing of its own; reset()
// after every change of the chart.

#include <QAbstractTableModel>

namespace nephelon {

class ChartModel;

class SeriesTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit SeriesTableModel(const ChartModel& chart, QObject* parent = nullptr);

  // The chart changed: the view reads it again.
  void reset();

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role = Qt::DisplayRole) const override;

 private:
  const ChartModel& chart_;
};

}  // namespace nephelon

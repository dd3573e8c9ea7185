#pragma once
// The twelve quantities that can be graphed and summarised. A data type is
// known everywhere by its index 0..11 here (the DataType column of Traces
// stores it), so the order is part of every saved favourite and must never
// change.
//
// Each entry names the History column that holds the quantity, its unit, its
// bandwidth group (the Trace/Min g and Max g pair of axis limits: 0
// Barometer, 1 Temperature, 2 Humidity, 3 Wind Speed, 4 Rainfall) and the
// column's position, counted from 1, in a whole-row History query, and the
// quantity its values measure (what a chosen unit converts).
//
// The table is constant; reading it is safe from anywhere.

#include "core/Reading.h"
#include "core/Result.h"
#include "core/Units.h"

#include <QString>
#include <optional>

namespace nephelon {

class ListControl;

struct dataTypeInfo {
  QString displayName;
  qint16 bandwidthGroup = 0;
  QString historyColumn;
  QString unit;
  qint16 columnPosition = 0;
  Quantity quantity = Quantity::Other;
};

constexpr int kDataTypeCount = 12;
// The wind's direction: a compass text, the one data type that is no number.
constexpr int kWindDirectionType = 11;

// A reading's value of data type type; 0 for the wind's direction and for
// any index outside 0..10.
[[nodiscard]] double readingValue(const Reading& reading, int type);

// The entry of index; an index outside 0..11 is "Subscript out of range".
[[nodiscard]] Result<dataTypeInfo> dataType(int index);

// The quantity of a bandwidth group's values (0 Barometer .. 4 Rainfall);
// Other for humidity and any other number.
[[nodiscard]] Quantity bandwidthGroupQuantity(int bandwidthGroup);

// Adds the display names in index order, each with its bandwidth group as
// item data, so a list position equals the data-type index. The list is not
// cleared first.
void fillDataTypeList(ListControl& list);

// The index a person names a data type by: its index as a number, or its
// display name without regard to case ("Temperature Out"); nothing for any
// other text.
[[nodiscard]] std::optional<int> findDataType(const QString& text);

}  // namespace nephelon

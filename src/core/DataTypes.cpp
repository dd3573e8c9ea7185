/*
 * Looks up what is known about a data type in one constant table, by index, by typed text or to
 * fill a list. The row number is the index, and dataType, fillDataTypeList and findDataType all
 * read the same rows. readingValue and bandwidthGroupQuantity hold mappings of their own, so a
 * change to the row order or the groups has to be carried into them by hand.
 */
#include "core/DataTypes.h"

#include "core/ListControl.h"

#include <array>

namespace nephelon {

namespace {

struct Row {
  const char* displayName;
  qint16 bandwidthGroup;
  const char* historyColumn;
  const char* unit;
  // Independent of the row order: Temperature Out is row 1 but column 4.
  qint16 columnPosition;
  Quantity quantity;
};

// The units are shown on chart axes as users have always seen them,
// spelling included.
constexpr std::array<Row, kDataTypeCount> kTable{{
    {"Barometer", 0, "Pressure", "HPa", 1, Quantity::Pressure},
    {"Temperature Out", 1, "OutTemperature", "Celcius", 4, Quantity::Temperature},
    {"Humidity Out", 2, "OutHumidity", "Percent %", 5, Quantity::Other},
    {"Temperature In", 1, "InTemperature", "Celcius", 2, Quantity::Temperature},
    {"Humidity In", 2, "InHumidity", "Percent %", 3, Quantity::Other},
    {"Windspeed", 3, "Windspeed", "Knots", 8, Quantity::WindSpeed},
    {"Dewpoint", 1, "Dewpoint", "Celcius", 6, Quantity::Temperature},
    {"Windchill", 1, "Windchill", "Celcius", 7, Quantity::Temperature},
    {"Rain 1hr", 4, "Rain1hr", "mm", 14, Quantity::Rain},
    {"Rain 24hr", 4, "Rain24hr", "mm", 15, Quantity::Rain},
    {"Rain Total", 4, "RainTotal", "mm", 10, Quantity::Rain},
    {"Wind Direction", 3, "WindDir", "Dir", 9, Quantity::Other},
}};

}  // namespace

Result<dataTypeInfo> dataType(int index) {
  // Tested while the index is still signed, because -1 cast to size_t would become a huge
  // subscript.
  if (index < 0 || index >= kDataTypeCount)
    return Error(ErrorKind::InvalidInput, QStringLiteral("Subscript out of range"));
  const Row& row = kTable[static_cast<size_t>(index)];
  return dataTypeInfo{QString::fromLatin1(row.displayName), row.bandwidthGroup, QString::fromLatin1(row.historyColumn),
                      QString::fromLatin1(row.unit),        row.columnPosition, row.quantity};
}

Quantity bandwidthGroupQuantity(int bandwidthGroup) {
  // Subscripted by group, not by data type. Group 3 answers WindSpeed although its Wind Direction
  // row is itself Other.
  constexpr std::array<Quantity, 5> kGroups{Quantity::Pressure, Quantity::Temperature, Quantity::Other,
                                            Quantity::WindSpeed, Quantity::Rain};
  if (bandwidthGroup < 0 || bandwidthGroup >= static_cast<int>(kGroups.size())) return Quantity::Other;
  return kGroups[static_cast<std::size_t>(bandwidthGroup)];
}

void fillDataTypeList(ListControl& list) {
  // Rows share groups, four of them group 1, so the item data cannot tell which row was picked;
  // only the position can.
  for (const Row& row : kTable) list.addItem(QString::fromLatin1(row.displayName), row.bandwidthGroup);
}

std::optional<int> findDataType(const QString& text) {
  bool isNumber = false;
  const int n = text.toInt(&isNumber);
  // A number settles the search: "12" gives nothing and is not tried as a name.
  if (isNumber) return n >= 0 && n < kDataTypeCount ? std::optional<int>(n) : std::nullopt;
  for (int i = 0; i < kDataTypeCount; ++i) {
    // The loop keeps i inside the table, so value() is never asked of an error.
    if (dataType(i).value().displayName.compare(text, Qt::CaseInsensitive) == 0) return i;
  }
  return std::nullopt;
}

double readingValue(const Reading& r, int type) {
  switch (type) {
    case 0:
      return r.barometer;
    case 1:
      return r.temperatureOut;
    case 2:
      return r.humidityOut;
    case 3:
      return r.temperatureIn;
    case 4:
      return r.humidityIn;
    case 5:
      return r.windSpeed;
    case 6:
      return r.dewpoint;
    case 7:
      return r.windChill;
    case 8:
      return r.rain1hr;
    case 9:
      return r.rain24hr;
    case 10:
      return r.rainTotal;
    default:
      return 0;
  }
}

}  // namespace nephelon

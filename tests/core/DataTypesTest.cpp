/*
 * Checks that the data type table gives the same answers by index, by name and through the list
 * filled from it, and that its column positions fit the database. The plain tests need only the
 * table. The fixture test writes one History row and reads it back with a whole-row query, where a
 * type's position and its column name must lead to the same field.
 */
#include "core/DataTypes.h"

#include "core/ListControl.h"
#include "db/DbFixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace nephelon {
namespace {

using testing::DbFixture;

TEST(DataTypes, ListCarriesTheNamesAndBandwidthGroupsInIndexOrder) {
  ItemList list;
  fillDataTypeList(list);
  // Stops the test on a short list, since the fixed index 11 and the loop below would otherwise
  // read past its end.
  ASSERT_EQ(list.items.size(), static_cast<size_t>(kDataTypeCount));
  EXPECT_EQ(list.items[11].text, QStringLiteral("Wind Direction"));
  EXPECT_EQ(list.items[11].itemData, 3);
  for (int i = 0; i < kDataTypeCount; ++i) {
    const auto entry = dataType(i);
    ASSERT_TRUE(entry.ok()) << i;
    EXPECT_EQ(list.items[static_cast<size_t>(i)].text, entry.value().displayName) << i;
    EXPECT_EQ(list.items[static_cast<size_t>(i)].itemData, entry.value().bandwidthGroup) << i;
  }
}

TEST(DataTypes, IndexOutsideTheTableIsAnError) {
  for (int index : {-1, 12, 1000}) {
    const auto entry = dataType(index);
    EXPECT_FALSE(entry.ok()) << index;
    EXPECT_EQ(entry.error(), QStringLiteral("Subscript out of range"));
  }
}

// The positions matter more than the names: the graph reads a whole-row
// query by position. Each data type must find its own quantity there.
class DataTypeColumns : public DbFixture {};

TEST_F(DataTypeColumns, EachPositionOfAWholeRowQueryHoldsItsColumn) {
  // A distinct value in every data column, so a wrong position shows.
  exec(
      QStringLiteral("INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity, Dewpoint,"
                     " Windchill, WindSpeed, WindDir, RainTotal, TimeText, DateText, DateRead, Rain1Hr, Rain24Hr,"
                     " BarTrend, Stability, Storm, SourceID) VALUES (1001.5, 21.5, 40, 12.25, 81, 9.5, 10.75, 8.1,"
                     " 'NNE', 310.2, '14:07', '05.03.2005', #03/05/2005 14:07#, 1.2, 4.8, 1, 2, 0, 0)"));
  auto rs = open().query(QStringLiteral("SELECT * FROM History"));
  ASSERT_TRUE(rs.ok()) << rs.error().toStdString();
  ASSERT_FALSE(rs.value().atEnd());
  for (int i = 0; i < kDataTypeCount; ++i) {
    SCOPED_TRACE(i);
    const dataTypeInfo info = dataType(i).value();
    // columnPosition counts from one and the record set from zero. Data type 5 has position 8, so
    // it is read at 7, where the row holds the wind speed 8.1.
    const int position = info.columnPosition - 1;
    EXPECT_EQ(rs.value().fieldName(position).compare(info.historyColumn, Qt::CaseInsensitive), 0)
        << rs.value().fieldName(position).toStdString();
    EXPECT_EQ(rs.value().text(position).value(), rs.value().text(info.historyColumn).value());
  }
  // The loop takes position and column name from the same table entry, so two entries swapped as a
  // whole would pass it. These literals tie indexes 5 and 8 to their own quantities.
  EXPECT_EQ(rs.value().number(dataType(5).value().columnPosition - 1).value(), 8.1);
  EXPECT_EQ(rs.value().number(dataType(8).value().columnPosition - 1).value(), 1.2);
  EXPECT_EQ(dataType(5).value().columnPosition, 8);
  EXPECT_EQ(dataType(8).value().columnPosition, 14);
}

TEST(DataTypeNames, ATypeIsFoundByItsIndexOrItsNameInAnyCase) {
  // Digits are taken as an index and must lie in the table, so 12 and -1 find nothing. A name must
  // match in full apart from case: "Temperature" alone is not enough.
  const std::vector<std::pair<QString, std::optional<int>>> cases{
      {QStringLiteral("0"), 0},
      {QStringLiteral("11"), 11},
      {QStringLiteral("12"), std::nullopt},
      {QStringLiteral("-1"), std::nullopt},
      {QStringLiteral("Temperature Out"), 1},
      {QStringLiteral("wind direction"), 11},
      {QStringLiteral("Temperature"), std::nullopt},
      {QString(), std::nullopt},
  };
  for (const auto& [text, index] : cases) {
    EXPECT_EQ(findDataType(text), index) << text.toStdString();
  }
}

}  // namespace
}  // namespace nephelon

// Rows written in bulk on a real database: every value arrives as it was
// given, a row a unique key refuses is left out and not counted while the
// rest of its COPY goes in, and any other failure comes back as itself.

#include "DbFixture.h"
#include "db/BulkInsert.h"
#include "db/Transaction.h"

#include <cmath>
#include <limits>
#include <vector>

namespace nephelon::testing {
namespace {

const QStringList kColumns{u"WindDir"_qs, u"Pressure"_qs, u"BarTrend"_qs, u"DateRead"_qs, u"SourceID"_qs};

class BulkInsertTest : public DbFixture {
 protected:
  // Adds the rows in one transaction, sending a COPY's worth at a time as
  // a writer does: the rows that went in, or the first failure.
  Result<int> write(const std::vector<std::vector<SqlValue>>& rows) {
    const Database db = open();
    auto prepared = BulkInsert::prepare(db, u"History"_qs, kColumns);
    if (!prepared) return prepared.failure();
    BulkInsert bulk = prepared.value();
    Transaction tx = db.transaction();
    if (!tx.ok()) return tx.failure();
    for (const auto& row : rows) {
      if (auto s = bulk.add(row); !s) return s.failure();
      if (bulk.held() >= BulkInsert::kRows) {
        if (auto s = bulk.send(); !s) return s.failure();
      }
    }
    auto n = bulk.finish();
    if (!n) return n;
    if (auto s = tx.commit(); !s) return s.failure();
    return n;
  }

  qint64 count(const QString& where = QString()) const {
    auto rs = open().query(QStringLiteral("SELECT Count(*) AS n FROM History") + where);
    return rs.value().integer("n").value();
  }
};

std::vector<SqlValue> reading(int minute, SqlValue dir = QStringLiteral("NNE")) {
  return {std::move(dir), 1013.25, qint32{minute % 3}, at(2005, 3, 5).addSeconds(60.0 * minute), qint32{1}};
}

TEST_F(BulkInsertTest, ValuesArriveAsTheyWereGiven) {
  const QString texts[] = {
      QStringLiteral("back\\slash \\N \\t and \\."),
      QStringLiteral("tab\there\r\nand a new line\n"),
      QStringLiteral("O'Brien's \"name\"; DROP TABLE History; --"),
      QString::fromUtf8("\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac"),
      QString(),  // the empty text, not NULL
  };
  const double numbers[] = {0.1, -1e-300, 123456789.123456789, 1e300, -0.5};
  const qint32 wholes[] = {0, -1, std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min()};
  std::vector<std::vector<SqlValue>> rows;
  for (int i = 0; i < 2 * BulkInsert::kRows + 10; ++i) rows.push_back(reading(i));
  // The cases sit in the first COPY, the second and the short last one.
  for (int first : {3, BulkInsert::kRows + 3, 2 * BulkInsert::kRows + 3}) {
    for (std::size_t k = 0; k < std::size(texts); ++k) rows[static_cast<std::size_t>(first) + k][0] = texts[k];
    for (std::size_t k = 0; k < std::size(numbers); ++k) rows[static_cast<std::size_t>(first) + k][1] = numbers[k];
    for (std::size_t k = 0; k < std::size(wholes); ++k) rows[static_cast<std::size_t>(first) + k][2] = wholes[k];
  }
  rows[1][0] = SqlValue::null();
  rows[1][1] = SqlValue::null();
  auto n = write(rows);
  ASSERT_TRUE(n.ok()) << n.error().toStdString();
  EXPECT_EQ(n.value(), static_cast<int>(rows.size()));

  auto read = open().prepare(QStringLiteral("SELECT WindDir, Pressure, BarTrend FROM History WHERE DateRead = ?"));
  ASSERT_TRUE(read.ok()) << read.error().toStdString();
  for (int first : {3, BulkInsert::kRows + 3, 2 * BulkInsert::kRows + 3}) {
    for (int k = 0; k < 5; ++k) {
      auto rs = read.value().query({at(2005, 3, 5).addSeconds(60.0 * (first + k))});
      ASSERT_TRUE(rs.ok()) << rs.error().toStdString();
      ASSERT_FALSE(rs.value().atEnd());
      EXPECT_EQ(rs.value().text(0).value(), texts[k]) << first + k;
      EXPECT_EQ(rs.value().value(1).value().toDouble(), numbers[k]) << first + k;
      if (k < 4) {
        EXPECT_EQ(rs.value().value(2).value().toLongLong(), wholes[k]) << first + k;
      }
    }
  }
  auto nulls = read.value().query({at(2005, 3, 5).addSeconds(60.0)});
  ASSERT_TRUE(nulls.ok());
  EXPECT_TRUE(nulls.value().value(0).value().isNull());
  EXPECT_TRUE(nulls.value().value(1).value().isNull());
}

// Minutes stored before, in the first COPY, the middle one and the last:
// only they are left out, and the count says so.
TEST_F(BulkInsertTest, RowsTheUniqueKeyHoldsAreLeftOutAndTheRestGoIn) {
  const int kRows = 2 * BulkInsert::kRows + 500;
  const int stored[] = {0, 10, BulkInsert::kRows + 1, kRows - 1};
  std::vector<std::vector<SqlValue>> before;
  for (int minute : stored) before.push_back(reading(minute, QStringLiteral("before")));
  ASSERT_EQ(write(before).value(), 4);

  std::vector<std::vector<SqlValue>> rows;
  for (int i = 0; i < kRows; ++i) rows.push_back(reading(i));
  auto n = write(rows);
  ASSERT_TRUE(n.ok()) << n.error().toStdString();
  EXPECT_EQ(n.value(), kRows - 4);
  EXPECT_EQ(count(), kRows);
  EXPECT_EQ(count(QStringLiteral(" WHERE WindDir = 'before'")), 4);

  // All of them there: nothing goes in.
  n = write(rows);
  ASSERT_TRUE(n.ok()) << n.error().toStdString();
  EXPECT_EQ(n.value(), 0);
  EXPECT_EQ(count(), kRows);
}

TEST_F(BulkInsertTest, AnyOtherRefusalIsReportedAndTheCallerRollsBack) {
  std::vector<std::vector<SqlValue>> rows;
  for (int i = 0; i < BulkInsert::kRows + 20; ++i) rows.push_back(reading(i));
  rows[BulkInsert::kRows + 5][3] = QStringLiteral("5 March 2005");  // not a stored date-time
  auto n = write(rows);
  ASSERT_FALSE(n.ok());
  EXPECT_TRUE(n.error().contains(QStringLiteral("check"), Qt::CaseInsensitive)) << n.error().toStdString();
  EXPECT_EQ(count(), 0);
}

TEST_F(BulkInsertTest, ANumberThatIsNotFiniteFailsAtItsRowAddingNothing) {
  const Database db = open();
  auto prepared = BulkInsert::prepare(db, u"History"_qs, kColumns);
  ASSERT_TRUE(prepared.ok()) << prepared.error().toStdString();
  BulkInsert bulk = prepared.value();
  Transaction tx = db.transaction();
  auto row = reading(1);
  row[1] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(bulk.add(row).ok());
  EXPECT_EQ(bulk.held(), 0);
  EXPECT_FALSE(bulk.add(std::vector<SqlValue>{qint32{1}}).ok());  // a value short
  ASSERT_TRUE(bulk.add(reading(2)).ok());
  auto n = bulk.finish();
  ASSERT_TRUE(n.ok()) << n.error().toStdString();
  EXPECT_EQ(n.value(), 1);
  ASSERT_TRUE(tx.commit().ok());
  EXPECT_EQ(count(), 1);
}

}  // namespace
}  // namespace nephelon::testing

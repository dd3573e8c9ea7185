// The prepared duplicate test and insert store exactly what the written
// statements of HistoryRow.h store, and test for the same minute.

#include "db/DbFixture.h"
#include "import/HistoryRow.h"
#include "import/HistoryStatements.h"

#include <gtest/gtest.h>
#include <limits>

namespace nephelon {
namespace {

using testing::at;

class HistoryStatementsTest : public testing::DbFixture {
 protected:
  // Every column but SourceID of the source's rows, as text, in time order.
  QStringList rowsOf(qint32 source) const {
    auto rs = open().query(QStringLiteral("SELECT * FROM History WHERE SourceID = %1 ORDER BY DateRead").arg(source));
    EXPECT_TRUE(rs.ok());
    QStringList out;
    const RecordSet& r = rs.value();
    while (!r.atEnd()) {
      QStringList fields;
      for (int i = 0; i < r.fieldCount(); ++i) {
        if (r.fieldName(i).compare(QStringLiteral("SourceID"), Qt::CaseInsensitive) == 0) continue;
        fields << r.fieldName(i) + u'=' + (r.isNull(i).value() ? QStringLiteral("<NULL>") : r.text(i).value());
      }
      out << fields.join(u' ');
      EXPECT_TRUE(r.moveNext().ok());
    }
    return out;
  }
};

HistoryRow sample(int i) {
  HistoryRow r;
  r.pressure = 1013.25 + i;
  r.inTemperature = 21.5;
  r.inHumidity = 45;
  r.outTemperature = -2.5;
  r.outHumidity = 80;
  r.dewpoint = -4.1;
  r.windchill = -7.25;
  r.windSpeed = 8.099352045;
  r.rain24Hr = 0.4;
  r.rainTotal = 123.4;
  r.rain1Hr = 0.2;
  r.barTrend = -60;
  r.stability = 3;
  r.storm = 1;
  r.when = at(2005, 3, 5, 14, 7 + i, 42);  // seconds dropped in both forms
  return r;
}

TEST_F(HistoryStatementsTest, StoreWhatTheWrittenStatementsStore) {
  std::vector<HistoryRow> rows;
  for (const std::optional<QString>& dir : {std::optional<QString>(), std::optional<QString>(QString()),
                                            std::optional<QString>(QStringLiteral("it's -- & #;"))}) {
    HistoryRow r = sample(static_cast<int>(rows.size()));
    r.windDir = dir;
    rows.push_back(r);
  }
  {
    const Database db = open();
    auto st = HistoryStatements::prepare(db);
    ASSERT_TRUE(st.ok()) << st.error().toStdString();
    for (HistoryRow r : rows) {
      r.sourceId = 1;
      ASSERT_TRUE(db.execute(historyInsertStatement(r)).ok());
      r.sourceId = 2;
      ASSERT_TRUE(st.value().insert(r).ok());
    }
  }
  const QStringList written = rowsOf(1);
  ASSERT_EQ(written.size(), 3);
  EXPECT_EQ(rowsOf(2), written);
  EXPECT_TRUE(written[0].contains(QStringLiteral("WindDir=<NULL>"))) << written[0].toStdString();
  EXPECT_TRUE(written[1].contains(QStringLiteral("WindDir= "))) << written[1].toStdString();
  EXPECT_TRUE(written[2].contains(QStringLiteral("DateRead=2005-03-05 14:09:00"))) << written[2].toStdString();
}

TEST_F(HistoryStatementsTest, TestTheSameMinuteAsTheWrittenQuery) {
  HistoryRow r = sample(0);
  r.sourceId = 4;
  const Database db = open();
  auto st = HistoryStatements::prepare(db);
  ASSERT_TRUE(st.ok());
  EXPECT_TRUE(st.value().store(r).value());
  EXPECT_FALSE(st.value().store(r).value());
  struct Case {
    qint32 source;
    DateTime when;
    bool found;
  };
  const Case cases[] = {
      {4, at(2005, 3, 5, 14, 7), true},  {4, at(2005, 3, 5, 14, 7, 59), true}, {4, at(2005, 3, 5, 14, 8), false},
      {4, at(2005, 3, 6, 14, 7), false}, {5, at(2005, 3, 5, 14, 7), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(st.value().exists(c.source, c.when).value(), c.found) << c.source;
    EXPECT_EQ(db.query(historyDuplicateQuery(c.source, c.when)).value().atEnd(), !c.found) << c.source;
  }
  // The written insert's row is found by the prepared test, and the reverse.
  HistoryRow other = sample(1);
  other.sourceId = 5;
  ASSERT_TRUE(db.execute(historyInsertStatement(other)).ok());
  EXPECT_TRUE(st.value().exists(5, other.when).value());
  EXPECT_FALSE(storeHistoryRow(db, other).value());
}

// A row that the duplicate test misses but the unique index refuses (the
// same source and DateRead under other texts, as another program may write
// them) is already there, not a failure, and nothing is added.
TEST_F(HistoryStatementsTest, ARowTheUniqueIndexRefusesIsAlreadyThere) {
  exec(
      QStringLiteral("INSERT INTO History (DateText, TimeText, DateRead, SourceID)"
                     " VALUES ('5.3.2005', '14.07', #03/05/2005 14:07#, 4)"));
  HistoryRow r = sample(0);
  r.sourceId = 4;
  const Database db = open();
  ASSERT_FALSE(historyRowExists(db, 4, r.when).value());
  auto stored = storeHistoryRow(db, r);
  ASSERT_TRUE(stored.ok()) << stored.error().toStdString();
  EXPECT_FALSE(stored.value());
  EXPECT_EQ(rowsOf(4).size(), 1);
}

TEST_F(HistoryStatementsTest, ANumberBeyondADoubleIsRefusedAndNothingStored) {
  const Database db = open();
  auto st = HistoryStatements::prepare(db);
  ASSERT_TRUE(st.ok());
  HistoryRow r = sample(0);
  r.rainTotal = std::numeric_limits<double>::infinity();
  auto stored = st.value().store(r);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), QStringLiteral("Overflow"));
  EXPECT_FALSE(st.value().exists(r.sourceId, r.when).value());
}

}  // namespace
}  // namespace nephelon

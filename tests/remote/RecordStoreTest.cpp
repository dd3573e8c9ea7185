// storeRecord against a real database file: a record whose minute the
// source already has is already present whatever its values; the values are
// only judged for a minute that is to be stored.

#include "remote/RecordStore.h"
#include "RemoteFixture.h"

namespace nephelon::testing {
namespace {

// The 18 fields of a record of 5 March 2004 10:30.
QStringList recordFields() {
  return QStringLiteral(
             "RQ[7]\t1013.5\t21.25\t45\t-3.5\t80\t-6\t-9.75\t12.5\tNNE\t300.1\t10:30\t05.03.2004\t0.3\t4.2\t1\t2\t0")
      .split(u'\t');
}

class RecordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = makeDatabase(t, QStringLiteral("local.db"));
    addSource(db, 0, QStringLiteral("Backyard"));
  }

  TestEnv t;
  QString db;
};

TEST_F(RecordStoreTest, AStoredMinuteIsAlreadyPresentWhateverTheValuesOfTheRecord) {
  struct Case {
    int field;
    QString value;
    StoreOutcome fresh;  // the same record for a minute not yet stored
    const char* report;  // what the fresh one reports, if anything
  };
  const Case cases[] = {
      {17, QStringLiteral("1e30"), StoreOutcome::Skipped, nullptr},    // no 16-bit code
      {15, QStringLiteral("-40000"), StoreOutcome::Skipped, nullptr},  // no 16-bit code
      {4, QStringLiteral("1e400"), StoreOutcome::Skipped, nullptr},    // no double
      {9, QString(51, u'N'), StoreOutcome::Skipped, nullptr},          // no wind direction
  };
  for (const bool batch : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(batch ? "in a batch" : "alone");
      SCOPED_TRACE(c.field);
      execSql(db, QStringLiteral("DELETE FROM History"));
      addRow(db, 0, at(2004, 3, 5, 10, 30), 1);
      QStringList fields = recordFields();
      fields[c.field] = c.value;
      RecordStore store(t.env, db);
      if (batch) store.beginBatch();
      EXPECT_EQ(store.store(QStringLiteral("Backyard"), fields), StoreOutcome::AlreadyPresent);

      fields[11] = QStringLiteral("10:31");
      EXPECT_EQ(store.store(QStringLiteral("Backyard"), fields), c.fresh);
      if (batch) {
        EXPECT_TRUE(store.commitBatch());
      }
      EXPECT_EQ(countRows(db, QStringLiteral("SELECT * FROM History")), 1);
      const QStringList reports(t.errors.reports.begin(), t.errors.reports.end());
      EXPECT_EQ(reports.join(u'|').toStdString(),
                c.report ? "Update Database Error: \r\n" + std::string(c.report) + " (" + db.toStdString() + ")"
                         : std::string());
      t.errors.reports.clear();
    }
  }
}

// An empty number field is how a server sends a column that holds no value:
// it is stored NULL, alone and in a batch, never as a reading of 0; the
// record's other values are stored as they came.
TEST_F(RecordStoreTest, AnEmptyNumberFieldIsStoredAsNoValue) {
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "in a batch" : "alone");
    execSql(db, QStringLiteral("DELETE FROM History"));
    QStringList fields = recordFields();
    fields[1] = QString();            // Pressure
    fields[4] = QStringLiteral(" ");  // OutTemperature
    fields[14] = QString();           // Rain24Hr
    RecordStore store(t.env, db);
    if (batch) store.beginBatch();
    ASSERT_EQ(store.store(QStringLiteral("Backyard"), fields), StoreOutcome::Stored);
    if (batch) {
      ASSERT_TRUE(store.commitBatch());
    }
    EXPECT_EQ(countRows(db, QStringLiteral("SELECT * FROM History WHERE Pressure IS NULL AND OutTemperature IS NULL"
                                           " AND Rain24Hr IS NULL AND InTemperature = 21.25 AND RainTotal = 300.1"
                                           " AND Rain1Hr = 0.3")),
              1);
  }
}

}  // namespace
}  // namespace nephelon::testing

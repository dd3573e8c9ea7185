// The daily summary against the max and min summary's own statement over
// History: random rows (mixed numbers, NULLs, texts and blobs; DateTexts
// that do not match their DateRead; readings in the last seconds of a day),
// written in random order, then updated, moved and deleted, both by this
// program's transactions (which rebuild the days they change) and by
// another program's connection (which only leaves them stale); and random
// readings imported from a history file.

#include "db/HistoryDays.h"

#include "DbFixture.h"
#include "core/DateFormat.h"
#include "db/JetSql.h"
#include "graph/MaxMinSummary.h"
#include "import/HistoryFileImport.h"

#include <QRandomGenerator>
#include <QVariant>
#include <algorithm>
#include <sqlite3.h>

namespace nephelon::testing {
namespace {

// Fourteen days from 20 February 2020 run to 4 March, so the range crosses the leap day and the
// end of a month.
const DateTime kFirstDay = *DateTime::fromCivil(2020, 2, 20);
constexpr int kDays = 14;

// Makes random SQL for History, runs it either as this program (ours) or as another one (theirs),
// and then compares the summary with queries over History itself. The statement makers return SQL
// text with literals already quoted and draw from the shared rng; maxRow carries the number of
// insert statements from one call to the next, so that later changes have rows to aim at.
class HistoryDaysTest : public DbFixture {
 protected:
  // A value as SQL text: mostly a number, sometimes what other programs
  // leave in a number column.
  QString value() {
    // Out of 100 draws about 8 are NULL, 3 a text, 2 a blob, 4 a whole number from -20 to 39, and
    // the rest tenths from -20.0 to 39.9. On the server the share of texts and blobs becomes NULL,
    // and that test has to come before the two that return them.
    const int k = static_cast<int>(rng.bounded(100));
    if (k < 8) return QStringLiteral("NULL");
    // The server's number columns hold numbers only.
    if (k < 13 && testOnPostgres()) return QStringLiteral("NULL");
    if (k < 11) return rng.bounded(2) ? QStringLiteral("'abc'") : QStringLiteral("'n/a'");
    if (k < 13) return QStringLiteral("x'00ff'");
    if (k < 17) return QString::number(static_cast<int>(rng.bounded(60)) - 20);
    // Seventeen significant digits carry a double through text without loss, so the stored value
    // is the one computed here.
    return QString::number((static_cast<int>(rng.bounded(600)) - 200) / 10.0, 'g', 17);
  }

  // Returns NULL or a quoted literal such as '2020-02-25 10:00:00'. dateText cuts the day out of
  // this form by position, quote included.
  QString dateRead() {
    if (rng.bounded(100) < 3) return QStringLiteral("NULL");
    const int day = static_cast<int>(rng.bounded(kDays));
    // The last minute of a day is where the statement cuts the range.
    const bool late = rng.bounded(100) < 10;
    const int minute = late ? 23 * 60 + 59 : static_cast<int>(rng.bounded(24 * 60));
    // The condition reads as (late or 5 in 100): late readings always draw a second, giving
    // 23:59:00 to 23:59:59, and a few others do too. The rest fall on the full minute.
    const int second = late || rng.bounded(100) < 5 ? static_cast<int>(rng.bounded(60)) : 0;
    return u'\'' + storedDateTime(kFirstDay.addDays(day).addMinutes(minute).addSeconds(second)) + u'\'';
  }

  QString dateText(const QString& read) {
    // Of 100 draws 5 give NULL, 5 the text '2020', 5 the day of some other reading and 85 the
    // reading's own day. As DateText is part of a summary row's key, one day can have several
    // rows.
    const int k = static_cast<int>(rng.bounded(100));
    if (k < 5 || read == QLatin1String("NULL")) return QStringLiteral("NULL");
    if (k < 10) return QStringLiteral("'2020'");
    // The day of another reading, or the reading's own.
    const QString day = k < 15 ? dateRead() : read;
    // The other reading drawn above may itself have no date.
    if (day == QLatin1String("NULL")) return day;
    // Position 0 is the opening quote, so the year starts at 1, the month at 6 and the day at 9:
    // '2020-02-25 10:00:00' becomes '25.02.2020'.
    return u'\'' + day.mid(9, 2) + u'.' + day.mid(6, 2) + u'.' + day.mid(1, 4) + u'\'';
  }

  // A wind direction: mostly a compass point, sometimes one in another
  // letter case (the rose matches exactly) or none.
  QString windDirection() {
    // The entries are SQL literals, quotes included, so NULL can stand among them. 'n', '---' and
    // the empty text must not be added to any compass point.
    static const char* const kDirections[] = {"'N'", "'NNE'", "'SW'", "'WSW'", "'NNW'", "'n'", "'---'", "''", "NULL"};
    return QString::fromLatin1(kDirections[rng.bounded(static_cast<quint32>(std::size(kDirections)))]);
  }

  QString sourceID() {
    // About 5 in 100 rows have no source, 25 belong to source 2 and 70 to source 1. Rows without a
    // source take no part in the summary.
    const int k = static_cast<int>(rng.bounded(100));
    return k < 5 ? QStringLiteral("NULL") : k < 30 ? QStringLiteral("2") : QStringLiteral("1");
  }

  QString insert() {
    // Drawn once and used twice, so that DateText can be derived from the same reading that goes
    // into DateRead.
    const QString read = dateRead();
    // A row whose key is already held is skipped and does not fail the statement, which random
    // minutes make necessary. The first arg call fills %1 to %9, the most it takes at once; %10 is
    // left for the second.
    return QStringLiteral(
               "INSERT %8 INTO History (Pressure, OutTemperature, WindSpeed, RainTotal, TimeText, DateText,"
               " DateRead, SourceID, WindDir) VALUES (%1, %2, %3, %4, '12:00', %5, %6, %7, %10) %9")
        .arg(value(), value(), value(), value(), dateText(read), read, sourceID(),
             testOnPostgres() ? QString() : QStringLiteral("OR IGNORE"),
             testOnPostgres() ? QStringLiteral("ON CONFLICT DO NOTHING") : QString())
        .arg(windDirection());
  }

  QString change() {
    if (testOnPostgres()) {
      // No rowid there: a row by its place; a key that moves is a new row
      // (an update to a key already held would fail the transaction).
      const QString row =
          QStringLiteral("(SELECT ctid FROM History ORDER BY ctid OFFSET %1 LIMIT 1)").arg(rng.bounded(maxRow));
      // Draws 1 and 2, which move a row to another day or source on SQLite, fall to the default
      // here and insert a new row.
      switch (rng.bounded(5)) {
        case 0:
          return QStringLiteral("DELETE FROM History WHERE ctid = ") + row;
        case 3:
          return QStringLiteral("UPDATE History SET DateText = %1 WHERE ctid = %2").arg(dateText(dateRead()), row);
        case 4:
          return QStringLiteral("UPDATE History SET OutTemperature = %1, RainTotal = %2, WindDir = %4 WHERE ctid = %3")
              .arg(value(), value(), row, windDirection());
        default:
          return insert();
      }
    }
    // Row ids from 1 to maxRow. An id may belong to no row, because the insert was skipped or the
    // row deleted; the statement then changes nothing and still succeeds.
    const QString row = QString::number(rng.bounded(maxRow) + 1);
    switch (rng.bounded(5)) {
      // Each case touches the summary in its own way: a delete can take away a day's extreme,
      // cases 1 and 2 move a reading to another day or source, case 3 moves it to another DateText
      // within its day, and the default changes the values summed.
      case 0:
        return QStringLiteral("DELETE FROM History WHERE rowid = ") + row;
      case 1:
        // With OR IGNORE a row stays where it was if the new key is already held. The new date may
        // also be NULL, which takes the row out of the summary.
        return QStringLiteral("UPDATE OR IGNORE History SET DateRead = %1 WHERE rowid = %2").arg(dateRead(), row);
      case 2:
        return QStringLiteral("UPDATE OR IGNORE History SET SourceID = %1 WHERE rowid = %2").arg(sourceID(), row);
      case 3:
        return QStringLiteral("UPDATE History SET DateText = %1 WHERE rowid = %2").arg(dateText(dateRead()), row);
      default:
        return QStringLiteral("UPDATE History SET OutTemperature = %1, RainTotal = %2, WindDir = %4 WHERE rowid = %3")
            .arg(value(), value(), row, windDirection());
    }
  }

  // This program's writes: one transaction, rebuilt at its commit.
  void ours(int inserts, int changes) {
    // The rebuild belongs to this program's transaction, so all statements go through the handle
    // that tx was made from.
    Database db = open();
    Transaction tx = db.transaction();
    ASSERT_TRUE(tx.ok()) << tx.error().toStdString();
    for (int i = 0; i < inserts + changes; ++i) {
      // All inserts come first, then the changes, so the changes also meet rows written in this
      // same transaction.
      const QString sql = i < inserts ? insert() : change();
      ASSERT_TRUE(db.execute(sql).ok()) << sql.toStdString();
    }
    ASSERT_TRUE(tx.commit().ok());
    // Counts the insert statements and not the rows held, since some were skipped. It is therefore
    // an upper limit for choosing a row.
    maxRow += static_cast<quint32>(inserts);
  }

  // Another program's writes: the triggers alone see them.
  void theirs(int inserts, int changes) {
    if (testOnPostgres()) {
      // Statements of its own, outside this program's transactions.
      const Database db = open();
      // BEGIN and COMMIT are sent as plain statements and no Transaction object is made, so no
      // rebuild runs at the commit and the marks left by the triggers stay.
      ASSERT_TRUE(db.executeNative(QStringLiteral("BEGIN")).ok());
      for (int i = 0; i < inserts + changes; ++i) {
        const QString sql = i < inserts ? insert() : change();
        EXPECT_TRUE(db.executeNative(sql).ok()) << sql.toStdString();
      }
      ASSERT_TRUE(db.executeNative(QStringLiteral("COMMIT")).ok());
      maxRow += static_cast<quint32>(inserts);
      return;
    }
    sqlite3* db = nullptr;
    // A connection straight from the SQLite library knows nothing of this program's classes.
    // Without the create flag a wrong path fails here and does not make a new file.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // One transaction, as a program writing many rows would (and one fsync).
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < inserts + changes; ++i) {
      const QByteArray sql = (i < inserts ? insert() : change()).toUtf8();
      // An insert or update skipped by OR IGNORE also returns SQLITE_OK, so anything else is a
      // real failure, such as one raised inside a trigger.
      EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.constData();
    }
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    maxRow += static_cast<quint32>(inserts);
  }

  // Keeps NULLs as null variants, so they stay distinct from 0 and from empty text in the
  // comparisons. A failed query is recorded as a test failure and gives no rows.
  static std::vector<QVariantList> rows(const Database& db, const QString& sql) {
    std::vector<QVariantList> out;
    auto rs = db.query(sql);
    EXPECT_TRUE(rs.ok()) << rs.error().toStdString() << "\n" << sql.toStdString();
    if (!rs) return out;
    const RecordSet& r = rs.value();
    while (!r.atEnd()) {
      QVariantList row;
      for (int i = 0; i < r.fieldCount(); ++i) row.push_back(r.value(i).value());
      out.push_back(row);
      EXPECT_TRUE(r.moveNext().ok());
    }
    return out;
  }

  // Rows sorted by their first three fields (source, day, DateText), which
  // are a day's row's key.
  static std::vector<QVariantList> sorted(std::vector<QVariantList> rows) {
    // Neither side's query has an ORDER BY, so both are brought into one order before they are
    // compared by index. Every row needs at least three fields.
    std::sort(rows.begin(), rows.end(), [](const QVariantList& a, const QVariantList& b) {
      for (int i = 0; i < 3; ++i) {
        if (a[i].toString() != b[i].toString()) return a[i].toString() < b[i].toString();
      }
      // A NULL and an empty text are the same string here; NULL is put first so that the order
      // stays definite.
      return a[2].isNull() && !b[2].isNull();
    });
    return rows;
  }

  // The days' rows (all but stale days) as statements over History give
  // them: per column the minimum, the maximum, the earliest DateRead of
  // each, the sum and count of its numbers; the rain counter's first number
  // from 09:00 on and its DateRead. Sums alike to rounding: the engine adds
  // in an order of its own.
  void expectDaysAsHistory(const Database& db, const char* when) {
    // SQLite lets a number column hold texts and blobs, so the type has to be asked of each value.
    // On the server it is enough that the value is not NULL.
    const QString number =
        testOnPostgres() ? QStringLiteral("%1 IS NOT NULL") : QStringLiteral("typeof(%1) IN ('integer', 'real')");
    // Ties a reading x to a group g: same source, same day, same DateText. Two NULLs are not equal
    // in SQL, hence the second half for readings without a DateText. Dates are compared as text,
    // which works because the stored form runs from year to second.
    const QString sameGroup = QStringLiteral(
        "x.SourceID = g.s AND x.DateRead BETWEEN g.d || ' 00:00:00' AND g.d || ' 23:59:59'"
        " AND (x.DateText = g.t OR (x.DateText IS NULL AND g.t IS NULL))");
    // Leaves out days marked stale, whose summary rows may be out of date. It is applied to both
    // sides, with %1 and %2 as the source and day of the respective query, so that both skip the
    // same days.
    const QString fresh =
        QStringLiteral(" NOT EXISTS (SELECT 1 FROM HistoryDaysStale AS z WHERE z.SourceID = %1 AND z.Day = %2)");
    // The %1 inside the subselect is a slot for further aggregates, each starting with a comma;
    // the rain query fills it with nothing.
    const QString groups =
        QStringLiteral(
            " FROM (SELECT SourceID AS s, substr(DateRead, 1, 10) AS d, DateText AS t%1 FROM History"
            " WHERE SourceID IS NOT NULL AND DateRead IS NOT NULL GROUP BY SourceID, substr(DateRead, 1, 10), DateText)"
            " AS g WHERE") +
        fresh.arg(u"g.s"_qs, u"g.d"_qs);
    for (const char* column : {"OutTemperature", "RainTotal", "Pressure", "WindSpeed"}) {
      const QString c = QString::fromLatin1(column);
      const QString isNumber = number.arg(c);
      // MIN and MAX run over all values, so on SQLite, which sorts numbers before texts and texts
      // before blobs, a day's maximum may be 'abc' or a blob. Only the sum and the count are
      // limited to numbers. The two inner selects find the earliest reading in the group that has
      // the extreme.
      const QString expectedSql =
          QStringLiteral(
              "SELECT g.s, g.d, g.t, g.lo, g.hi,"
              " (SELECT min(x.DateRead) FROM History AS x WHERE %1 AND x.%2 = g.lo),"
              " (SELECT min(x.DateRead) FROM History AS x WHERE %1 AND x.%2 = g.hi), g.total, g.n")
              .arg(sameGroup, c) +
          groups.arg(QStringLiteral(", MIN(%1) AS lo, MAX(%1) AS hi, SUM(CASE WHEN %2 THEN %1 END) AS total,"
                                    " COUNT(CASE WHEN %2 THEN 1 END) AS n")
                         .arg(c, isNumber));
      const QString actualSql = QStringLiteral(
                                    "SELECT SourceID, Day, DateText, Min%1, Max%1, Min%1Time, Max%1Time, Sum%1, Count%1"
                                    " FROM HistoryDays AS d WHERE")
                                    .arg(c) +
                                fresh.arg(u"d.SourceID"_qs, u"d.Day"_qs);
      const auto expected = sorted(rows(db, expectedSql));
      const auto actual = sorted(rows(db, actualSql));
      // Must stop the check when the numbers of rows differ, since the loop reads both lists with
      // one index.
      ASSERT_EQ(actual.size(), expected.size()) << when << ": " << column;
      for (std::size_t i = 0; i < actual.size(); ++i) {
        const QVariantList& a = actual[i];
        const QVariantList& e = expected[i];
        const QString at = QStringLiteral(" of %1 %2 %3").arg(e[0].toString(), e[1].toString(), e[2].toString());
        // Fields 0 to 6 are the key, the two extremes and their times, all taken over from
        // readings and so compared exactly. Field 7 is the sum and field 8 the count.
        for (int f = 0; f < 7; ++f) {
          EXPECT_EQ(a[f], e[f]) << when << ": " << column << " field " << f << at.toStdString() << ": "
                                << a[f].toString().toStdString() << " for " << e[f].toString().toStdString();
        }
        // A null variant converts to 0.0, so without this check a missing sum would pass for a sum
        // of 0.
        EXPECT_EQ(a[7].isNull(), e[7].isNull()) << when << ": sum of " << column << at.toStdString();
        EXPECT_NEAR(a[7].toDouble(), e[7].toDouble(), 1e-9) << when << ": sum of " << column << at.toStdString();
        EXPECT_EQ(a[8].toLongLong(), e[8].toLongLong()) << when << ": count of " << column << at.toStdString();
      }
    }
    // The group's condition already ends at 23:59:59, so this covers 09:00:00 to the end of the
    // same day.
    const QString rainFrom = QStringLiteral(" FROM History AS x WHERE ") + sameGroup +
                             QStringLiteral(" AND x.DateRead >= g.d || ' 09:00:00' AND ") +
                             number.arg(u"x.RainTotal"_qs);
    // The value and its time come from two selects over the same rows. A day without a number from
    // 09:00 on gives NULL for both, and the summary must hold NULL there as well.
    const auto expected = sorted(rows(db, QStringLiteral("SELECT g.s, g.d, g.t, (SELECT x.RainTotal") + rainFrom +
                                              QStringLiteral(" ORDER BY x.DateRead LIMIT 1), (SELECT min(x.DateRead)") +
                                              rainFrom + u')' + groups.arg(QString())));
    const auto actual = sorted(rows(db, QStringLiteral("SELECT SourceID, Day, DateText, RainDayStart, RainDayStartTime"
                                                       " FROM HistoryDays AS d WHERE") +
                                            fresh.arg(u"d.SourceID"_qs, u"d.Day"_qs)));
    // Nothing is added up here, so the lists can be compared as a whole, without a tolerance.
    EXPECT_EQ(actual, expected) << when << ": the rain counter at 09:00";

    // The speeds summed per compass point, the direction matched exactly.
    QString sums;
    QString expectedWind = QStringLiteral("SELECT g.s, g.d, g.t");
    QString sumColumns;
    int p = 0;
    for (const char* point :
         {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"}) {
      // The collation is written out so that 'n' does not count for N, whatever collation the
      // column itself has.
      const QString same = testOnPostgres() ? QStringLiteral("WindDir COLLATE ucs_basic = '%1'")
                                            : QStringLiteral("WindDir = '%1' COLLATE BINARY");
      // SQLite puts every text above every number, so 'abc' > 0 would be true; the test for a
      // number keeps such values out. Speeds of 0 and below are left out too, and a point without
      // any speed above 0 gets NULL and not 0.
      sums += QStringLiteral(", SUM(CASE WHEN %1 AND WindSpeed > 0 AND %2 THEN WindSpeed END) AS w%3")
                  .arg(number.arg(u"WindSpeed"_qs), same.arg(QLatin1String(point)))
                  .arg(p);
      // p rises only here, after the aggregate above has used it, so w0 is N and w15 is NNW in
      // both lists of columns.
      expectedWind += QStringLiteral(", g.w%1").arg(p++);
      sumColumns += QStringLiteral(", WindFrom") + QLatin1String(point);
    }
    const auto expectedSums = sorted(rows(db, expectedWind + groups.arg(sums)));
    const auto actualSums =
        sorted(rows(db, QStringLiteral("SELECT SourceID, Day, DateText") + sumColumns +
                            QStringLiteral(" FROM HistoryDays AS d WHERE") + fresh.arg(u"d.SourceID"_qs, u"d.Day"_qs)));
    ASSERT_EQ(actualSums.size(), expectedSums.size()) << when << ": wind by compass point";
    for (std::size_t i = 0; i < actualSums.size(); ++i) {
      for (int f = 0; f < 3; ++f) EXPECT_EQ(actualSums[i][f], expectedSums[i][f]) << when << ": wind row " << i;
      // Fields 0 to 2 are the key and 3 to 18 the sixteen points, so f - 3 in the message is the
      // point's place in the list.
      for (int f = 3; f < 19; ++f) {
        EXPECT_EQ(actualSums[i][f].isNull(), expectedSums[i][f].isNull()) << when << ": wind " << f - 3 << " row " << i;
        EXPECT_NEAR(actualSums[i][f].toDouble(), expectedSums[i][f].toDouble(), 1e-9)
            << when << ": wind " << f - 3 << " row " << i;
      }
    }
  }

  // Every range, column and source the summary is asked for gives the
  // statement's rows exactly.
  void expectSameAsTheStatement(const char* when) {
    // Opened read-only, so the comparison can't bring a stale day up to date itself: the summary's
    // query has to give the right rows with the marks still in place.
    auto db = Database::open(dbPath, Access::ReadOnly);
    ASSERT_TRUE(db.ok());
    expectDaysAsHistory(db.value(), when);
    // Offsets in days from kFirstDay: the whole span, two days, a stretch in the middle, one that
    // starts three days before the first reading and one that ends after the last, from day 12 to
    // day 18.
    const std::pair<int, int> ranges[] = {{0, kDays - 1}, {2, 3}, {4, 9}, {-3, 1}, {kDays - 2, kDays + 4}};
    for (const char* column : {"OutTemperature", "RainTotal", "Pressure", "WindSpeed"}) {
      for (const qint32 source : {1, 2}) {
        for (const auto& [first, last] : ranges) {
          const DateTime from = kFirstDay.addDays(first);
          const DateTime to = kFirstDay.addDays(last);
          const QString col = QString::fromLatin1(column);
          const auto expected = rows(db.value(), MaxMinSummary::statement(col, source, from, to));
          const auto actual = rows(db.value(), historyDaysMaxMinStatement(col, source, from, to));
          // Not sorted first, so the two statements must agree in the order of their rows too.
          EXPECT_EQ(actual, expected) << when << ": " << column << " of source " << source << ", days " << first
                                      << " to " << last;
        }
      }
    }
  }

  // A history file of random readings in the test's days: some minutes
  // twice, some held already.
  QByteArray historyFile() {
    // Pads to two digits, so 7 becomes "07" in times and dates.
    const auto two = [](int n) { return QByteArray::number(n).rightJustified(2, '0'); };
    const auto number = [&] { return QByteArray::number((static_cast<int>(rng.bounded(600)) - 200) / 10.0); };
    QByteArray out;
    // 400 draws from the 20160 minutes of fourteen days, so a few minutes can come up twice within
    // the file.
    for (int i = 0; i < 400; ++i) {
      const auto c = kFirstDay.addMinutes(static_cast<int>(rng.bounded(kDays * 24 * 60))).civil();
      // One line per reading, its fields parted by tabs and closed by "\r\n". The last two are the
      // time and the date, such as 09:05 and 25.02.2020.
      out += number() + "\t21.5\t45\t" + number() + "\t80\t9.1\t11.8\t" + number() + "\tNNE\t" + number() + '\t' +
             two(c.hour) + ':' + two(c.minute) + '\t' + two(c.day) + '.' + two(c.month) + '.' +
             QByteArray::number(c.year) + "\r\n";
    }
    return out;
  }

  // A failed query gives -1, which fails a comparison with 0 as well as one that expects more than
  // 0.
  [[nodiscard]] int count(const QString& sql) const {
    auto rs = open().query(sql);
    return rs ? rs.value().integer(0).valueOr(-1) : -1;
  }

  // buildHistoryDays makes the summary again, with its progress.
  void expectMadeAgain();

  // A fixed seed, so a test that does not set its own starts from the same sequence in each run.
  QRandomGenerator rng{20201};
  quint32 maxRow = 0;
};

TEST_F(HistoryDaysTest, RandomWritesGiveTheStatementsRows) {
  for (const quint32 seed : {1U, 2U, 3U}) {
    rng.seed(seed);
    // Empties the table for the next seed but leaves maxRow as it is, so later rounds also aim at
    // row ids that no longer exist.
    exec(QStringLiteral("DELETE FROM History"));
    ours(600, 0);
    expectSameAsTheStatement("after this program's inserts");
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM HistoryDaysStale")), 0) << "rebuilt at the commit";
    theirs(300, 150);
    // Proves that the triggers marked days and that nothing rebuilt them, without which the next
    // comparison would not test reading with stale days.
    EXPECT_GT(count(QStringLiteral("SELECT count(*) FROM HistoryDaysStale")), 0);
    expectSameAsTheStatement("after another program's inserts, updates and deletes");
    // This commit has to clear the marks the other program left as well as its own, as the count
    // of 0 below requires.
    ours(100, 150);
    expectSameAsTheStatement("after this program's updates and deletes");
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM HistoryDaysStale")), 0);
  }
}

TEST_F(HistoryDaysTest, AnImportGivesTheStatementsRows) {
  for (const quint32 seed : {1U, 2U}) {
    rng.seed(seed);
    exec(QStringLiteral("DELETE FROM History"));
    ours(300, 0);
    // Both sources get a file of their own readings, written under the same name one after the
    // other, on top of the 300 statements already run.
    for (const qint32 source : {1, 2}) {
      const QString file = t.writeFile(QStringLiteral("History.txt"), historyFile());
      ASSERT_TRUE(importHistoryFile(t.env, dbPath, file, source, true));
    }
    expectSameAsTheStatement("after an import");
    // The insert trigger marks another program's rows after the import.
    theirs(200, 0);
    // The import must leave the insert trigger in place and working; otherwise these rows would
    // never be marked and the summary would miss them.
    EXPECT_GT(count(QStringLiteral("SELECT count(*) FROM HistoryDaysStale")), 0);
    expectSameAsTheStatement("after another program's inserts after the import");
  }
}

TEST_F(HistoryDaysTest, ADatabaseMadeBeforeItGetsItWithItsProgress) {
  // The triggers go before the tables they write to. Left in place, they would make the next write
  // to History fail. The server also needs the table's name to drop a trigger.
  for (const char* name : {"HistoryDaysOnInsert", "HistoryDaysOnUpdate", "HistoryDaysOnDelete"}) {
    exec(QStringLiteral("DROP TRIGGER ") + QLatin1String(name) +
         (testOnPostgres() ? QStringLiteral(" ON History") : QString()));
  }
  exec(QStringLiteral("DROP TABLE HistoryDays"));
  exec(QStringLiteral("DROP TABLE HistoryDaysStale"));
  theirs(800, 100);
  EXPECT_FALSE(hasHistoryDays(open()).value());

  std::vector<std::pair<int, int>> progress;
  const Status built = buildHistoryDays(open(), [&](int done, int total) { progress.emplace_back(done, total); });
  ASSERT_TRUE(built.ok()) << built.error().toStdString();
  EXPECT_TRUE(hasHistoryDays(open()).value());
  ASSERT_GE(progress.size(), 2U);
  // The first report comes before any day is done, and the last has done equal to total. The total
  // counts the days of each source apart, so it exceeds the fourteen calendar days.
  EXPECT_EQ(progress.front().first, 0);
  EXPECT_GT(progress.back().second, kDays);  // days of two sources
  EXPECT_EQ(progress.back().first, progress.back().second);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM HistoryDaysStale")), 0);
  expectSameAsTheStatement("after the build");

  // Built once: a second call finds it and reports nothing.
  progress.clear();
  EXPECT_TRUE(buildHistoryDays(open(), [&](int done, int total) { progress.emplace_back(done, total); }).ok());
  EXPECT_TRUE(progress.empty());
}

TEST_F(HistoryDaysTest, ASummaryOfFewerColumnsIsMadeAgain) {
  // The summary as an earlier version made it: its triggers, fewer columns.
  exec(QStringLiteral("DROP TABLE HistoryDays"));
  // The table exists under its right name, and the triggers and the table of stale days are
  // untouched. hasHistoryDays must therefore look at the columns and not only at whether the table
  // is there.
  exec(
      QStringLiteral("CREATE TABLE HistoryDays (SourceID integer, Day text, DateText text, MinOutTemperature double "
                     "precision, MaxOutTemperature double precision)"));
  theirs(400, 50);
  EXPECT_FALSE(hasHistoryDays(open()).value());
  expectMadeAgain();
}

TEST_F(HistoryDaysTest, ASummaryWithoutTheWindByCompassPointIsMadeAgain) {
  for (const char* point :
       {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"}) {
    // Dropped one by one, which leaves the other columns and their data as they were: only the
    // sixteen sums are missing.
    exec(QStringLiteral("ALTER TABLE HistoryDays DROP COLUMN WindFrom") + QLatin1String(point));
  }
  theirs(400, 50);
  EXPECT_FALSE(hasHistoryDays(open()).value());
  expectMadeAgain();
}

// Expects a summary that hasHistoryDays has just refused, with History already filled. Afterwards
// no day may be stale, although the writes before the build may have marked some.
void HistoryDaysTest::expectMadeAgain() {
  std::vector<std::pair<int, int>> progress;
  const Status built = buildHistoryDays(open(), [&](int done, int total) { progress.emplace_back(done, total); });
  ASSERT_TRUE(built.ok()) << built.error().toStdString();
  EXPECT_TRUE(hasHistoryDays(open()).value());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, progress.back().second);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM HistoryDaysStale")), 0);
  expectSameAsTheStatement("after the summary was made again");
}

TEST_F(HistoryDaysTest, ABacklogGoesOverSeveralCommitsAndAFewDaysWait) {
  NEPHELON_SQLITE_ONLY();  // SQLite's own connection and its rebuild's batches
  // Another program writes a reading a day for 500 days: too many for one
  // commit to rebuild.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  // One reading a day at 10:00, with temperatures from 0 to 16 in turn. Each reading lies on a day
  // of its own, so 500 days are marked.
  for (int d = 0; d < 500; ++d) {
    const DateTime when = kFirstDay.addDays(d).addMinutes(600);
    const QByteArray sql = QStringLiteral(
                               "INSERT INTO History (OutTemperature, DateText, DateRead, SourceID)"
                               " VALUES (%1, '%2', '%3', 1)")
                               .arg(d % 17)
                               .arg(formatDateTime(when, u"dd.mm.yyyy"), storedDateTime(when))
                               .toUtf8();
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  const QString stale = QStringLiteral("SELECT count(*) FROM HistoryDaysStale");
  const auto sameOverTheWhole = [&](const char* when) {
    auto reader = Database::open(dbPath, Access::ReadOnly);
    ASSERT_TRUE(reader.ok());
    const QString column = QStringLiteral("OutTemperature");
    // Day 520 lies beyond the last reading on day 499, so the range takes in every day, rebuilt or
    // stale.
    const DateTime to = kFirstDay.addDays(520);
    EXPECT_EQ(rows(reader.value(), historyDaysMaxMinStatement(column, 1, kFirstDay, to)),
              rows(reader.value(), MaxMinSummary::statement(column, 1, kFirstDay, to)))
        << when;
  };
  // No commit of this program has run yet, so the summary's query has to get all 500 days right
  // while they are marked.
  sameOverTheWhole("all stale");

  const auto commitOne = [&](int day) {
    Database ours = open();
    Transaction tx = ours.transaction();
    ASSERT_TRUE(tx.ok());
    // 700 minutes is 11:40, so the key differs from the 10:00 reading. At -40 the new value lies
    // below all the others and becomes the day's minimum, so using an old summary row would show
    // in the comparison.
    const DateTime when = kFirstDay.addDays(day).addMinutes(700);
    ASSERT_TRUE(ours.execute(QStringLiteral("INSERT INTO History (OutTemperature, DateText, DateRead, SourceID)"
                                            " VALUES (-40, '%1', '%2', 1)")
                                 .arg(formatDateTime(when, u"dd.mm.yyyy"), storedDateTime(when)))
                    .ok());
    ASSERT_TRUE(tx.commit().ok());
  };
  commitOne(3);
  // Day 3 was marked already, so the commit meets 500 stale days, rebuilds 400 and leaves 100 for
  // a later one.
  EXPECT_EQ(count(stale), 100);  // 400 rebuilt
  sameOverTheWhole("partly rebuilt");
  commitOne(4);
  // The remaining 100, and day 4 with its new reading, fit into one commit.
  EXPECT_EQ(count(stale), 0);
  // One changed day, as the logger's reading makes: left to the readers.
  commitOne(5);
  // A single stale day is not worth a rebuild at the commit, so it stays marked and the query
  // below has to work it out from History.
  EXPECT_EQ(count(stale), 1);
  sameOverTheWhole("one day stale");
}

TEST_F(HistoryDaysTest, AnotherProgramsConflictClauseDoesNotMeetTheMarks) {
  NEPHELON_SQLITE_ONLY();  // SQLite's own conflict clause
  exec(
      QStringLiteral("INSERT INTO History (OutTemperature, DateText, DateRead, SourceID) VALUES (1, '20.02.2020', "
                     "'2020-02-20 10:00:00', 1)"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Two rows of one day: the second finds the day marked already.
  for (const char* time : {"11:00:00", "12:00:00"}) {
    // In SQLite the conflict clause of the outer statement replaces those inside the triggers it
    // fires. A trigger that relied on OR IGNORE to mark a day twice would therefore abort on the
    // second row, and the other program's insert with it.
    const QByteArray sql = QByteArray(
                               "INSERT OR ABORT INTO History (OutTemperature, DateText, DateRead, SourceID)"
                               " VALUES (5, '20.02.2020', '2020-02-20 ") +
                           time + "', 1)";
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  sqlite3_close(db);
  expectSameAsTheStatement("after INSERT OR ABORT");
}

}  // namespace
}  // namespace nephelon::testing

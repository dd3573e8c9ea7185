/*
 * Runs logReading against a real database and reads History back with SQL, checking the stored
 * columns, the one-row-per-source-and-minute rule, wind rounding, text handling and error reports.
 * The cases share one pattern: fillReading builds a reading, logReading gets the fixture's
 * environment and a path, and the test then looks at the rows, the collected reports and the busy
 * counters. The crash test needs a second process, so the program can also run as a writer: main
 * sees the writer flag and enters runWriter instead of the test runner. That writer sends row
 * indexes through a pipe, and the parent compares them with what the database holds after the
 * kill.
 */
#include "db/HistoryLogger.h"

#include "core/CurrentDataReader.h"
#include "sources/Source.h"
#include "db/DbFixture.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace nephelon {
namespace {

using testing::at;
using testing::DbFixture;

// Prefix of a failed write's report, line break included. The refused-insert test compares the
// whole report, so a change in this text or its CR LF fails there too.
const QString kWrite = QStringLiteral("Database Write Error: \r\n");

// The flag that turns this test program into the writer the crash test
// kills: it logs one reading a minute apart in a loop and writes the index
// of every call that returned true to the pipe.
constexpr const char* kWriterFlag = "--history-logger-writer";

// What a caller hands the logger: the source's key and its reading.
struct Logged {
  qint32 sourceID = 0;
  Reading reading;
};

// Sets fixed values that mostly differ from one another, so two swapped columns show up in the row
// comparison. A second call overwrites them all, which is why tests change a single field only
// after calling this.
void fillReading(Logged& logged, DateTime when) {
  Reading& w = logged.reading;
  w.readDate = when;
  w.barometer = 1012.3;
  w.temperatureIn = 21.5;
  w.humidityIn = 40;
  w.temperatureOut = -3.25;
  w.humidityOut = 87;
  w.dewpoint = -4.5;
  w.windChill = -8.75;
  w.windSpeed = 8.099352;
  w.windDirection = QStringLiteral("NNE");
  w.rainTotal = 310.2;
  w.rain1hr = 0.3;
  w.rain24hr = 4.8;
  w.trend = {1, QStringLiteral("Rising")};
  w.stability = {2, QStringLiteral("Stable")};
  w.stormWarning = {0, QString()};
}

class HistoryLoggerTest : public DbFixture {
 protected:
  // The condition is appended to the SQL as it stands, so it must bring its own WHERE keyword. A
  // failed query gives -1, which matches no expected count.
  [[nodiscard]] int count(const QString& where = QString()) const {
    auto rs = open().query(QStringLiteral("SELECT COUNT(*) FROM History ") + where);
    EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
    return rs ? rs.value().integer(0).valueOr(-1) : -1;
  }

  // The one History row, every column as text in table order.
  [[nodiscard]] QStringList onlyRow() const {
    // Reads only the row the cursor starts on and does not check that it is the last, so tests
    // that care call count() as well. An empty list means the query failed or found no row.
    QStringList out;
    auto rs = open().query(QStringLiteral("SELECT * FROM History"));
    EXPECT_TRUE(rs.ok() && !rs.value().atEnd());
    if (!rs || rs.value().atEnd()) return out;
    for (int i = 0; i < rs.value().fieldCount(); ++i) out << rs.value().text(i).valueOr(QStringLiteral("?"));
    return out;
  }
};

// The reading is taken at 09:05:40, yet the row holds 09:05:00: seconds are dropped before
// storing. The last four values are the trend, stability and storm warning codes 1, 2 and 0, then
// the source key 3.
TEST_F(HistoryLoggerTest, WritesTheNineteenColumnsInOrder) {
  Logged source;
  source.sourceID = 3;
  fillReading(source, at(2005, 1, 7, 9, 5, 40));
  EXPECT_TRUE(logReading(t.env, dbPath, source.sourceID, source.reading));
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(t.ui.busyDepth, 0);
  EXPECT_EQ(onlyRow(), (QStringList{"1012.3", "21.5", "40", "-3.25", "87", "-4.5", "-8.75", "8.1", "NNE", "310.2",
                                    "09:05", "07.01.2005", "2005-01-07 09:05:00", "0.3", "4.8", "1", "2", "0", "3"}));
}

TEST_F(HistoryLoggerTest, SameSourceAndMinuteIsLoggedOnce) {
  Logged source;
  source.sourceID = 1;
  fillReading(source, at(2005, 1, 7, 9, 5, 40));
  EXPECT_TRUE(logReading(t.env, dbPath, source.sourceID, source.reading));
  // Later in the same minute, with other values: still the first row.
  fillReading(source, at(2005, 1, 7, 9, 5, 59));
  // A changed value makes an overwrite visible: the row must still show 1012.3 afterwards, not
  // 990.
  source.reading.barometer = 990;
  // A duplicate counts as success: the call returns true and adds neither a row nor a report.
  EXPECT_TRUE(logReading(t.env, dbPath, source.sourceID, source.reading));
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(onlyRow().front(), QStringLiteral("1012.3"));

  // The next minute, and another source in the same minute, are new rows.
  fillReading(source, at(2005, 1, 7, 9, 6, 0));
  EXPECT_TRUE(logReading(t.env, dbPath, source.sourceID, source.reading));
  Logged other;
  other.sourceID = 2;
  fillReading(other, at(2005, 1, 7, 9, 5, 0));
  EXPECT_TRUE(logReading(t.env, dbPath, other.sourceID, other.reading));
  // Three rows: source 1 at 09:05 and 09:06, and source 2 at 09:05.
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(count(QStringLiteral("WHERE SourceID = 2")), 1);
  EXPECT_TRUE(t.errors.reports.empty());
}

struct WindCase {
  double speed;
  const char* stored;
};

class WindSpeedTest : public HistoryLoggerTest, public ::testing::WithParamInterface<WindCase> {};

TEST_P(WindSpeedTest, IsRoundedToOneDecimal) {
  Logged source;
  fillReading(source, at(2005, 1, 7, 9, 5));
  source.reading.windSpeed = GetParam().speed;
  ASSERT_TRUE(logReading(t.env, dbPath, source.sourceID, source.reading));
  const bool pg = testing::testOnPostgres();
  // Each engine has its own function for a value's type, and PostgreSQL's result needs a cast
  // before it can be read as text.
  auto rs = open().query(pg ? QStringLiteral("SELECT WindSpeed, pg_typeof(WindSpeed)::text FROM History")
                            : QStringLiteral("SELECT WindSpeed, typeof(WindSpeed) FROM History"));
  ASSERT_TRUE(rs.ok());
  EXPECT_EQ(rs.value().text(0).value(), QString::fromLatin1(GetParam().stored));
  // 0.0 is a number, not a NULL or a text.
  EXPECT_EQ(rs.value().text(1).value(), pg ? QStringLiteral("double precision") : QStringLiteral("real"));
}

// 8.05 sits on the halfway mark and must go up, -0.04 must come back as "0" without a minus sign,
// and 123456.78 must keep all its whole digits. 12.96 becomes 13.0, which reads back as "13".
INSTANTIATE_TEST_SUITE_P(Speeds, WindSpeedTest,
                         ::testing::Values(WindCase{8.099352, "8.1"}, WindCase{0, "0"}, WindCase{8.05, "8.1"},
                                           WindCase{12.96, "13"}, WindCase{-0.04, "0"},
                                           WindCase{123456.78, "123456.8"}),
                         [](const ::testing::TestParamInfo<WindCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // index is used rather than the speed with its point or minus sign.
                           return "case" + std::to_string(info.index);
                         });

TEST_F(HistoryLoggerTest, WindDirectionTextsAreStoredUnchanged) {
  // These would break SQL built by pasting text together: quotes, a date literal in the #...# form
  // the query below uses itself, and a statement that would empty the table. The last is a null
  // string, which Qt treats as equal to an empty one.
  const QString texts[] = {QStringLiteral("N'NE"), QStringLiteral("'"), QStringLiteral("#01/01/2000# & x"),
                           QStringLiteral("S'); DELETE FROM History; --"), QString()};
  int minute = 0;
  for (const QString& text : texts) {
    Logged source;
    // Each text gets its own minute, since a second row for the same source and minute would be
    // dropped as a duplicate.
    fillReading(source, at(2005, 1, 7, 10, minute++));
    source.reading.windDirection = windDirectionText(text);
    ASSERT_TRUE(logReading(t.env, dbPath, source.sourceID, source.reading)) << text.toStdString();
    // The date literal is month first, and minute has already moved on, hence the minus one. The
    // padding turns 3 into 10:03.
    auto rs = open().query(QStringLiteral("SELECT WindDir FROM History WHERE DateRead = #01/07/2005 10:%1#")
                               .arg(minute - 1, 2, 10, QLatin1Char('0')));
    ASSERT_TRUE(rs.ok() && !rs.value().atEnd());
    EXPECT_EQ(rs.value().text(0).value(), text);
  }
  EXPECT_EQ(count(), static_cast<int>(std::size(texts)));
}

TEST_F(HistoryLoggerTest, RowsGoToThePrimaryDatabaseWhateverTheSourceDatabase) {
  const QString own = t.path(QStringLiteral("own.db"));
  // The second database has a History table of its own, so a row sent there by mistake would be
  // counted below.
  ASSERT_TRUE(createDatabase(own).ok());
  Source record;
  record.sourceID = 4;
  record.sourceDatabase = own;
  record.dataID = 9;
  Logged source;
  source.sourceID = record.sourceID;
  fillReading(source, at(2005, 1, 7, 9, 5));
  ASSERT_TRUE(logReading(t.env, dbPath, source.sourceID, source.reading));
  EXPECT_EQ(count(QStringLiteral("WHERE SourceID = 4")), 1);
  auto rs = Database::open(own).value().query(QStringLiteral("SELECT COUNT(*) FROM History"));
  EXPECT_EQ(rs.value().integer(0).value(), 0);
}

TEST_F(HistoryLoggerTest, EmptyPrimaryPathReturnsFalseSilently) {
  Logged source;
  fillReading(source, at(2005, 1, 7, 9, 5));
  EXPECT_FALSE(logReading(t.env, QString(), source.sourceID, source.reading));
  EXPECT_TRUE(t.errors.reports.empty());
  // The maximum, unlike the current depth, would also reveal a busy state that was raised and
  // lowered again.
  EXPECT_EQ(t.ui.maxBusyDepth, 0);
}

struct BadFile {
  const char* name;
  const char* bytes;  // nullptr: no file
  const char* descriptionHas;
};

class LoggerBadDatabaseTest : public HistoryLoggerTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(LoggerBadDatabaseTest, ReportsOnceAndLeavesTheFileAlone) {
  const BadFile& c = GetParam();
  // A null pointer and an empty string differ here: empty.db is really created, with zero bytes,
  // while missing.db is only a path.
  const QString path =
      c.bytes ? t.writeFile(QString::fromLatin1(c.name), QByteArray(c.bytes)) : t.path(QString::fromLatin1(c.name));
  Logged source;
  fillReading(source, at(2005, 1, 7, 9, 5));
  EXPECT_FALSE(logReading(t.env, path, source.sourceID, source.reading));
  // Must stop the test on a mismatch, because the next lines index the first report.
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(kWrite)) << t.errors.reports[0].toStdString();
  EXPECT_TRUE(t.errors.reports[0].contains(QString::fromLatin1(c.descriptionHas))) << t.errors.reports[0].toStdString();
  EXPECT_EQ(t.ui.busyDepth, 0);
  if (c.bytes) {
    EXPECT_EQ(fileBytes(path), QByteArray(c.bytes));
  } else {
    // SQLite can create a missing file when opening it; a failed log must not leave one behind.
    EXPECT_FALSE(QFileInfo::exists(path));
  }
}

// SQLite accepts a zero-byte file as an empty database, so that case fails only once the table is
// needed.
INSTANTIATE_TEST_SUITE_P(Files, LoggerBadDatabaseTest,
                         ::testing::Values(BadFile{"missing.db", nullptr, "Could not find file"},
                                           BadFile{"currdat.lst", "[weather]\r\nbarometer=1012\r\n", "not a database"},
                                           BadFile{"empty.db", "", "no such table"}),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                           // Names are picked by position, so they must follow the order of the
                           // list above.
                           return std::string(info.index == 0   ? "missing"
                                              : info.index == 1 ? "not_a_database"
                                                                : "without_tables");
                         });

// A trigger makes the insert itself fail while the database stays readable, so count() can still
// prove that nothing was written. PostgreSQL needs a separate function for the trigger to call.
TEST_F(HistoryLoggerTest, RefusedInsertIsReportedAndWritesNothing) {
  if (testing::testOnPostgres()) {
    ASSERT_TRUE(open()
                    .executeNative(QStringLiteral(
                        "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS"
                        " $$BEGIN RAISE EXCEPTION 'disk full'; END$$;"
                        " CREATE TRIGGER refuse BEFORE INSERT ON History FOR EACH ROW EXECUTE FUNCTION refuse()"))
                    .ok());
  } else {
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON History BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  }
  Logged source;
  fillReading(source, at(2005, 1, 7, 9, 5));
  EXPECT_FALSE(logReading(t.env, dbPath, source.sourceID, source.reading));
  EXPECT_EQ(t.errors.reports, std::vector<QString>{kWrite + QStringLiteral("disk full (") + dbPath + u')'});
  EXPECT_EQ(count(), 0);
}

// --- A writer killed in the middle of its run --------------------------

int runWriter(const QString& path, int fd) {
  // The loop has no normal end: the process is killed, or returns 3 when logging fails and 4 when
  // the pipe write does.
  testing::TestEnv t;
  Logged source;
  source.sourceID = 7;
  const DateTime start = at(2005, 1, 1, 0, 0);
  for (qint32 i = 0;; ++i) {
    // Row i lies i minutes after midnight, so 75 is stored as 01:15. Distinct minutes keep rows
    // from being dropped as duplicates and let the parent work the index back out.
    fillReading(source, start.addMinutes(i));
    if (!logReading(t.env, path, source.sourceID, source.reading)) return 3;
    // Only now has the call returned: the parent may count on this row.
    if (::write(fd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) return 4;
  }
}

class KilledWriterTest : public DbFixture {};

TEST_F(KilledWriterTest, EveryReturnedRowSurvivesAndTheFileIsWhole) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The child must run this same binary, since its main knows the writer flag. These strings are
  // built before the fork, leaving the child only simple system calls to make. The pipe's
  // descriptor stays open across exec, so passing its number as text is enough.
  const QByteArray self = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
  const QByteArray db = QFile::encodeName(dbPath);
  const QByteArray fd = QByteArray::number(fds[1]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A fresh program: nothing of this process's Qt state is carried over.
    ::close(fds[0]);
    ::execl(self.constData(), self.constData(), kWriterFlag, db.constData(), fd.constData(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);

  std::set<qint32> returned;
  // Takes one index per call. The parent has closed its own write end, so the child's death ends
  // the pipe: poll wakes, read returns 0 bytes, and the size check gives false.
  const auto readReports = [&](int timeoutMs) {
    // false at the end of the pipe or after timeoutMs without a report
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    qint32 i = 0;
    const ssize_t n = ::read(fds[0], &i, sizeof i);
    if (n != static_cast<ssize_t>(sizeof i)) return false;
    returned.insert(i);
    return true;
  };
  // Let it commit a good number of rows, then kill it wherever it is.
  const size_t target = 150 + static_cast<size_t>(::getpid() % 100);
  // The target runs from 150 to 249, so the kill falls at varying points: process id 4321 gives
  // 171. A writer that stalls for 30 seconds ends the loop, and the size check further down then
  // fails.
  while (returned.size() < target && readReports(30000)) {
  }
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  // Once the child is reaped no more reports can arrive, but those already in the pipe remain. The
  // next loop collects them; otherwise the limit of one unreported row would be too strict.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  while (readReports(1000)) {
  }
  ::close(fds[0]);
  // Exit status 3 or 4 comes from runWriter, 127 from a failed exec.
  ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own with status " << WEXITSTATUS(status);
  ASSERT_GE(returned.size(), target);

  if (!testing::testOnPostgres()) {
    auto check = open().query(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check.ok()) << check.error().toStdString();
    EXPECT_EQ(check.value().text(0).value(), QStringLiteral("ok"));
  }

  std::set<qint32> stored;
  auto rows = open().query(QStringLiteral("SELECT DateRead FROM History WHERE SourceID = 7"));
  ASSERT_TRUE(rows.ok());
  const DateTime start = at(2005, 1, 1, 0, 0);
  while (!rows.value().atEnd()) {
    const DateTime when = rows.value().dateTime(0).value();
    // Reverses the writer's arithmetic: 01:15 is 4500 seconds after the start, which gives index
    // 75.
    stored.insert(static_cast<qint32>(start.secondsTo(when) / 60));
    ASSERT_TRUE(rows.value().moveNext().ok());
  }
  for (qint32 i : returned) EXPECT_TRUE(stored.count(i)) << "row " << i << " was reported but is gone";
  // Nothing but whole rows of the run: the one in flight at the kill may
  // have committed without being reported.
  EXPECT_LE(stored.size(), returned.size() + 1);
  // Indexes start at 0, so 171 rows without a gap end at 170; a missing row would leave the
  // highest index above that.
  EXPECT_EQ(*stored.rbegin(), static_cast<qint32>(stored.size()) - 1);
  EXPECT_EQ(t.errors.reports.size(), 0u);
}

}  // namespace
}  // namespace nephelon

int main(int argc, char** argv) {
  nephelon::testing::setTestProcessEnvironment();
  // Checked before GoogleTest starts, so the writer runs no tests. The four arguments are the
  // program, the flag, the database path and the pipe descriptor, as passed to execl.
  if (argc == 4 && std::strcmp(argv[1], nephelon::kWriterFlag) == 0) {
    return nephelon::runWriter(QFile::decodeName(argv[2]), std::atoi(argv[3]));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

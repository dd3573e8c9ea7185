#include "ImportHistoryFixture.h"
#include "db/DbFixture.h"
#include "import/HistoryFileImport.h"
#include "import/HistoryRow.h"
#include "import/ImportForSource.h"
#include "import/ImportWriter.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nephelon {
namespace {

using testing::at;

// The station's export as the station writes it: TAB-separated, CR LF, a
// header line the import must skip.
const QByteArray kHistoryTxt =
    "Pressure\tIn Temp\tIn Hum\tOut Temp\tOut Hum\tDewpoint\tWindchill\tWind\tDir\tRain\tTime\tDate\r\n"
    "1013.2\t21.5\t45\t12.5\t80\t9.1\t11.8\t5.4\tNNE\t123.4\t14:30\t12.03.2004\r\n"
    "1013.0\t21.4\t45\t12.1\t81\t8.9\t11.2\t3.1\t---\t123.4\t14:35\t12.03.2004\r\n"
    "\t1012.7\t21.3\t46\t11.8\t83\t8.9\t11.8\t0\tO'S\t123.6\t14:40\t12.03.2004\r\n";

class HistoryFileImport : public testing::DbFixture {
 protected:
  bool import(const QByteArray& content, bool tab = true, qint32 source = 1) {
    const QString file = t.writeFile(QStringLiteral("History.txt"), content);
    return importHistoryFile(t.env, dbPath, file, source, tab);
  }
  QString lastMessage() const { return t.ui.messages.empty() ? QString() : t.ui.messages.back().text; }
  // Whether the daily summary's insert trigger is there, as a connection of
  // another program opened now sees the file.
  bool insertTrigger() const {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    bool there = false;
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND name = 'HistoryDaysOnInsert'",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      there = sqlite3_column_int(st, 0) == 1;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return there;
  }
  // Days of History neither in the daily summary nor marked stale.
  qint64 unsummedDays() const {
    return testing::scalar(
        open(), QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT SourceID AS s, substr(DateRead, 1, 10) AS d"
                               " FROM History) AS h WHERE NOT EXISTS (SELECT 1 FROM HistoryDays WHERE SourceID"
                               " = h.s AND Day = h.d) AND NOT EXISTS (SELECT 1 FROM HistoryDaysStale WHERE"
                               " SourceID = h.s AND Day = h.d)"));
  }
  qint64 rows() const {
    auto rs = open().query(QStringLiteral("SELECT Count(*) AS n FROM History"));
    return rs.value().integer("n").value();
  }
  // One column of the row for that minute.
  QString column(const char* name, const QString& date, const QString& time) const {
    auto rs = open().query(QStringLiteral("SELECT %1 FROM History WHERE DateText = '%2' AND TimeText = '%3'")
                               .arg(QLatin1String(name), date, time));
    EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
    if (!rs || rs.value().atEnd()) return QStringLiteral("<no row>");
    auto isNull = rs.value().isNull(0);
    if (isNull.value()) return QStringLiteral("<NULL>");
    return rs.value().text(0).value();
  }
};

TEST_F(HistoryFileImport, StoresEachReadingOnceAndSaysHowMany) {
  ASSERT_TRUE(import(kHistoryTxt));
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("3 records imported"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Data Import"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Information);
  EXPECT_EQ(t.ui.messages[0].buttons, MessageButtons::Ok);
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(t.ui.busyDepth, 0);
  EXPECT_GE(t.ui.maxBusyDepth, 1);

  EXPECT_EQ(column("DateRead", "12.03.2004", "14:30"), QStringLiteral("2004-03-12 14:30:00"));
  EXPECT_EQ(column("Pressure", "12.03.2004", "14:30"), QStringLiteral("1013.2"));
  EXPECT_EQ(column("RainTotal", "12.03.2004", "14:30"), QStringLiteral("123.4"));
  EXPECT_EQ(column("Rain24Hr", "12.03.2004", "14:30"), QStringLiteral("0"));
  EXPECT_EQ(column("SourceID", "12.03.2004", "14:30"), QStringLiteral("1"));
  EXPECT_EQ(column("WindDir", "12.03.2004", "14:35"), QStringLiteral("<NULL>"));
  EXPECT_EQ(column("WindDir", "12.03.2004", "14:40"), QStringLiteral("O'S"));  // the leading TAB is no field

  // The same file again: every line is there already.
  ASSERT_TRUE(import(kHistoryTxt));
  EXPECT_EQ(lastMessage(), QStringLiteral("0 records imported"));
  EXPECT_EQ(rows(), 3);
  // Another source's rows are its own.
  ASSERT_TRUE(import(kHistoryTxt, true, 2));
  EXPECT_EQ(lastMessage(), QStringLiteral("3 records imported"));
}

TEST_F(HistoryFileImport, NeverChangesARowAlreadyStored) {
  HistoryRow old;
  old.pressure = 999;
  old.when = at(2004, 3, 12, 14, 30);
  old.sourceId = 1;
  ASSERT_TRUE(storeHistoryRow(open(), old).value());
  ASSERT_TRUE(import(kHistoryTxt));
  EXPECT_EQ(lastMessage(), QStringLiteral("2 records imported"));
  EXPECT_EQ(column("Pressure", "12.03.2004", "14:30"), QStringLiteral("999"));
}

// Rows travel in batches of many rows on some engines: a minute repeated
// inside one batch, minutes stored before, and runs longer than one batch
// must still be stored once each and counted as stored.
TEST_F(HistoryFileImport, DuplicatesInTheFileAndInTheDatabaseAreCountedOnce) {
  const int kLines = 3 * BulkInsert::kRows + 100;  // two days, whole batches and a tail
  const QByteArray all = testing::historyOfMinutes(kLines);
  QList<QByteArray> lines = all.split('\n');
  lines.removeLast();  // after the last line end
  // Every seventh reading is stored already.
  QByteArray some = lines[0] + '\n';
  int stored = 0;
  for (int i = 1; i < lines.size(); i += 7, ++stored) some += lines[i] + '\n';
  ASSERT_TRUE(import(some));
  EXPECT_EQ(lastMessage(), QString::number(stored) + QStringLiteral(" records imported"));
  // A writer of another make stored 00:10 with its texts in another form:
  // the duplicate test misses it, the unique index keeps it out, and it
  // does not count.
  ASSERT_EQ(open()
                .execute(QStringLiteral("INSERT INTO History (SourceID, DateRead, DateText, TimeText) "
                                        "VALUES (1, #03/01/2004 00:10#, '1.3.2004', '0:10')"))
                .value(),
            1);
  ++stored;

  // The whole file, a minute changed and then repeated with its first value
  // next to it, and a run of it again at the end.
  QByteArray file;
  for (int i = 0; i < lines.size(); ++i) {
    file += lines[i] + '\n';
    if (i == 3) file += QByteArray(lines[i]).replace("\t21.5\t", "\t99.5\t") + '\n';
  }
  for (int i = 100; i < 100 + BulkInsert::kRows + 50; ++i) file += lines[i] + '\n';
  ASSERT_TRUE(import(file));
  EXPECT_EQ(lastMessage(), QString::number(kLines - stored) + QStringLiteral(" records imported"));
  EXPECT_EQ(rows(), kLines);
  EXPECT_EQ(testing::repeatedMinutes(open()), 0);
  EXPECT_EQ(column("TimeText", "1.3.2004", "0:10"), QStringLiteral("0:10"));
  EXPECT_EQ(column("InTemperature", "01.03.2004", "00:02"), QStringLiteral("21.5"));  // line 3, the header first

  // A file of nothing but rows already stored.
  ASSERT_TRUE(import(file));
  EXPECT_EQ(lastMessage(), QStringLiteral("0 records imported"));
  EXPECT_EQ(rows(), kLines);
}

TEST_F(HistoryFileImport, LineEnds) {
  const QByteArray crOnly = QByteArray(kHistoryTxt).replace("\r\n", "\r");
  const QByteArray lfOnly = QByteArray(kHistoryTxt).replace("\r\n", "\n");
  const QByteArray noLastEnd = kHistoryTxt.left(kHistoryTxt.size() - 2);
  struct Case {
    const char* name;
    QByteArray content;
    const char* message;
  };
  const Case cases[] = {{"CR", crOnly, "3 records imported"},
                        {"no end on the last line", noLastEnd, "3 records imported"},
                        {"LF", lfOnly, "3 records imported"}};
  for (const auto& c : cases) {
    exec(QStringLiteral("DELETE FROM History"));
    ASSERT_TRUE(import(c.content)) << c.name;
    EXPECT_EQ(lastMessage(), QString::fromLatin1(c.message)) << c.name;
  }
}

TEST_F(HistoryFileImport, BlankSeparatedFilesNeedTheFlagCleared) {
  const QByteArray blanks = "  1013.2  21.5 45 12.5 80 9.1 11.8 5.4 NNE 123.4 14:30 12.03.2004 \r\n";
  ASSERT_TRUE(import(blanks, /*tab=*/false));
  EXPECT_EQ(lastMessage(), QStringLiteral("1 records imported"));
  ASSERT_TRUE(import(blanks, /*tab=*/true));  // one field in TAB mode
  EXPECT_EQ(lastMessage(), QStringLiteral("0 records imported"));
}

TEST_F(HistoryFileImport, ThirteenFieldLinesInJanuaryForDecember) {
  t.clock.set(at(2027, 1, 2, 9, 0));
  const QByteArray copied =
      "Sat\t31/12\t23:30\tWSW\t11\t15\t17.5\t9.8\t61\t-\t-\t1.2\t1008.5\r\n"
      "Sat\t31/12\t23:00\t-\t9\t13\t17.9\t9.9\t60\t-\t-\t1.2\t1008.6\r\n";
  ASSERT_TRUE(import(copied));
  EXPECT_EQ(lastMessage(), QStringLiteral("2 records imported"));
  EXPECT_EQ(column("DateRead", "31.12.2027", "23:30"), QStringLiteral("2027-12-31 23:30:00"));
  EXPECT_EQ(column("Rain24Hr", "31.12.2027", "23:30"), QStringLiteral("1.2"));
  EXPECT_EQ(column("WindDir", "31.12.2027", "23:00"), QStringLiteral("<NULL>"));
}

TEST_F(HistoryFileImport, GarbageIsSkipped) {
  QByteArray garbage;
  for (int i = 0; i < 20000; ++i) garbage.append(static_cast<char>((i * 7919) % 256));
  garbage += "\r31.02.2004\t\t\t\t\t\t\t\t\t\t14:30\t31.02.2004\r";
  garbage += "1\t2\t3\t4\t5\t6\t7\t8\tN\t9\t25:61\t12.03.2004\r";
  garbage += QByteArray(1024 * 1024, 'z');  // one line as long as a line may be
  garbage += "\r" + kHistoryTxt;
  ASSERT_TRUE(import(garbage));
  EXPECT_EQ(lastMessage(), QStringLiteral("3 records imported"));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(HistoryFileImport, ALineWithANumberThatIsNotFiniteIsSkipped) {
  struct Case {
    int field;  // 1-based, of the 12 fields
    const char* text;
  };
  const Case cases[] = {{1, "1e400"}, {4, "nan"}, {8, "-inf"}, {10, "Infinity"}, {5, " N a N"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    exec(QStringLiteral("DELETE FROM History"));
    t.ui.messages.clear();
    QList<QByteArray> bad = QByteArray("1013\t21\t45\t12\t80\t9\t11\t5\tN\t1\t15:00\t12.03.2004").split('\t');
    bad[c.field - 1] = c.text;
    QByteArray content = kHistoryTxt;
    content += bad.join('\t') + "\r\n";
    content += "1013\t21\t45\t12\t80\t9\t11\t5\tN\t1\t15:05\t12.03.2004\r\n";
    EXPECT_TRUE(import(content));
    EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
    EXPECT_EQ(lastMessage(), QStringLiteral("4 records imported"));
    EXPECT_EQ(column("Pressure", QStringLiteral("12.03.2004"), QStringLiteral("15:00")), QStringLiteral("<no row>"));
    EXPECT_EQ(column("Pressure", QStringLiteral("12.03.2004"), QStringLiteral("15:05")), QStringLiteral("1013"));
  }
}

// Every connection this process opens while it lives can grow its database
// to `pages` pages and no further: "database or disk is full", as on a
// full disk, made small. (max_page_count is a setting of the connection,
// not of the file, so it is set as each connection opens.)
class PageLimit {
 public:
  explicit PageLimit(int pages) {
    limit() = pages;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&apply));
  }
  ~PageLimit() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&apply)); }
  PageLimit(const PageLimit&) = delete;
  PageLimit& operator=(const PageLimit&) = delete;

 private:
  static int& limit() {
    static int pages = 0;
    return pages;
  }
  static int apply(sqlite3* db, char**, const sqlite3_api_routines*) {
    const QByteArray pragma = "PRAGMA max_page_count = " + QByteArray::number(limit());
    return sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
  }
};

// The disk fills in the middle of a long file: the batch being written is
// lost with the failure, the batches before it are kept, and the report
// says how many records are stored, which is what the database holds.
TEST_F(HistoryFileImport, AFullDiskSaysHowManyRecordsAreStored) {
  NEPHELON_SQLITE_ONLY();        // the file's size limit stands for the full disk
  constexpr int kLines = 60000;  // several batches before the disk is full
  QByteArray content;
  for (int i = 0; i < kLines; ++i) {
    const auto c = at(2010, 1, 1).addMinutes(5.0 * i).civil();
    content += QStringLiteral("1013.2\t21.5\t45\t12.5\t80\t9.1\t11.8\t5.4\tNNE\t%1\t%2:%3\t%4.%5.%6\r\n")
                   .arg(i)
                   .arg(c.hour, 2, 10, QChar(u'0'))
                   .arg(c.minute, 2, 10, QChar(u'0'))
                   .arg(c.day, 2, 10, QChar(u'0'))
                   .arg(c.month, 2, 10, QChar(u'0'))
                   .arg(c.year)
                   .toLatin1();
  }
  const QString file = t.writeFile(QStringLiteral("History.txt"), content);
  bool read = true;
  {
    const PageLimit full(1500);
    read = importHistoryFile(t.env, dbPath, file, 1, true);
  }
  EXPECT_FALSE(read);
  EXPECT_TRUE(t.ui.messages.empty());  // no count box
  ASSERT_EQ(t.errors.reports.size(), 1u);
  const QString report = t.errors.reports[0];
  EXPECT_TRUE(report.startsWith(QStringLiteral("Update Database Error: \r\ndatabase or disk is full (line ")))
      << report.toStdString();
  static const QRegularExpression stored(QStringLiteral("; (\\d+) records imported and stored before it \\((.*)\\)$"));
  const auto m = stored.match(report);
  ASSERT_TRUE(m.hasMatch()) << report.toStdString();
  EXPECT_EQ(m.captured(2), dbPath) << report.toStdString();
  const qint64 said = m.captured(1).toLongLong();
  EXPECT_EQ(said, rows()) << report.toStdString();
  EXPECT_GT(said, 0) << "the batches before the full one are kept";
  EXPECT_LT(said, kLines);
  EXPECT_TRUE(insertTrigger()) << "the failed batch keeps the summary's trigger";
  EXPECT_EQ(unsummedDays(), 0);
}

// An import's batch goes without its commit, by a rollback or by a crash of
// the program, while another connection looks on: the summary's insert
// trigger is there throughout, and the rows are gone with the batch.
TEST_F(HistoryFileImport, ABatchThatIsNotCommittedKeepsTheSummarysTrigger) {
  NEPHELON_SQLITE_ONLY();  // the trigger's text in the file's schema
  const auto rowOf = [](int minute) {
    HistoryRow row;
    row.sourceId = 1;
    row.pressure = 1013;
    row.when = at(2010, 1, 1).addMinutes(minute);
    return row;
  };
  const auto writeBatch = [&](ImportWriter& writer) {
    for (int minute = 0; minute < 50; ++minute) {
      const HistoryRow row = rowOf(minute);
      if (!writer.exists(row.sourceId, row.when).ok() || !writer.insert(row).ok()) return false;
    }
    return true;
  };
  {
    const Database db = open();
    ImportWriter writer(db);
    ASSERT_TRUE(writeBatch(writer));
    EXPECT_TRUE(insertTrigger()) << "another connection, during the batch";
  }  // rolled back
  EXPECT_TRUE(insertTrigger()) << "after the rollback";
  EXPECT_EQ(testing::historyRows(open()), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Database db = open();
    // A cache of a few pages: the batch's, the dropped trigger's among them,
    // reach the file before the crash.
    if (!db.executeNative(QStringLiteral("PRAGMA cache_size = 2"))) _exit(2);
    ImportWriter writer(db);
    _exit(writeBatch(writer) ? 0 : 1);  // no rollback: a crash
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A writer's connection first: it rolls back what the crash left.
  EXPECT_EQ(testing::historyRows(open()), 0);
  EXPECT_TRUE(insertTrigger()) << "after the crash";

  // The trigger still marks another program's row.
  exec(
      QStringLiteral("INSERT INTO History (DateText, TimeText, DateRead, SourceID) VALUES"
                     " ('01.01.2010', '00:00', '2010-01-01 00:00:00', 1)"));
  EXPECT_EQ(testing::scalar(open(), QStringLiteral("SELECT count(*) FROM HistoryDaysStale")) +
                testing::scalar(open(), QStringLiteral("SELECT count(*) FROM HistoryDays")),
            1);
}

TEST_F(HistoryFileImport, FailuresAreReportedOnce) {
  struct Case {
    const char* name;
    QString database;
    QString file;
    const char* startOfReport;
  };
  const QString file = t.writeFile(QStringLiteral("History.txt"), kHistoryTxt);
  const Case cases[] = {
      {"missing file", dbPath, t.path(QStringLiteral("nope.txt")), "Update Database Error: \r\n"},
      {"missing database", t.path(QStringLiteral("nope.db")), file, "Update Database Error: \r\n"},
  };
  for (const auto& c : cases) {
    t.errors.reports.clear();
    EXPECT_FALSE(importHistoryFile(t.env, c.database, c.file, 1, true)) << c.name;
    ASSERT_EQ(t.errors.reports.size(), 1u) << c.name;
    EXPECT_TRUE(t.errors.reports[0].startsWith(QString::fromLatin1(c.startOfReport))) << c.name;
    EXPECT_GT(t.errors.reports[0].size(), 26) << c.name;  // with the description
  }
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_EQ(t.ui.busyDepth, 0);
  EXPECT_EQ(rows(), 0);
}

TEST_F(HistoryFileImport, EmptyPathsDoNothing) {
  const QString file = t.writeFile(QStringLiteral("History.txt"), kHistoryTxt);
  EXPECT_FALSE(importHistoryFile(t.env, dbPath, QString(), 1, true));
  EXPECT_FALSE(importHistoryFile(t.env, QString(), file, 1, true));
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(t.ui.maxBusyDepth, 0);
}

TEST_F(HistoryFileImport, TheSourceTypePicksTheImporter) {
  const QString file = t.writeFile(QStringLiteral("History.txt"), kHistoryTxt);
  // Type 1 reads a METAR page: a history file holds no row of one.
  ASSERT_TRUE(importForSource(t.env, dbPath, file, 1, 1));
  EXPECT_EQ(lastMessage(), QStringLiteral("0 records imported"));
  // Type 0, Heavy Weather: TAB-separated.
  ASSERT_TRUE(importForSource(t.env, dbPath, file, 1, 0));
  EXPECT_EQ(lastMessage(), QStringLiteral("3 records imported"));
}

}  // namespace
}  // namespace nephelon

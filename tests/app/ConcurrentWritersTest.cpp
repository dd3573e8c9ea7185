// Several writers on one database at once, as real processes: two
// `nephelon --once` started together (cron beside cron), and `--once` while a
// long `nephelon import` runs in another process.

#include "MainFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace nephelon {
namespace {

using testing::at;
using testing::MainFixture;
using testing::Station;

class ConcurrentWritersTest : public MainFixture {
 protected:
  struct Run {
    int exitCode = -1;
    QString out;
    QString err;
  };

  [[nodiscard]] std::unique_ptr<QProcess> start(const QStringList& args) const {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), t.path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.path(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), t.path(QStringLiteral("home/.local/share")));
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(NEPHELON_BIN), args + QStringList{QStringLiteral("--config"), configPath});
    return p;
  }
  static Run finish(QProcess& p) {
    EXPECT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  // Sources 0..n-1, each with a current-data file of its own.
  void addStations(int n) {
    const Station now{DateTime::fromQDateTime(QDateTime::currentDateTime())};
    for (int i = 0; i < n; ++i) {
      addSource(i, QStringLiteral("Station %1").arg(i), writeStation(QStringLiteral("station%1.lst").arg(i), now));
    }
  }

  // The latest 10-minute boundary: --once stamps its readings with it.
  [[nodiscard]] static qint64 boundary() { return QDateTime::currentSecsSinceEpoch() / 600; }

  [[nodiscard]] qint64 count(const QString& where = QString()) const {
    auto rs = open().query(QStringLiteral("SELECT Count(*) FROM History") + where);
    EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
    return rs ? rs.value().integer(0).valueOr(-1) : -1;
  }
};

// Each --once tests for its minute and then inserts. Two started together
// while another writer holds the lock (an import's batch, a third run) both
// found nothing, waited for the lock and both inserted. Now whichever gets
// the lock first logs a source and the other finds its row: each minute is
// stored once, and each source is reported "logged" by exactly one run. The
// same holds on a database made before the unique index, where only the
// write lock taken before the test keeps the two apart.
TEST_F(ConcurrentWritersTest, TwoOnceRunsStartedTogetherStoreEachMinuteOnce) {
  constexpr int kSources = 5;
  constexpr int kHoldMillis = 1000;  // long enough for both to reach their first write
  addStations(kSources);
  struct Case {
    const char* name;
    const char* schemaChange;
  };
  const Case cases[] = {
      {"made by create-db", nullptr},
      {"made before the unique index",
       "DROP INDEX HistoryBySourceAndDate; CREATE INDEX HistoryBySourceAndDate ON History (SourceID, DateRead)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.schemaChange) {
      for (const QString& statement : QString::fromLatin1(c.schemaChange).split(u';')) exec(statement.trimmed());
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      exec(QStringLiteral("DELETE FROM History"));
      const qint64 due = boundary();
      std::unique_ptr<QProcess> first;
      std::unique_ptr<QProcess> second;
      {
        const Database other = open();
        Transaction lock = other.transaction();
        ASSERT_TRUE(lock.ok()) << lock.error().toStdString();
        first = start({QStringLiteral("--once")});
        second = start({QStringLiteral("--once")});
        QThread::msleep(kHoldMillis);
      }  // rolled back: both runs go on
      const Run a = finish(*first);
      const Run b = finish(*second);
      if (boundary() != due) continue;  // astride a boundary both rightly log
      ASSERT_EQ(a.exitCode, 0) << a.out.toStdString() << a.err.toStdString();
      ASSERT_EQ(b.exitCode, 0) << b.out.toStdString() << b.err.toStdString();
      EXPECT_EQ(count(), kSources) << a.out.toStdString() << b.out.toStdString();
      for (int i = 0; i < kSources; ++i) {
        const auto loggedBy = [&](const Run& r) {
          const QString line = QStringLiteral("source %1 Station %1: reading of ").arg(i);
          const qsizetype from = r.out.indexOf(line);
          return from >= 0 && r.out.mid(from, r.out.indexOf(u'\n', from) - from).endsWith(QStringLiteral(" logged"));
        };
        EXPECT_NE(loggedBy(a), loggedBy(b)) << "source " << i << "\n" << a.out.toStdString() << b.out.toStdString();
      }
      break;
    }
  }
}

// A long import holds the write lock batch after batch. A writer that finds
// it taken announces that it waits, and the import lets it in before its
// next batch: every --once logs, and every source add and favourite add
// (single statements outside a transaction) is stored, each within about a
// batch, not after its whole busy timeout (or not at all, when the import
// kept taking the lock back first).
TEST_F(ConcurrentWritersTest, WritersGetInWhileALongImportRuns) {
  constexpr int kSources = 3;
  constexpr int kRuns = 4;
  constexpr qint64 kLines = 1500000;  // several seconds of import
  addStations(kSources);
  // The import's rows go to a source of their own, years before today.
  const QString history = t.path(QStringLiteral("History.txt"));
  {
    QFile f(history);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray chunk;
    char line[160];
    const DateTime start = at(1990, 1, 1);
    for (qint64 i = 0; i < kLines; ++i) {
      const auto c = start.addMinutes(5.0 * static_cast<double>(i)).civil();
      const int n = std::snprintf(line, sizeof line,
                                  "1013.2\t21.5\t45\t%.1f\t80\t9.1\t11.8\t5.4\tNNE\t1.2\t%02d:%02d\t%02d.%02d.%04d\r\n",
                                  static_cast<double>(i % 300) / 10.0, c.hour, c.minute, c.day, c.month, c.year);
      chunk.append(line, n);
      if (chunk.size() > (1 << 20)) {
        ASSERT_EQ(f.write(chunk), chunk.size());
        chunk.clear();
      }
    }
    ASSERT_EQ(f.write(chunk), chunk.size());
  }
  const QString importing = QStringLiteral(" WHERE SourceID = 0 AND DateRead < '2020-01-01'");
  auto import = start(
      {QStringLiteral("import"), QStringLiteral("--source"), QStringLiteral("0"), QStringLiteral("--tab"), history});
  ASSERT_TRUE(import->waitForStarted(10000));
  QElapsedTimer waited;
  waited.start();
  while (count(importing) == 0 && waited.elapsed() < 10000) QThread::msleep(20);
  ASSERT_GT(count(importing), 0) << "the import never began to write";

  const QString extraFile = writeStation(QStringLiteral("extra.lst"), Station{at(2026, 1, 1)});
  for (int run = 0; run < kRuns; ++run) {
    const QStringList writers[] = {
        {QStringLiteral("--once")},
        {QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Extra %1").arg(run),
         QStringLiteral("--file"), extraFile},
        {QStringLiteral("favourite"), QStringLiteral("add"), QStringLiteral("Favourite %1").arg(run),
         QStringLiteral("--trace"), QStringLiteral("Station 1:1")},
    };
    for (const QStringList& writer : writers) {
      SCOPED_TRACE(writer.join(u' ').toStdString());
      QElapsedTimer took;
      took.start();
      auto process = start(writer);
      const Run r = finish(*process);
      EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
      EXPECT_LT(took.elapsed(), 3000) << "waited for the lock far longer than one batch";
      ASSERT_EQ(import->state(), QProcess::Running) << "the import ended before this run: make the file longer";
    }
  }
  EXPECT_EQ(count(QStringLiteral(" WHERE SourceID < %1 AND DateRead > '2020-01-01'").arg(kSources)), kSources);
  const auto rows = [&](const QString& sql) {
    auto rs = open().query(sql);
    EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
    return rs ? rs.value().integer(0).valueOr(-1) : -1;
  };
  EXPECT_EQ(rows(QStringLiteral("SELECT Count(*) FROM Sources WHERE Left(SourceName, 6) = 'Extra '")), kRuns);
  EXPECT_EQ(rows(QStringLiteral("SELECT Count(*) FROM Favorites WHERE Left(FavName, 10) = 'Favourite '")), kRuns);
  import->kill();
  import->waitForFinished(10000);
}

// Installations writing at once: the same file imported into one source by
// three runs together (one station, three machines) beside a fourth run
// importing another source. Every reading is stored once, none lost.
TEST_F(ConcurrentWritersTest, ImportsOfOneSourceAtOnceStoreEachReadingOnce) {
  constexpr int kLines = 3000;
  addStations(2);
  const auto historyFile = [&](const QString& name, const DateTime& start) {
    QByteArray text;
    char line[160];
    for (int i = 0; i < kLines; ++i) {
      const auto c = start.addMinutes(10.0 * i).civil();
      const int n = std::snprintf(line, sizeof line,
                                  "1013.2\t21.5\t45\t%.1f\t80\t9.1\t11.8\t5.4\tNNE\t1.2\t%02d:%02d\t%02d.%02d.%04d\r\n",
                                  (i % 300) / 10.0, c.hour, c.minute, c.day, c.month, c.year);
      text.append(line, n);
    }
    return t.writeFile(name, text);
  };
  const QString garden = historyFile(QStringLiteral("garden.txt"), at(2015, 1, 1));
  const QString hill = historyFile(QStringLiteral("hill.txt"), at(2015, 1, 1));
  std::vector<std::unique_ptr<QProcess>> runs;
  for (int i = 0; i < 3; ++i) {
    runs.push_back(start(
        {QStringLiteral("import"), QStringLiteral("--source"), QStringLiteral("0"), QStringLiteral("--tab"), garden}));
  }
  runs.push_back(start(
      {QStringLiteral("import"), QStringLiteral("--source"), QStringLiteral("1"), QStringLiteral("--tab"), hill}));
  for (auto& p : runs) {
    const Run r = finish(*p);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  }
  EXPECT_EQ(count(QStringLiteral(" WHERE SourceID = 0")), kLines);
  EXPECT_EQ(count(QStringLiteral(" WHERE SourceID = 1")), kLines);
  auto distinct =
      open().query(QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT SourceID, DateRead FROM History) AS d"));
  ASSERT_TRUE(distinct.ok());
  EXPECT_EQ(distinct.value().integer(0).value(), 2 * kLines);
}

}  // namespace
}  // namespace nephelon

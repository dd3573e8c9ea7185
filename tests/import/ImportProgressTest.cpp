// Progress and Cancel of the two importers over real files and a real
// database: the calls, what a cancelled import leaves, and that importing
// the file again stores every reading exactly once.

#include "ImportHistoryFixture.h"
#include "db/DbFixture.h"
#include "import/HistoryFileImport.h"
#include "import/MetarPageImport.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;
using testing::historyOfMinutes;
using testing::historyRows;
using testing::repeatedMinutes;

constexpr int kLines = 3000;

class ImportProgressTest : public testing::DbFixture {
 protected:
  // A callback that records each call and stops at call stopAt (from 1;
  // 0 never).
  ImportProgressCallback recorder(int stopAt) {
    return [this, stopAt](const ImportProgress& p) {
      calls.push_back(p);
      return stopAt == 0 || static_cast<int>(calls.size()) < stopAt;
    };
  }
  std::vector<ImportProgress> calls;
};

TEST_F(ImportProgressTest, TheCallsGrowWithTheFile) {
  const QString file = t.writeFile(QStringLiteral("History.txt"), historyOfMinutes(kLines));
  const ImportResult r = importHistoryFile(t.env, dbPath, file, 1, true, recorder(0));
  EXPECT_EQ(r.end, ImportEnd::Completed);
  EXPECT_EQ(r.imported, kLines);
  // One call per kProgressLines lines of the file, the header included.
  ASSERT_EQ(calls.size(), static_cast<std::size_t>((kLines + 1) / ImportProgressMeter::kProgressLines));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_GT(calls[i].share, i == 0 ? 0.0 : calls[i - 1].share) << i;
    EXPECT_LT(calls[i].share, 1.0) << i;
    // Call n comes before line n * kProgressLines is read; every line but
    // the header is a new reading.
    EXPECT_EQ(calls[i].imported, static_cast<int>(i + 1) * ImportProgressMeter::kProgressLines - 2) << i;
  }
  ASSERT_EQ(t.ui.messages.size(), 1U);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("3000 records imported"));
}

TEST_F(ImportProgressTest, ACancelledHistoryImportKeepsWhatItReadAndTheNextOneAddsTheRest) {
  const QString file = t.writeFile(QStringLiteral("History.txt"), historyOfMinutes(kLines));
  const ImportResult first = importHistoryFile(t.env, dbPath, file, 1, true, recorder(3));
  EXPECT_EQ(first.end, ImportEnd::Cancelled);
  ASSERT_EQ(calls.size(), 3U);
  // Stopped where it was asked to: what it had inserted is committed.
  EXPECT_EQ(first.imported, calls.back().imported);
  EXPECT_GT(first.imported, 0);
  EXPECT_EQ(historyRows(open()), first.imported);
  EXPECT_TRUE(t.ui.messages.empty());  // no count for an import that did not finish
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(t.ui.busyDepth, 0);

  calls.clear();
  const ImportResult second = importHistoryFile(t.env, dbPath, file, 1, true, recorder(0));
  EXPECT_EQ(second.end, ImportEnd::Completed);
  EXPECT_EQ(first.imported + second.imported, kLines);
  EXPECT_EQ(historyRows(open()), kLines);
  EXPECT_EQ(repeatedMinutes(open()), 0);
  ASSERT_EQ(t.ui.messages.size(), 1U);
  EXPECT_EQ(t.ui.messages[0].text, QString::number(second.imported) + QStringLiteral(" records imported"));
}

// One row of a METAR page, newest first from 23:50 of the heading's day.
QByteArray metarRow(int i) {
  const int minute = 23 * 60 + 50 - i * 10;
  const QByteArray time = QByteArray::number(minute / 60).rightJustified(2, '0') + ':' +
                          QByteArray::number(minute % 60).rightJustified(2, '0');
  return "<td align=\"left\" width=1>Mon " + time +
         " EDT</td>\r\n"
         "<td class=\"text_wind\">NNE</td>\r\n<td class=\"text_wind\">15</td>\r\n<td class=\"text_gust\">20</td>\r\n"
         "<td class=\"text_tempdb\">21.5</td>\r\n<td class=\"text_tempdp\">12.3</td>\r\n"
         "<td align=\"right\">19.8</td>\r\n<td align=\"right\">65</td>\r\n<td align=\"right\">1.2</td>\r\n"
         "<td align=\"right\">0.4</td>\r\n<td align=\"right\">&nbsp;</td>\r\n<td align=\"right\">1013.2</td>\r\n"
         "</tr><tr>\r\n";
}

TEST_F(ImportProgressTest, ACancelledPageImportStoresWholeRowsAndTheNextOneAddsTheRest) {
  t.clock.set(at(2004, 3, 3, 10, 0));
  constexpr int kRows = 140;  // 23:50 back to 00:40 of one day
  QByteArray page = "<html><body>\r\n<span style=\"font-size: 3px;\">Monday March 1, 2004</span>\r\n<table>\r\n";
  for (int i = 0; i < kRows; ++i) page += metarRow(i);
  page += "</table>\r\n";
  const QString file = t.writeFile(QStringLiteral("metar.htm"), page);

  const ImportResult first = importMetarPage(t.env, dbPath, file, 4, recorder(2));
  EXPECT_EQ(first.end, ImportEnd::Cancelled);
  EXPECT_GT(first.imported, 0);
  EXPECT_LT(first.imported, kRows);
  EXPECT_EQ(historyRows(open()), first.imported);
  EXPECT_TRUE(t.ui.messages.empty());

  calls.clear();
  const ImportResult second = importMetarPage(t.env, dbPath, file, 4, recorder(0));
  EXPECT_EQ(second.end, ImportEnd::Completed);
  EXPECT_EQ(first.imported + second.imported, kRows);
  EXPECT_EQ(historyRows(open()), kRows);
  EXPECT_EQ(repeatedMinutes(open()), 0);
  EXPECT_TRUE(t.errors.reports.empty());
}

}  // namespace
}  // namespace nephelon

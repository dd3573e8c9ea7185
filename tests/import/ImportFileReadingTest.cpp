// How both importers read their file: LF-only line ends, lines too long to
// hold, and names that are no regular file.

#include "db/DbFixture.h"
#include "import/HistoryFileImport.h"
#include "import/MetarPageImport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nephelon {
namespace {

using testing::at;

const QByteArray kHistory =
    "Pressure\tIn Temp\tIn Hum\tOut Temp\tOut Hum\tDewpoint\tWindchill\tWind\tDir\tRain\tTime\tDate\n"
    "1013.2\t21.5\t45\t12.5\t80\t9.1\t11.8\t5.4\tNNE\t123.4\t14:30\t12.03.2004\n"
    "1013.0\t21.4\t45\t12.1\t81\t8.9\t11.2\t3.1\t---\t123.4\t14:35\t12.03.2004\n";

// A saved page with a date heading and two rows of the observations table,
// every line ended by LF alone.
QByteArray metarPage() {
  QByteArray page = "<html><body>\n<span style=\"font-size: 3px;\">Monday March 1, 2004</span>\n<table>\n";
  for (const char* time : {"00:30", "00:00"}) {
    page += QByteArray("<td align=\"left\" width=1>Mon ") + time + " EDT</td>\n";
    page += "<td class=\"text_wind\">NNE</td>\n<td class=\"text_wind\">15</td>\n<td class=\"text_gust\">20</td>\n";
    page += "<td class=\"text_tempdb\">21.5</td>\n<td class=\"text_tempdp\">12.3</td>\n";
    page += "<td align=\"right\">19.8</td>\n<td align=\"right\">65</td>\n<td align=\"right\">1.2</td>\n";
    page += "<td align=\"right\">0.4</td>\n<td align=\"right\">&nbsp;</td>\n<td align=\"right\">1013.2</td>\n";
    page += "</tr><tr>\n";
  }
  return page + "</table>\n";
}

class ImportFileReading : public testing::DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    t.clock.set(at(2004, 3, 3, 10, 0));
  }
  bool importHistory(const QString& file) { return importHistoryFile(t.env, dbPath, file, 1, true); }
  bool importMetar(const QString& file) { return importMetarPage(t.env, dbPath, file, 4); }
  QString lastMessage() const { return t.ui.messages.empty() ? QString() : t.ui.messages.back().text; }
  qint64 rows() const {
    return open().query(QStringLiteral("SELECT Count(*) AS n FROM History")).value().integer("n").value();
  }
};

TEST_F(ImportFileReading, LineFeedEndsALine) {
  ASSERT_TRUE(importHistory(t.writeFile(QStringLiteral("History.txt"), kHistory)));
  EXPECT_EQ(lastMessage(), QStringLiteral("2 records imported"));
  ASSERT_TRUE(importMetar(t.writeFile(QStringLiteral("metar.htm"), metarPage())));
  EXPECT_EQ(lastMessage(), QStringLiteral("2 records imported"));
  EXPECT_EQ(rows(), 4);
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(ImportFileReading, FilesThatCannotBeReadAreReportedByName) {
  const QString fifo = t.path(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);  // no writer ever comes
  // The long line comes after a good record, which stays imported.
  const QString longLine =
      t.writeFile(QStringLiteral("long.txt"), kHistory + QByteArray(2 * 1024 * 1024, '\t') + "\n" + kHistory);
  struct Case {
    QString file;
    QString reason;
  };
  for (const Case& c : {Case{fifo, QStringLiteral("Not a regular file: ") + fifo},
                        Case{longLine, QStringLiteral("Line 4 is longer than 1048576 bytes: ") + longLine}}) {
    for (const bool metar : {false, true}) {
      SCOPED_TRACE(c.file.toStdString() + (metar ? " (METAR page)" : " (history file)"));
      t.errors.reports.clear();
      t.ui.messages.clear();
      const qint64 before = rows();
      EXPECT_FALSE(metar ? importMetar(c.file) : importHistory(c.file));
      ASSERT_EQ(t.errors.reports.size(), 1u);
      // The report says how many records of this import the database holds.
      EXPECT_EQ(t.errors.reports[0], QStringLiteral("Update Database Error: \r\n") + c.reason + QStringLiteral("; ") +
                                         QString::number(rows() - before) +
                                         QStringLiteral(" records imported and stored before it (") + dbPath + u')');
      EXPECT_TRUE(t.ui.messages.empty());
    }
  }
  EXPECT_EQ(rows(), 2);
}

}  // namespace
}  // namespace nephelon

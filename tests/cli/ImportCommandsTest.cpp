// nephelon import as a user runs it: the source's type picks the importer,
// FILE defaults to the source's stored import file, and the old flags must
// agree with the type.

#include "cli/ProgramFixture.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::ProgramRun;

// The station's history export: TAB-separated, 12 fields.
QByteArray historyLine(const char* time) {
  return QByteArray("1013.2\t21.5\t45\t12.5\t80\t9.1\t11.8\t5.4\tNNE\t123.4\t") + time + "\t12.03.2004\r\n";
}

// A saved METAR page of today with one row, its time cell's day name at
// characters 26 to 28 and its time at 30 to 34.
QByteArray metarPageOfToday() {
  const QString heading = QLocale(QLocale::English).toString(QDate::currentDate(), QStringLiteral("dddd MMMM d, yyyy"));
  QByteArray page = "<html><body>\r\n<span style=\"font-size: 3px;\">" + heading.toUtf8() + "</span>\r\n<table>\r\n";
  page += "<td align=\"left\" width=1>" + heading.left(3).toUtf8() + " 00:30 EDT</td>\r\n";
  page += "<td class=\"text_wind\">NNE</td>\r\n<td class=\"text_wind\">15</td>\r\n<td class=\"text_gust\">20</td>\r\n";
  page += "<td class=\"text_tempdb\">21.5</td>\r\n<td class=\"text_tempdp\">12.3</td>\r\n";
  page += "<td align=\"right\">19.8</td>\r\n<td align=\"right\">65</td>\r\n<td align=\"right\">1.2</td>\r\n";
  page += "<td align=\"right\">0.4</td>\r\n<td align=\"right\">&nbsp;</td>\r\n<td align=\"right\">1013.2</td>\r\n";
  page += "</tr></table></body></html>\r\n";
  return page;
}

class ImportCommands : public testing::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    historyFile = t.writeFile(QStringLiteral("History.txt"), historyLine("14:30") + historyLine("14:35"));
    // The stored import file holds one reading more.
    storedFile =
        t.writeFile(QStringLiteral("stored.txt"), historyLine("14:30") + historyLine("14:35") + historyLine("14:40"));
    const QString page = t.writeFile(QStringLiteral("metar.htm"), metarPageOfToday());
    exec(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, DataID, LogMultiple, ImportFilename) "
                        "VALUES (0, 'Roof', 0, 0, 1, '%1'), (1, 'Airport', 1, 1, 1, '%2')")
             .arg(storedFile, page));
  }
  [[nodiscard]] qint64 rowsOf(int source) const {
    return count(QStringLiteral("SELECT Count(*) FROM History WHERE SourceID = %1").arg(source));
  }
  QString historyFile;
  QString storedFile;
};

TEST_F(ImportCommands, TheSourceTypePicksTheImporterAndTheFile) {
  // In order: each run sees the rows of the runs before it.
  struct Case {
    QStringList args;
    const char* out;
    qint64 roofRows;
    qint64 airportRows;
  };
  const QString src = QStringLiteral("--source");
  const Case cases[] = {
      // A Heavy Weather source's file is TAB-separated without being told.
      {{QStringLiteral("import"), src, QStringLiteral("0"), historyFile}, "2 records imported\n", 2, 0},
      // Without FILE, the source's stored import file.
      {{QStringLiteral("import"), src, QStringLiteral("0")}, "1 records imported\n", 3, 0},
      // An RSS source's file is a METAR page.
      {{QStringLiteral("import"), src, QStringLiteral("1")}, "1 records imported\n", 3, 1},
      // Flags that agree with the type still work.
      {{QStringLiteral("import"), src, QStringLiteral("0"), historyFile, QStringLiteral("--tab")},
       "0 records imported\n",
       3,
       1},
      {{QStringLiteral("import"), src, QStringLiteral("1"), QStringLiteral("--metar")}, "0 records imported\n", 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString::fromLatin1(c.out));
    EXPECT_EQ(rowsOf(0), c.roofRows);
    EXPECT_EQ(rowsOf(1), c.airportRows);
  }
}

TEST_F(ImportCommands, AFlagThatContradictsTheTypeIsRefusedNamingIt) {
  struct Case {
    QStringList args;
    const char* typeNamed;
  };
  const QString src = QStringLiteral("--source");
  const Case cases[] = {
      {{QStringLiteral("import"), src, QStringLiteral("0"), historyFile, QStringLiteral("--metar")},
       "\"Heavy Weather\" source (type 0)"},
      {{QStringLiteral("import"), src, QStringLiteral("1"), QStringLiteral("--tab")}, "\"RSS (xml)\" source (type 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.typeNamed))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM History")), 0);
}

TEST_F(ImportCommands, ASourceWithoutAnImportFileNeedsFile) {
  exec(QStringLiteral("UPDATE Sources SET ImportFilename = NULL WHERE SourceID = 0"));
  const ProgramRun r = run({QStringLiteral("import"), QStringLiteral("--source"), QStringLiteral("0")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("no import file"))) << r.err.toStdString();
}

}  // namespace
}  // namespace nephelon

/*
 * Runs the import command on a fixture database and checks its exit status, its standard output
 * and the number of stored rows. Status 0 is a finished import, even of no records, 1 an import
 * that could not be done, and 2 a command line that is wrong or contradicts the source's type.
 * Each run builds its own context from the same configuration file, so only the database carries
 * over from one run to the next.
 */
#include "cli/Arguments.h"
#include "cli/ImportCommands.h"
#include "cli/RunContext.h"
#include "db/DbFixture.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

class ImportCommand : public testing::DbFixture {
 protected:
  void SetUp() override {
    // The base class has to set up first, as the inserts and dbPath below depend on it.
    DbFixture::SetUp();
    exec(
        QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, DataID, LogMultiple) "
                       "VALUES (3, 'Roof', 0, 3, 1)"));
    exec(
        QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, DataID, LogMultiple) "
                       "VALUES (4, 'Airport', 1, 4, 1)"));
    config = t.writeFile(QStringLiteral("Nephelon.conf"), "[Data]\nDatabase=" + dbPath.toUtf8() + "\n");
  }
  // Runs the command; its standard output in out.
  int run(const QStringList& words, std::string& out) {
    RunContext context(config);
    // The first list holds the options that take a value, the second the plain flags; other words,
    // such as the file name, stand alone.
    const Arguments args(words, {QStringLiteral("--source"), QStringLiteral("--config")},
                         {QStringLiteral("--metar"), QStringLiteral("--tab")});
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // int.
    EXPECT_TRUE(args.ok()) << args.error().toStdString();
    ::testing::internal::CaptureStdout();
    const int status = importCommand(context, args);
    // This also ends the capture, which must happen before the next run starts another.
    out = ::testing::internal::GetCapturedStdout();
    return status;
  }
  qint64 rows() const {
    return open().query(QStringLiteral("SELECT Count(*) AS n FROM History")).value().integer("n").value();
  }
  QString config;
};

TEST_F(ImportCommand, ImportsAndPrintsTheCount) {
  const QString file = t.writeFile(QStringLiteral("History.txt"),
                                   "1013.2\t21.5\t45\t12.5\t80\t9.1\t11.8\t5.4\tNNE\t123.4\t14:30\t12.03.2004\r\n"
                                   "1013.0\t21.4\t45\t12.1\t81\t8.9\t11.2\t3.1\t---\t123.4\t14:35\t12.03.2004\r\n");
  std::string out;
  // A Heavy Weather source's history file is TAB-separated without a flag.
  EXPECT_EQ(run({QStringLiteral("--source"), QStringLiteral("3"), file}, out), 0);
  EXPECT_EQ(out, "2 records imported\n");
  EXPECT_EQ(rows(), 2);
  // The flag of older scripts agrees with the type, so it is taken.
  EXPECT_EQ(run({QStringLiteral("--source"), QStringLiteral("3"), file, QStringLiteral("--tab")}, out), 0);
  // Both minutes are already stored for source 3, so the count is of rows added, not of lines
  // read.
  EXPECT_EQ(out, "0 records imported\n");
}

TEST_F(ImportCommand, ReadsAMetarPage) {
  const QString page = t.writeFile(QStringLiteral("page.htm"), "<html>\r\n<table>\r\n</table>\r\n");
  std::string out;
  EXPECT_EQ(run({QStringLiteral("--source"), QStringLiteral("4"), page, QStringLiteral("--metar")}, out), 0);
  // A page without any report is a success with nothing to add, not a failure.
  EXPECT_EQ(out, "0 records imported\n");
}

TEST_F(ImportCommand, FailuresAndBadCommandLines) {
  // The file exists, so cases that name it fail for another reason than a missing file.
  const QString file = t.writeFile(QStringLiteral("History.txt"), "x\r\n");
  struct Case {
    QStringList words;
    int status;
  };
  const Case cases[] = {
      {{QStringLiteral("--source"), QStringLiteral("3"), t.path(QStringLiteral("missing.txt"))}, 1},
      {{QStringLiteral("--source"), QStringLiteral("9"), file}, 1},  // no such source
      {{file}, 2},
      {{QStringLiteral("--source"), QStringLiteral("x"), file}, 2},
      {{QStringLiteral("--source"), QStringLiteral("3")}, 2},
      {{QStringLiteral("--source"), QStringLiteral("3"), file, QStringLiteral("--metar"), QStringLiteral("--tab")}, 2},
      // Flags that contradict the source's type.
      {{QStringLiteral("--source"), QStringLiteral("3"), file, QStringLiteral("--metar")}, 2},
      {{QStringLiteral("--source"), QStringLiteral("4"), file, QStringLiteral("--tab")}, 2},
      {{QStringLiteral("--source"), QStringLiteral("3"), file, file}, 2},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(run(c.words, out), c.status) << c.words.join(u' ').toStdString();
    // A failed run prints no count, not even "0 records imported".
    EXPECT_EQ(out, "") << c.words.join(u' ').toStdString();
  }
  // Checked once after the loop, so it covers every case together.
  EXPECT_EQ(rows(), 0);
}

}  // namespace
}  // namespace nephelon

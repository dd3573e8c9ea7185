/*
 * Checks the export that copies a template to a source's export file, putting the source's name,
 * its latest reading and the present time in place of the placeholders. Most tests write a
 * template, run the export and compare the resulting bytes exactly, line ends included. The rest
 * make the template or the target folder unusable and check that there is one report, that the
 * busy pointer is released and, where an earlier export still exists, that it is kept. The
 * template and the export file share a temporary folder, so a listing of it also shows leftovers.
 */
#include "export/RssExport.h"

#include "sources/Source.h"
#include "support/OrdinaryFileAccess.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nephelon {
namespace {

using testing::at;
using testing::OrdinaryFileAccess;
using testing::TestEnv;

const QString kTitle = QStringLiteral("RSS Data Export Error: \r\n");

class RssExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.dir.isValid());
    source.sourceName = QStringLiteral("Garden");
    source.exportFileName = t.path(QStringLiteral("garden.xml"));
    latest.readDate = at(2004, 3, 9, 6, 50);
    latest.temperatureOut = 12.5;
    latest.windChill = 11.2;
    latest.dewpoint = 4.25;
    latest.humidityOut = 63;
    latest.windSpeed = 5.399568;  // 10 km/h
    latest.windDirection = QStringLiteral("SSW");
    latest.rain24hr = 1.6;
    latest.barometer = 1013.2;
  }

  // Writes the same file each time, so a second call replaces the template of the first.
  [[nodiscard]] QString templateOf(const QByteArray& bytes) const {
    return t.writeFile(QStringLiteral("template.xml"), bytes);
  }

  [[nodiscard]] static QByteArray contents(const QString& path) {
    QFile f(path);
    // The marker keeps a missing file apart from an empty one, which is a valid export.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
  }

  // Exports through a template with these bytes and returns the export file.
  [[nodiscard]] QByteArray exported(const QByteArray& templateBytes) {
    // The result is kept in a variable and checked without leaving, so the file's bytes are
    // returned even after a failure.
    const bool ok = exportRSS(t.env, templateOf(templateBytes), source, latest);
    EXPECT_TRUE(ok);
    // The streamed part is evaluated only when the check fails, and then there is a report for
    // front() to return.
    EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
    return contents(source.exportFileName);
  }

  TestEnv t;
  Source source;
  Reading latest;  // the source's reading
};

TEST_F(RssExportTest, NoExportFileNameIsFalseWithoutReportFileOrPointer) {
  // Without a file name the export returns before it shows the busy pointer or touches the disk,
  // and this is not an error to report.
  source.exportFileName = QString();
  const QString tmpl = templateOf("<t>~TempOut~</t>\r\n");
  EXPECT_FALSE(exportRSS(t.env, tmpl, source, latest));
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(t.ui.maxBusyDepth, 0);
  EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("template.xml")});
}

TEST_F(RssExportTest, EmptyTemplateGivesEmptyFile) {
  // No line means no line end: an empty template gives zero bytes, but the file is still made.
  EXPECT_EQ(exported(QByteArray()), QByteArray());
  EXPECT_TRUE(QFile::exists(source.exportFileName));
}

TEST_F(RssExportTest, EveryPlaceholderInItsForm) {
  t.clock.set(at(2004, 3, 9, 7, 5, 9));
  // Covers the ten placeholders together. The wind speed is converted from knots to km/h with one
  // decimal, while temperatures and pressure are written as short as they can be.
  const QByteArray out = exported(
      "<n>~SourceName~</n><now>~NOW~</now><r>~ReadTime~</r>\r\n"
      "~TempOut~|~WindChill~|~Dewpoint~|~HumidityOut~|~Windspeed~|~WindDirection~|~Rain24hr~|~Barometer~\r\n");
  EXPECT_EQ(out,
            "<n>Garden</n><now>Tue, 09 Mar 2004 07:05:09</now><r>6:50am</r>\r\n"
            "12.5|11.2|4.25|63|10.0|SSW|1.6|1013.2\r\n");
  EXPECT_EQ(t.ui.busyDepth, 0);
  // The pointer was shown at some time during the export and is back to zero after it.
  EXPECT_GE(t.ui.maxBusyDepth, 1);
}

TEST_F(RssExportTest, LastLineWithoutLineEndGetsOne) {
  EXPECT_EQ(exported("<a>\r\n<b>~WindDirection~</b>"), "<a>\r\n<b>SSW</b>\r\n");
}

TEST_F(RssExportTest, LineFeedsAloneAreOneLine) {
  // A line feed does not end a line here. The whole text counts as one line without an end, so the
  // feeds stay as they are and a single CR LF is added at the close.
  EXPECT_EQ(exported("<a>~TempOut~</a>\n<b>~Barometer~</b>\n"), "<a>12.5</a>\n<b>1013.2</b>\n\r\n");
}

TEST_F(RssExportTest, CarriageReturnAloneEndsALine) {
  // A lone CR is written out as CR LF, a CR LF pair counts once, so the empty line is kept and not
  // doubled, and the last line gets its end.
  EXPECT_EQ(exported("one\rtwo\r\n\r\nfour"), "one\r\ntwo\r\n\r\nfour\r\n");
}

TEST_F(RssExportTest, EveryOccurrenceReplacedAndOtherCaseLeft) {
  // A placeholder counts only in its exact case and with both tildes, so the last ~TempOut stays
  // as text.
  EXPECT_EQ(exported("~TempOut~ and ~TempOut~, not ~tempout~ or ~TEMPOUT~ or ~TempOut\r\n"),
            "12.5 and 12.5, not ~tempout~ or ~TEMPOUT~ or ~TempOut\r\n");
}

TEST_F(RssExportTest, LaterPlaceholdersAreSearchedInEarlierValues) {
  // The name is put in first, so the ~TempOut~ inside it is replaced when its turn comes. The
  // ~SourceName~ inside it stays, because the search for that one is already over.
  source.sourceName = QStringLiteral("Roof ~TempOut~ ~SourceName~");
  EXPECT_EQ(exported("~SourceName~\r\n"), "Roof 12.5 ~SourceName~\r\n");
}

TEST_F(RssExportTest, OtherBytesPassThrough) {
  const char raw[] = "<?xml version=\"1.0\"?>\t\xE9\xFF\x01 caf\xC3\xA9 ~ ~~ ~Wind~\r\n";
  // The size is given without the terminating null. E9 and FF are not valid UTF-8, so decoding the
  // line as UTF-8 and encoding it again would not return the same bytes.
  const QByteArray line(raw, sizeof raw - 1);
  EXPECT_EQ(exported(line), line);
}

TEST_F(RssExportTest, NowIsReadForEveryLine) {
  // A clock that moves on each read: the second line gets a later time.
  class Ticking final : public Clock {
   public:
    DateTime now() const override {
      next_ = next_.addSeconds(1);
      return next_;
    }
    // Mutable because now() is const. It starts at second 8 and moves before it returns, so the
    // first read gives 9 and the second 10; the expected lines therefore also show one read per
    // line and none before them.
    mutable DateTime next_ = at(2005, 1, 16, 14, 5, 8);
  } ticking;
  // Only the clock is exchanged; messages and errors still go to the fixture's recorders.
  const Env env(ticking, t.ui, t.errors);
  ASSERT_TRUE(exportRSS(env, templateOf("~NOW~\r\n~NOW~\r\n"), source, latest));
  EXPECT_EQ(contents(source.exportFileName), "Sun, 16 Jan 2005 14:05:09\r\nSun, 16 Jan 2005 14:05:10\r\n");
}

// One reading with its expected text. Several values share a template line so that each case needs
// a single export.
struct ValueCase {
  const char* name;
  double windKnots;
  double temperature;
  DateTime readTime;
  const char* expected;  // "~Windspeed~ ~TempOut~ ~ReadTime~"
};

// Knots times 1.852, rounded to one decimal: 10 gives 18.52 and so 18.5, 56.5 gives 104.638 and so
// 104.6, 0.01 gives 0.0. Hours run on a twelve-hour clock without a leading zero: 0:07 is 12:07am
// and 12:30 is 12:30pm.
const ValueCase kValueCases[] = {
    {"TenKnots", 10, 21.0, at(2004, 3, 9, 0, 7), "18.5 21 12:07am"},
    {"Calm", 0, -0.5, at(2004, 3, 9, 13, 30), "0.0 -0.5 1:30pm"},
    {"Noon", 0.01, 0, at(2004, 3, 9, 12, 30), "0.0 0 12:30pm"},
    {"BeforeMidnight", 56.5, -12.25, at(2004, 3, 9, 23, 59), "104.6 -12.25 11:59pm"},
    {"Morning", 1, 0.1, at(2004, 3, 9, 7, 5), "1.9 0.1 7:05am"},
};

class RssValueTest : public RssExportTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RssValueTest, Forms) {
  const ValueCase& c = GetParam();
  latest.windSpeed = c.windKnots;
  latest.temperatureOut = c.temperature;
  latest.readDate = c.readTime;
  // The template has no line end, so the export adds the CR LF expected here.
  EXPECT_EQ(exported("~Windspeed~ ~TempOut~ ~ReadTime~"), QByteArray(c.expected) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Values, RssValueTest, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RssExportTest, MissingTemplateReportsOnceAndKeepsEarlierExport) {
  // Makes an export first, so that there is something the failed one could spoil.
  ASSERT_EQ(exported("<old>~TempOut~</old>\r\n"), "<old>12.5</old>\r\n");
  ASSERT_TRUE(QFile::remove(t.path(QStringLiteral("template.xml"))));

  EXPECT_FALSE(exportRSS(t.env, t.path(QStringLiteral("template.xml")), source, latest));
  ASSERT_EQ(t.errors.reports.size(), 1U);
  EXPECT_TRUE(t.errors.reports[0].startsWith(kTitle)) << t.errors.reports[0].toStdString();
  // The description comes from the system and may differ, so only its presence is checked.
  EXPECT_GT(t.errors.reports[0].size(), kTitle.size());  // the system's description follows
  EXPECT_EQ(contents(source.exportFileName), "<old>12.5</old>\r\n");
  EXPECT_EQ(t.ui.busyDepth, 0);
}

// Neither a template that is no regular file nor one with a line too long
// to hold is copied, and the last export stays as it was.
TEST_F(RssExportTest, UnreadableTemplatesAreRefusedNamingTheFile) {
  ASSERT_EQ(exported("<old>~TempOut~</old>\r\n"), "<old>12.5</old>\r\n");
  // Opening a FIFO for reading normally waits for a writer, so an export that did not check the
  // file type first would hang here instead of failing.
  const QString fifo = t.path(QStringLiteral("fifo.xml"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);  // no writer ever comes
  const QString longLine = templateOf("<a>\n<b>" + QByteArray(2 * 1024 * 1024, 'x') + "</b>\r\n");
  struct Case {
    QString templatePath;
    QString reason;
  };
  for (const Case& c : {Case{fifo, QStringLiteral("Not a regular file: ") + fifo},
                        Case{longLine, QStringLiteral("Line 1 is longer than 1048576 bytes: ") + longLine}}) {
    SCOPED_TRACE(c.templatePath.toStdString());
    // Cleared for each case, so the count below is that of one export.
    t.errors.reports.clear();
    EXPECT_FALSE(exportRSS(t.env, c.templatePath, source, latest));
    ASSERT_EQ(t.errors.reports.size(), 1U);
    EXPECT_EQ(t.errors.reports[0], kTitle + c.reason);
    EXPECT_EQ(contents(source.exportFileName), "<old>12.5</old>\r\n");
    EXPECT_EQ(t.ui.busyDepth, 0);
  }
}

TEST_F(RssExportTest, VanishedExportFolderIsReported) {
  QDir(t.dir.path()).mkdir(QStringLiteral("web"));
  source.exportFileName = t.path(QStringLiteral("web/garden.xml"));
  // This first export also writes the template, which lies outside web and survives its removal;
  // the failure that follows can only come from the target.
  ASSERT_EQ(exported("x\r\n"), "x\r\n");
  ASSERT_TRUE(QDir(t.path(QStringLiteral("web"))).removeRecursively());

  EXPECT_FALSE(exportRSS(t.env, t.path(QStringLiteral("template.xml")), source, latest));
  ASSERT_EQ(t.errors.reports.size(), 1U);
  EXPECT_TRUE(t.errors.reports[0].startsWith(kTitle)) << t.errors.reports[0].toStdString();
  EXPECT_FALSE(QFile::exists(source.exportFileName));
  EXPECT_EQ(t.ui.busyDepth, 0);
}

TEST_F(RssExportTest, ExportFileIsReplacedWholeAndNoTemporaryIsLeft) {
  // The first text is longer than the second, so a tail of it would remain if the file were
  // overwritten without being cut.
  ASSERT_EQ(exported("a much longer first export than the next one\r\n"),
            "a much longer first export than the next one\r\n");
  EXPECT_EQ(exported("short"), "short\r\n");
  // Hidden files are listed too, since a temporary may have a name that starts with a dot.
  EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("garden.xml"), QStringLiteral("template.xml")}));
}

// Tells a renamed file from a rewritten one: a rename brings in a new inode, writing in place
// keeps the old one. Returns 0 when the file cannot be examined.
ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(RssExportTest, FolderThatRefusesNewFilesGetsTheFileRewrittenInPlace) {
  const QString web = t.path(QStringLiteral("web"));
  ASSERT_TRUE(QDir().mkdir(web));
  source.exportFileName = web + QStringLiteral("/garden.xml");
  // In a writable folder the new file is renamed over the old one.
  ASSERT_EQ(exported("a longer first export\r\n"), "a longer first export\r\n");
  const ino_t first = inodeOf(source.exportFileName);
  ASSERT_EQ(exported("<t>~TempOut~</t>\r\n"), "<t>12.5</t>\r\n");
  // The old file still exists while the new one is written, so the two cannot have the same
  // number.
  EXPECT_NE(inodeOf(source.exportFileName), first);

  // Only the file is the user's: the folder refuses a file beside it.
  const QString tmpl = templateOf("<t>~Barometer~</t>\r\n");
  // The outer folder may be entered by any user and the file written by any, but web at 0555
  // allows no entry to be added, renamed or removed. Writing to a file already in it needs only
  // the file's own permission.
  ASSERT_EQ(::chmod(QFile::encodeName(t.dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(source.exportFileName).constData(), 0666), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(web).constData(), 0555), 0);
  const ino_t before = inodeOf(source.exportFileName);
  // Carried out of the scope so that the checks run after web is writable again. An ASSERT before
  // that point could return early and leave a folder whose file cannot be removed.
  bool ok = false;
  {
    const OrdinaryFileAccess ordinary;
    ok = exportRSS(t.env, tmpl, source, latest);
  }
  (void)::chmod(QFile::encodeName(web).constData(), 0755);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
  EXPECT_EQ(contents(source.exportFileName), "<t>1013.2</t>\r\n");
  // The same inode shows that the content was written into the existing file.
  EXPECT_EQ(inodeOf(source.exportFileName), before);
  EXPECT_EQ(QDir(web).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("garden.xml")});
}

TEST_F(RssExportTest, TwoSourcesWithOneExportFileLastWins) {
  Source other;
  other.sourceName = QStringLiteral("Roof");
  other.exportFileName = source.exportFileName;
  const QString tmpl = templateOf("~SourceName~");
  ASSERT_TRUE(exportRSS(t.env, tmpl, source, latest));
  // A default Reading is enough, because the template asks only for the name. The second export
  // replaces the first and does not add to it.
  ASSERT_TRUE(exportRSS(t.env, tmpl, other, Reading()));
  EXPECT_EQ(contents(source.exportFileName), "Roof\r\n");
}

}  // namespace
}  // namespace nephelon

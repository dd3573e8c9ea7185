// The published files (the RSS file, the graph and summary pictures) on a
// disk that is full: a small tmpfs mounted here, filled to the last byte.
// Every writer must fail, say which file, and leave the old file byte for
// byte, whether it replaces the file or rewrites it in place. Mounting
// needs root; elsewhere the tests are skipped.

#include "db/Database.h"
#include "db/SqlText.h"
#include "export/RssExport.h"
#include "graph/ChartModel.h"
#include "render/ChartPictureFile.h"
#include "sources/Source.h"
#include "support/OrdinaryFileAccess.h"
#include "support/RunProgram.h"
#include "support/StationFile.h"
#include "support/TestEnv.h"
#include "support/WidgetApplication.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Stands in the global namespace because QString does: GoogleTest finds a PrintTo by looking in
// the namespace of the printed type.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace nephelon {
namespace {

using testing::OrdinaryFileAccess;
using testing::ProgramRun;
using testing::TestEnv;

// A 64 KiB tmpfs at a folder, unmounted when this goes, whatever the test did.
class SmallDisk {
 public:
  // Only stores the folder. Mounting is a call of its own so that its failure can be returned as
  // text and turned into a skip.
  explicit SmallDisk(QString dir) : dir_(std::move(dir)) {}
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even while something still holds a file open
    // there. A plain unmount would fail as busy and leave the tmpfs in the way of removing the
    // temporary folder.
    if (mounted_) (void)::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
  }
  // A copy would unmount the same folder a second time.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // The reason it could not be mounted; empty once mounted.
  [[nodiscard]] QString mount() {
    if (!QDir().mkpath(dir_)) return QStringLiteral("cannot make ") + dir_;
    // The size option is what makes the disk quick to fill: 64 KiB are 16 pages of 4096 bytes.
    if (::mount("tmpfs", QFile::encodeName(dir_).constData(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      return QString::fromLocal8Bit(std::strerror(errno));
    }
    // Set only after the mount succeeded, so the destructor never tries to unmount a plain folder.
    mounted_ = true;
    return {};
  }

  // Grows a filler file until the disk takes no byte more; again after
  // something freed room.
  [[nodiscard]] bool fill() const {
    // O_APPEND lets a later call go on at the end of the same filler, so room freed in between is
    // taken up again without losing what was filled before.
    const int fd = ::open(QFile::encodeName(dir_ + QStringLiteral("/filler")).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Whole pages take up nearly all the room quickly; the single bytes after them use what a page
    // write could not, so not even one byte more fits into the filler.
    const QByteArray page(4096, 'f');
    while (::write(fd, page.constData(), static_cast<size_t>(page.size())) > 0) {
    }
    while (::write(fd, "f", 1) > 0) {
    }
    // errno belongs to the last failed write and is saved before close can change it. Only a lack
    // of room counts as full; a write that failed for another reason makes the result false.
    const bool full = errno == ENOSPC;
    ::close(fd);
    struct statvfs info {};
    // The file system is asked as well: no free block may be left for another file.
    return full && ::statvfs(QFile::encodeName(dir_).constData(), &info) == 0 && info.f_bavail == 0;
  }

 private:
  QString dir_;
  bool mounted_ = false;
};

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns the path, or an empty string when opening or writing failed, which the callers assert
// against.
QString writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
  return path;
}

// Tells a rewrite from a replacement: writing into the existing file keeps the inode, while
// renaming a new file over it brings another. 0 means that stat failed.
ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.dir.isValid());
    // The skip ends this SetUp and keeps the test body from running, but a derived SetUp that
    // called this one goes on and has to check for itself.
    if (const QString why = disk.mount(); !why.isEmpty()) {
      GTEST_SKIP() << "cannot mount a tmpfs to fill (" << why.toStdString() << "): needs root";
    }
  }

  TestEnv t;
  // Members are built in the order they are declared, so this must stay between t, which it is
  // made from, and disk, which takes it.
  const QString full = t.path(QStringLiteral("full"));
  SmallDisk disk{full};  // after t: unmounted before the folder is removed
};

// The commands, run as the built program over an SQLite database outside
// the full disk.
class FullDiskCommands : public FullDisk {
 protected:
  void SetUp() override {
    FullDisk::SetUp();
    // A skip or a fatal failure in the base only returns from the base. Without this check the
    // set-up would go on and write into an unmounted folder.
    if (IsSkipped() || HasFatalFailure()) return;
    db = t.path(QStringLiteral("weather.db"));
    ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
    const QString tmpl = t.writeFile(QStringLiteral("template.xml"), "<t>~TempOut~</t>\r\n");
    // Template and error log lie outside the small disk, so only the published files meet the lack
    // of room. Graphic points into it, which sends the cycle's pictures there.
    config =
        t.writeFile(QStringLiteral("n.conf"), "[Misc]\nFirstRun=False\nRSSFile=" + tmpl.toUtf8() +
                                                  "\nErrorLog=" + t.path(QStringLiteral("err.txt")).toUtf8() +
                                                  "\n[Data]\nDatabase=" + db.toUtf8() + "\nGraphic=" + full.toUtf8() +
                                                  "\nAutoExport=1\nAutoGraph=1\nAutoPicture=1\n");
    const QString station = t.writeFile(QStringLiteral("currdat.lst"), testing::wholeSectionedFile({}));
    ASSERT_EQ(nephelon({"source", "add", "--name", "Garden", "--file", station, "--database", db, "--import",
                        "History.txt", "--export", full + QStringLiteral("/garden.xml")})
                  .exitCode,
              0);
    ASSERT_EQ(nephelon({"favourite", "add", "Temps", "--trace", "Garden:Temperature Out"}).exitCode, 0);
    // Ticks the favourite for export, so the cycle has a picture to write, wgraph0.gif.
    ASSERT_EQ(nephelon({"favourite", "export", "Temps", "on"}).exitCode, 0);
    auto opened = Database::open(db);
    ASSERT_TRUE(opened.ok());
    // Eight readings, three hours apart, give every picture something to draw. At h = 6 the wind
    // is 3, the temperature 1.5 and the rain 1.5.
    for (int h = 0; h < 24; h += 3) {
      const DateTime when = DateTime::fromQDateTime(QDateTime(QDate(2004, 3, 16), QTime(h, 0)));
      const QString sql =
          QStringLiteral(
              "INSERT INTO History (WindSpeed, WindDir, OutTemperature, Pressure, RainTotal, TimeText, DateText,"
              " DateRead, Stability, SourceID) VALUES (%1, 'NW', %2, 1000, %3, %4, %5, %6, 2, 0)")
              .arg(sqlNumber(h * 0.5), sqlNumber(h - 4.5), sqlNumber(h * 0.25), sqlTimeText(when), sqlDateText(when),
                   sqlDateTimeLiteral(when));
      ASSERT_TRUE(opened.value().execute(sql).ok()) << sql.toStdString();
    }
  }

  [[nodiscard]] ProgramRun run(const QStringList& args) const {
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }
  // Takes the arguments by value because it appends --config to them. create-db above goes through
  // run() instead, as the configuration file does not exist yet at that point.
  [[nodiscard]] ProgramRun nephelon(QStringList args) const {
    args << QStringLiteral("--config") << config;
    return run(args);
  }

  QString db;
  QString config;
};

TEST_F(FullDiskCommands, EveryPublishedFileIsKeptAndTheCommandFailsNamingIt) {
  struct Case {
    QStringList args;
    QString file;  // in the full folder
  };
  const auto at = [&](const char* name) { return full + u'/' + QLatin1String(name); };
  // The three picture commands get their file from --out, while export-rss takes it from the
  // source, where SetUp stored garden.xml. The dates enclose 16 March 2004, the day of the
  // readings, so the commands fail at writing and not for want of data.
  const Case cases[] = {
      {{"export-graph", "--favourite", "Temps", "--out", at("fav.gif")}, at("fav.gif")},
      {{"summary", "wind", "--source", "Garden", "--date", "16/03/2004", "--out", at("rose.gif")}, at("rose.gif")},
      {{"summary", "maxmin", "--source", "Garden", "--type", "Temperature Out", "--from", "15/03/2004", "--to",
        "17/03/2004", "--out", at("maxmin.png")},
       at("maxmin.png")},
      {{"export-rss", "--source", "Garden"}, at("garden.xml")},
  };
  QStringList names{QStringLiteral("filler")};
  for (const Case& c : cases) {
    // The old files have to be written before the disk is filled. Each holds its own path, so
    // contents that ended up in the wrong file would show.
    ASSERT_FALSE(writeBytes(c.file, "old " + QFile::encodeName(c.file) + '\n').isEmpty());
    names << QFileInfo(c.file).fileName();
  }
  ASSERT_FALSE(writeBytes(at("wgraph0.gif"), "old cycle picture\n").isEmpty());
  names << QStringLiteral("wgraph0.gif");
  // QDir lists by name, so the expected names are sorted for the comparison at the end.
  names.sort();
  ASSERT_TRUE(disk.fill());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const ProgramRun r = nephelon(c.args);
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    // The system's text for ENOSPC followed by the full path: the message must give both the
    // reason and the file.
    EXPECT_TRUE(r.err.contains(QStringLiteral("No space left on device: ") + c.file)) << r.err.toStdString();
    EXPECT_EQ(contents(c.file), "old " + QFile::encodeName(c.file) + '\n');
  }

  // The cycle reports both of its exports and keeps both files.
  const ProgramRun once = nephelon({QStringLiteral("--once")});
  // Both headings must appear in one run, so a failed RSS export must not keep the cycle from
  // trying the pictures.
  for (const char* said : {"RSS Data Export Error:", "Graph Picture Export Error:"}) {
    EXPECT_TRUE(once.err.contains(QLatin1String(said))) << once.err.toStdString();
  }
  for (const char* file : {"garden.xml", "wgraph0.gif"}) {
    EXPECT_TRUE(once.err.contains(QStringLiteral("No space left on device: ") + at(file))) << once.err.toStdString();
  }
  // A failed export must not be announced as written too.
  EXPECT_FALSE(once.out.contains(QStringLiteral("RSS file written"))) << once.out.toStdString();
  EXPECT_FALSE(once.out.contains(QStringLiteral("graph pictures written"))) << once.out.toStdString();
  EXPECT_EQ(contents(at("garden.xml")), "old " + QFile::encodeName(at("garden.xml")) + '\n');
  EXPECT_EQ(contents(at("wgraph0.gif")), "old cycle picture\n");

  // No half-written new file is left beside them.
  EXPECT_EQ(QDir(full).entryList(QDir::Files | QDir::Hidden), names);
}

// A web folder where only the files are the user's: they are rewritten in
// place. A new file that needs more room than the old one had fails and
// keeps the old one; one that fits into it is written.
TEST_F(FullDisk, InPlaceRewritesKeepTheOldFileOrFitTheNewOneIntoItsRoom) {
  // The pictures are drawn inside the test process here, not by the built program, so Qt's
  // application object has to exist first.
  testing::widgetApplication();
  const QString web = full + QStringLiteral("/web");
  ASSERT_TRUE(QDir().mkdir(web));
  // A temporary folder starts out open to its owner alone. The writers below act as an ordinary
  // user, who must be able to pass through it to reach the web folder.
  ASSERT_EQ(::chmod(QFile::encodeName(t.dir.path()).constData(), 0755), 0);

  Source source;
  source.sourceName = QStringLiteral("Garden");
  Reading latest;
  latest.barometer = 1013.2;
  ChartModel chart;
  const int s = chart.addSeries(QStringLiteral("Garden: Barometer"), 0xff);
  // 25 points, from 1000 at hour 0 to 1024 at hour 24.
  for (int i = 0; i <= 24; ++i) chart.series[static_cast<std::size_t>(s)].points.add(double(i), 1000.0 + i);
  ChartPictureFile pictures;

  // Two such files take 48 of the 64 KiB, which leaves room for the small ones and the filler.
  const QByteArray roomy(24 * 1024, 'x');
  // More than 8 KiB of output cannot fit into the single page held by a five-byte old file; the
  // short template's output fits easily into 24 KiB.
  const QString longTemplate = t.writeFile(QStringLiteral("long.xml"), QByteArray(8192, 'l') + "~Barometer~\r\n");
  const QString shortTemplate = t.writeFile(QStringLiteral("short.xml"), "<t>~Barometer~</t>\r\n");
  struct Case {
    const char* name;
    QByteArray old;
    bool fits;
  };
  const Case cases[] = {
      {"small.xml", "old\r\n", false},
      {"small.gif", "old picture", false},
      {"roomy.xml", roomy, true},
      {"roomy.gif", roomy, true},
  };
  for (const Case& c : cases) {
    const QString path = web + u'/' + QLatin1String(c.name);
    ASSERT_FALSE(writeBytes(path, c.old).isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
  }
  // With files open to all in a folder closed to new entries, a temporary file beside the old one
  // cannot be made, which leaves rewriting in place. Closed only after the files exist.
  ASSERT_EQ(::chmod(QFile::encodeName(web).constData(), 0555), 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = web + u'/' + QLatin1String(c.name);
    ASSERT_TRUE(disk.fill());  // again: a file that fitted freed room
    const ino_t before = inodeOf(path);
    // Cleared so that the first report read below belongs to this case.
    t.errors.reports.clear();
    const bool rss = path.endsWith(QLatin1String(".xml"));
    bool ok = false;
    QString error;
    {
      // Root is not bound by the mode bits, so the closed folder counts only while this object
      // lives. The block ends before the checks, and filling the disk is done outside it.
      const OrdinaryFileAccess ordinary;
      if (rss) {
        source.exportFileName = path;
        // exportRSS returns a bool and reports its error through the test environment, while
        // writePicture returns the error itself. Both are brought into ok and error so that one
        // set of checks serves them.
        ok = exportRSS(t.env, c.fits ? shortTemplate : longTemplate, source, latest);
        if (!t.errors.reports.empty()) error = t.errors.reports.front();
      } else {
        const auto written = pictures.writePicture(chart, path);
        ok = static_cast<bool>(written);
        if (!ok) error = written.error();
      }
    }
    // Holds for failures as well: neither outcome may put another file in the old one's place.
    EXPECT_EQ(inodeOf(path), before);
    EXPECT_EQ(ok, c.fits) << error.toStdString();
    if (c.fits) {
      if (rss) {
        EXPECT_EQ(contents(path), "<t>1013.2</t>\r\n");
      } else {
        // The old contents were no picture, so decoding succeeds only if a whole GIF was written.
        EXPECT_FALSE(QImage(path, "GIF").isNull());
      }
    } else {
      // Only the end is compared, as a report may begin with words of its own.
      EXPECT_TRUE(error.endsWith(QStringLiteral("No space left on device: ") + path)) << error.toStdString();
      EXPECT_EQ(contents(path), c.old);
    }
  }
  (void)::chmod(QFile::encodeName(web).constData(), 0755);
  // The same four names as before: no temporary file stays behind, and no old file is lost.
  EXPECT_EQ(QDir(web).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("roomy.gif"), QStringLiteral("roomy.xml"), QStringLiteral("small.gif"),
                         QStringLiteral("small.xml")}));
}

}  // namespace
}  // namespace nephelon

// The graph, favourite and export-graph commands and the pictures of --once,
// as a user meets them: the built program over a database made by
// create-db, with readings written here.

#include "db/Database.h"
#include "support/RunProgram.h"
#include "support/StationFile.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace nephelon {
namespace {

using testing::ProgramRun;
using testing::TestEnv;

// SetUp builds a database with one source, Garden, and five readings around 16 March 2004. The
// tests then drive the program through nephelon() and compare its printed output, so the expected
// hours, extremes and axes below all follow from these rows.
class GraphCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    db = testDatabaseName(t, QStringLiteral("weather.db"));
    web = t.path(QStringLiteral("web"));
    ASSERT_TRUE(QDir().mkpath(web));
    // Goes through run(), as there is no configuration file to name until the next step.
    ASSERT_EQ(run({QStringLiteral("create-db"), db}).exitCode, 0);
    writeConfig(QByteArray());
    const ProgramRun added =
        nephelon({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Garden"),
                  QStringLiteral("--file"), station(), QStringLiteral("--database"), db, QStringLiteral("--import"),
                  QStringLiteral("History.txt")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // One reading late on the 15th, three on the 16th and one early on the 17th, so a range that
    // is off by a day or an hour at midnight changes the output. Columns are the date and time,
    // the time text and the outdoor temperature; the pressure is 1000 throughout.
    const char* rows[][3] = {{"2004-03-15 23:00", "23:00", "2.5"},
                             {"2004-03-16 00:00", "00:00", "-1.5"},
                             {"2004-03-16 07:05", "07:05", "4"},
                             {"2004-03-16 12:00", "12:00", "9.25"},
                             {"2004-03-17 01:00", "01:00", "3"}};
    auto opened = Database::open(db);
    ASSERT_TRUE(opened.ok());
    for (const auto& r : rows) {
      // DateRead gets its seconds from the ":00" after %3. Stability is 2 in all rows, so no
      // change of stability occurs unless a test makes one.
      auto n = opened.value().execute(
          QStringLiteral("INSERT INTO History (OutTemperature, Pressure, TimeText, DateRead, Stability, SourceID)"
                         " VALUES (%1, 1000, '%2', '%3:00', 2, 0)")
              .arg(QString::fromLatin1(r[2]), QString::fromLatin1(r[1]), QString::fromLatin1(r[0])));
      ASSERT_TRUE(n.ok()) << n.error().toStdString();
    }
  }

  // Rewrites the whole file from db and web, which must be set before. The extra lines are
  // appended while [Data] is still the open section, so a plain "AutoGraph=1" lands there.
  void writeConfig(const QByteArray& data) {
    config = t.writeFile(QStringLiteral("n.conf"), "[Misc]\nFirstRun=False\nErrorLog=" + t.path("err.txt").toUtf8() +
                                                       "\n[Data]\nDatabase=" + db.toUtf8() +
                                                       "\nGraphic=" + web.toUtf8() + "\n" + data);
  }

  // Writes the station file anew on each call and returns its path, so it can stand directly in an
  // argument list.
  QString station() const { return t.writeFile(QStringLiteral("currdat.lst"), testing::wholeSectionedFile({})); }

  ProgramRun run(const QStringList& args) const {
    return testing::runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }
  // Appends --config last, after the command and its own options; the copy leaves the caller's
  // list as it was, so a test can run the same list twice.
  ProgramRun nephelon(QStringList args) const {
    args << QStringLiteral("--config") << config;
    return run(args);
  }

  // Reads the size from the GIF header without decoding the picture. An unreadable file or another
  // format gives an invalid QSize, which equals no expected size.
  static QSize gifSize(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = f.read(10);
    if (!head.startsWith("GIF8")) return {};
    // Width and height are two bytes each, low byte first: 0x65 and 0x02 give 101 + 512 = 613. The
    // casts to uchar matter for bytes from 0x80 up, such as the 0xD3 in 467, which a signed char
    // would make negative.
    return {static_cast<uchar>(head[6]) | static_cast<uchar>(head[7]) << 8,
            static_cast<uchar>(head[8]) | static_cast<uchar>(head[9]) << 8};
  }

  TestEnv t;
  QString db;
  QString web;
  QString config;
};

TEST_F(GraphCommands, AFavouriteIsAddedListedDrawnAndPictured) {
  // The apostrophe, the double quotes and the 280 letters at the end check that a name survives
  // SQL quoting and is not cut short on its way into the database and back.
  const QString name = QStringLiteral("Tom's \"view\" & #1 ") + QString(280, u'w');
  const ProgramRun added =
      nephelon({QStringLiteral("favourite"), QStringLiteral("add"), name, QStringLiteral("--trace"),
                QStringLiteral("Garden:Temperature Out"), QStringLiteral("--trace"), QStringLiteral("0:0:-1:#102030"),
                QStringLiteral("--range"), QStringLiteral("1")});
  ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
  // The command prints the key of the new favourite, which is 1 in an empty table.
  EXPECT_EQ(added.out, QStringLiteral("1\n"));

  const ProgramRun listed = nephelon({QStringLiteral("favourite"), QStringLiteral("list")});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  // A trace is listed as source, reading type, offset in days and colour. The first was given by
  // names and without offset or colour, so it shows the numbers they resolve to, 0 and 1, and the
  // defaults 0 and #00FFFF.
  EXPECT_EQ(listed.out, QStringLiteral("FavID\tFavName\tDayOnly\tDateRange\tExport\n"
                                       "1\t%1\tFalse\t1\tFalse\n"
                                       "\ttrace 1: 0:1:0:#00FFFF\tGarden: Temperature Out\n"
                                       "\ttrace 2: 0:0:-1:#102030\tGarden: Barometer\n")
                            .arg(name));

  // The stored range of 1 adds one day before the --to date, so the graph covers 15 and 16 March,
  // which makes 48 hours.
  const ProgramRun drawn = nephelon({QStringLiteral("graph"), QStringLiteral("--favourite"), name,
                                     QStringLiteral("--to"), QStringLiteral("16/03/2004"), QStringLiteral("--points")});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.err.toStdString();
  // Hours count from midnight of the 15th: 07:05 on the 16th is 24 + 7 + 5/60 = 31.0833. The
  // second trace, at offset -1, reads the 14th and 15th and counts from the 14th, so 23:00 on the
  // 15th is 47. The reading of 17 March lies outside both. One left axis has to span both traces,
  // from -1.5 degrees to 1000 hPa.
  EXPECT_EQ(drawn.out, QStringLiteral("trace 1: Garden: Temperature Out\n"
                                      "23\t2.5\t23:00\n"
                                      "24\t-1.5\t16-Mar-04 00:00\n"
                                      "31.0833333333333\t4\t\n"
                                      "36\t9.25\t12:00\n"
                                      "note: Max: 9.25 @ 12:00  Min: -1.5 @ 00:00\n"
                                      "trace 2: Garden: Barometer -1\n"
                                      "47\t1000\t23:00\n"
                                      "note: Max: 1000 @ 23:00  Min: 1000 @ 23:00\n"
                                      "left axis: -5 to 1030, Celcius/HPa\n"
                                      "bottom axis: 0 to 48\n"));
  EXPECT_TRUE(drawn.err.isEmpty()) << drawn.err.toStdString();

  const QString picture = t.path(QStringLiteral("fav.gif"));
  const ProgramRun exported =
      nephelon({QStringLiteral("export-graph"), QStringLiteral("--favourite"), name, QStringLiteral("--out"), picture});
  ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
  EXPECT_EQ(gifSize(picture), QSize(613, 467));
}

TEST_F(GraphCommands, TracesOnTheCommandLineAndTheStartUpRange) {
  // The reading type may be given by number, and --to alone draws that one day. The sole reading
  // of the 17th, at 01:00, is therefore both maximum and minimum.
  const ProgramRun single =
      nephelon({QStringLiteral("graph"), QStringLiteral("--trace"), QStringLiteral("Garden:1"), QStringLiteral("--to"),
                QStringLiteral("17/03/2004"), QStringLiteral("--points")});
  ASSERT_EQ(single.exitCode, 0) << single.err.toStdString();
  EXPECT_EQ(single.out, QStringLiteral("trace 1: Garden: Temperature Out\n1\t3\t01:00\n"
                                       "note: Max: 3 @ 01:00  Min: 3 @ 01:00\n"
                                       "left axis: 0 to 45, Celcius\nbottom axis: 0 to 24\n"));
  const QString png = t.path(QStringLiteral("range.png"));
  // The offset of +1 moves 14 and 15 March to the 15th and 16th, which is why the maximum is 9.25
  // from noon on the 16th. Without it the only reading in range would be 2.5. The axis keeps its
  // two days.
  const ProgramRun range = nephelon({QStringLiteral("graph"), QStringLiteral("--trace"), QStringLiteral("Garden:1:1"),
                                     QStringLiteral("--from"), QStringLiteral("14/03/2004"), QStringLiteral("--to"),
                                     QStringLiteral("15/03/2004"), QStringLiteral("--out"), png});
  ASSERT_EQ(range.exitCode, 0) << range.err.toStdString();
  EXPECT_TRUE(range.out.startsWith(QStringLiteral("trace 1: Garden: Temperature Out +1\nnote: Max: 9.25 @ 12:00")))
      << range.out.toStdString();
  EXPECT_TRUE(range.out.endsWith(QStringLiteral("bottom axis: 0 to 48\n")));
  EXPECT_EQ(QImage(png).size(), QSize(613, 467));
}

// Arguments that are malformed, contradictory or incomplete, or a trace with an unknown source or
// reading type, give 2. A well-formed command naming a favourite that does not exist gives 1.
TEST_F(GraphCommands, WrongArgumentsAreRefused) {
  struct Case {
    QStringList args;
    int exitCode;
  } cases[] = {
      {{"graph", "--favourite", "x", "--trace", "Garden:1"}, 2},
      {{"graph", "--from", "01/03/2004", "--single-day"}, 2},
      {{"graph", "--to", "2004-03-01"}, 2},
      {{"graph", "--out", "x.jpg"}, 2},
      {{"graph", "--trace", "Shed:1"}, 2},
      {{"graph", "--trace", "Garden:Rainbow"}, 2},
      {{"graph", "--trace", "Garden:1:0:red"}, 2},
      {{"graph", "--favourite", "nothing"}, 1},
      {{"favourite", "add", "x"}, 2},
      {{"favourite", "add", "x", "--trace", "Garden:1", "--range", "-2"}, 2},
      {{"favourite", "export", "x", "maybe"}, 2},
      {{"favourite", "export", "x", "on"}, 1},
      {{"export-graph", "--favourite", "x"}, 2},
  };
  for (const Case& c : cases) {
    const ProgramRun r = nephelon(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
    // A refusal has to say something on the error stream; the exact wording is left open here.
    EXPECT_FALSE(r.err.isEmpty()) << c.args.join(u' ').toStdString();
  }
  // The header alone: none of the refused add commands may have stored a favourite or part of one.
  const ProgramRun listed = nephelon({QStringLiteral("favourite"), QStringLiteral("list")});
  EXPECT_EQ(listed.out, QStringLiteral("FavID\tFavName\tDayOnly\tDateRange\tExport\n"));
}

// The list of sources stays in the configured database, and only the place where Garden's readings
// are looked up changes. So the program starts normally and fails at reading the trace.
TEST_F(GraphCommands, AnUnreadableTraceOrARefusedRangeFailsTheGraph) {
  // An existing file that SQLite cannot read takes another path than a missing one, yet both must
  // end in the same message.
  const QString garbage = t.writeFile(QStringLiteral("garbage.db"), "not a database at all\n");
  const QStringList day{"graph", "--trace", "Garden:1", "--to", "16/03/2004"};
  struct Case {
    const char* what;
    QString sourceDatabase;
    QStringList args;
    int exitCode;
    QString message;  // empty: no error at all
  } cases[] = {
      {"a good graph", db, day, 0, {}},
      {"a missing database", t.path(QStringLiteral("gone.db")), day, 1, "Database Read Error"},
      {"a file that is no database", garbage, day, 1, "Database Read Error"},
      {"From after To",
       db,
       {"graph", "--trace", "Garden:1", "--from", "17/03/2004", "--to", "16/03/2004"},
       1,
       "Date Range Invalid"},
  };
  for (const Case& c : cases) {
    {
      // The block closes this connection before the program opens the same database. Setting the
      // path in each case also puts the good one back for the last, so there the reversed dates
      // alone cause the failure.
      auto opened = Database::open(db);
      ASSERT_TRUE(opened.ok());
      auto n = opened.value().execute(
          QStringLiteral("UPDATE Sources SET SourceDatabase = '%1' WHERE SourceID = 0").arg(c.sourceDatabase));
      ASSERT_TRUE(n.ok()) << n.error().toStdString();
    }
    const ProgramRun r = nephelon(c.args);
    // Both streams are searched, as the message may come out on either.
    const QString said = r.out + r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << said.toStdString();
    if (c.message.isEmpty()) {
      EXPECT_TRUE(r.err.isEmpty()) << c.what << "\n" << r.err.toStdString();
    } else {
      EXPECT_TRUE(said.contains(c.message)) << c.what << "\n" << said.toStdString();
    }
    // What was drawn is printed whatever the status.
    EXPECT_TRUE(r.out.contains(QStringLiteral("trace 1: Garden: Temperature Out\n"))) << c.what;
    // The axis closes the output even when nothing could be read, and a refused range still ends
    // at 24 hours.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("bottom axis: 0 to 24\n"))) << c.what << "\n" << r.out.toStdString();
  }
}

// X counts hours from midnight of the first day drawn, a day missing
// included, and a reading without a value is left out of its trace.
TEST_F(GraphCommands, DaysCountByTheCalendarAndAMissingValueIsAGap) {
  // A second source beside Garden. The number given as --data-id is the one the rows below carry
  // as SourceID.
  const ProgramRun added =
      nephelon({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Gap"),
                QStringLiteral("--file"), station(), QStringLiteral("--database"), db, QStringLiteral("--data-id"),
                QStringLiteral("1")});
  ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
  {
    auto opened = Database::open(db);
    ASSERT_TRUE(opened.ok());
    // The 17th has no reading at all, and noon on the 16th has a row without a temperature. The
    // value goes into the SQL without quotes, so NULL there is a real null and not a text.
    const char* rows[][3] = {{"2004-03-15 10:00", "10:00", "5"},
                             {"2004-03-16 11:00", "11:00", "6"},
                             {"2004-03-16 12:00", "12:00", "NULL"},
                             {"2004-03-16 13:00", "13:00", "7"},
                             {"2004-03-18 09:00", "09:00", "8"}};
    for (const auto& r : rows) {
      auto n = opened.value().execute(
          QStringLiteral("INSERT INTO History (OutTemperature, TimeText, DateRead, Stability, SourceID)"
                         " VALUES (%1, '%2', '%3:00', 2, 1)")
              .arg(QString::fromLatin1(r[2]), QString::fromLatin1(r[1]), QString::fromLatin1(r[0])));
      ASSERT_TRUE(n.ok()) << n.error().toStdString();
    }
  }
  // The same source is drawn twice, the second time a day later, so one run shows both that the
  // missing day keeps its width and that each trace counts from its own first day.
  const ProgramRun r =
      nephelon({QStringLiteral("graph"), QStringLiteral("--trace"), QStringLiteral("Gap:1"), QStringLiteral("--trace"),
                QStringLiteral("Gap:1:1"), QStringLiteral("--from"), QStringLiteral("15/03/2004"),
                QStringLiteral("--to"), QStringLiteral("18/03/2004"), QStringLiteral("--points")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  // The +1 trace reads 16 to 19 March, counted from the 16th.
  EXPECT_EQ(r.out, QStringLiteral("trace 1: Gap: Temperature Out\n"
                                  "10\t5\t10:00\n"
                                  "35\t6\t11:00\n"
                                  "37\t7\t13:00\n"
                                  "81\t8\t09:00\n"
                                  "note: Max: 8 @ 09:00  Min: 5 @ 10:00\n"
                                  "trace 2: Gap: Temperature Out +1\n"
                                  "11\t6\t11:00\n"
                                  "13\t7\t13:00\n"
                                  "57\t8\t09:00\n"
                                  "note: Max: 8 @ 09:00  Min: 6 @ 11:00\n"
                                  "left axis: 0 to 45, Celcius\n"
                                  "bottom axis: 0 to 96\n"));
}

TEST_F(GraphCommands, StabilityPrintsEachMarkerLineAfterThePointsInTheOrderDrawn) {
  {
    auto opened = Database::open(db);
    ASSERT_TRUE(opened.ok());
    // Only the 07:05 reading changes, so the code goes 2, 0, 2 over the day and there are two
    // changes to mark. The first reading has nothing before it on the graph and gets no marker.
    auto n = opened.value().execute(QStringLiteral("UPDATE History SET Stability = 0 WHERE TimeText = '07:05'"));
    ASSERT_TRUE(n.ok()) << n.error().toStdString();
  }
  // The day is the 16th alone, so hours count from its own midnight and 07:05 is 7 + 5/60 =
  // 7.0833, for the point and for its marker alike.
  const ProgramRun r =
      nephelon({QStringLiteral("graph"), QStringLiteral("--trace"), QStringLiteral("Garden:1"), QStringLiteral("--to"),
                QStringLiteral("16/03/2004"), QStringLiteral("--stability"), QStringLiteral("--points")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Code 2 to 0 at 07:05 (palette entry 12), back to 2 at 12:00 (entry 14).
  EXPECT_EQ(r.out, QStringLiteral("trace 1: Garden: Temperature Out\n"
                                  "0\t-1.5\t00:00\n"
                                  "7.08333333333333\t4\t\n"
                                  "12\t9.25\t12:00\n"
                                  "note: Max: 9.25 @ 12:00  Min: -1.5 @ 00:00\n"
                                  "stability: 7.08333333333333\t#FF0000\n"
                                  "stability: 12\t#FFFF00\n"
                                  "left axis: -5 to 45, Celcius\n"
                                  "bottom axis: 0 to 24\n"));
}

// The exit codes differ with the kind of mistake: an offset that cannot be read is a fault of the
// command line, 2, while a blank name is refused by the rules for favourites, 1. Blanks and tabs
// alone count as blank.
TEST_F(GraphCommands, ABadOffsetAndABlankFavouriteNameAreRefusedForWhatTheyAre) {
  struct Case {
    QStringList args;
    int exitCode;
    QString err;
  } cases[] = {
      {{"graph", "--trace", "Garden:1:x"},
       2,
       "nephelon graph: \"Garden:1:x\": the offset \"x\" is not a whole number of days\n"},
      {{"favourite", "add", "", "--trace", "Garden:1"},
       1,
       "nephelon favourite add: a favourite's name must not be empty or blank\n"},
      {{"favourite", "add", " \t ", "--trace", "Garden:1"},
       1,
       "nephelon favourite add: a favourite's name must not be empty or blank\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = nephelon(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
    // Only the start is compared, so further help text may follow the message.
    EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
  }
  // Nothing was stored under a blank name.
  const ProgramRun listed = nephelon({QStringLiteral("favourite"), QStringLiteral("list")});
  EXPECT_EQ(listed.out, QStringLiteral("FavID\tFavName\tDayOnly\tDateRange\tExport\n"));
}

// Names are compared exactly: "Same" a second time is refused, while "same" is another favourite.
TEST_F(GraphCommands, ASecondFavouriteOfTheSameNameIsRefused) {
  const QStringList add{QStringLiteral("favourite"), QStringLiteral("add"), QStringLiteral("Same"),
                        QStringLiteral("--trace"), QStringLiteral("Garden:1")};
  ASSERT_EQ(nephelon(add).exitCode, 0);
  const ProgramRun again = nephelon(add);
  EXPECT_EQ(again.exitCode, 1);
  // This refusal comes out on standard output, not on the error stream.
  EXPECT_TRUE(again.out.contains(QStringLiteral("Already have a Favorite named Same")));
  QStringList otherCase = add;
  otherCase[2] = QStringLiteral("same");
  EXPECT_EQ(nephelon(otherCase).exitCode, 0);
}

// A favourite is renamed by the rules of adding one, and deleted with its
// traces.
TEST_F(GraphCommands, AFavouriteIsRenamedAndDeleted) {
  // Two favourites with two traces each, so the count at the end can tell whether a deletion took
  // its own traces along and left the other's alone.
  for (const char* name : {"First", "Second"}) {
    ASSERT_EQ(nephelon({QStringLiteral("favourite"), QStringLiteral("add"), QString::fromLatin1(name),
                        QStringLiteral("--trace"), QStringLiteral("Garden:1"), QStringLiteral("--trace"),
                        QStringLiteral("Garden:2")})
                  .exitCode,
              0);
  }
  struct Case {
    QStringList args;
    int exitCode;
    const char* says;
  };
  // These run before the successful commands, which need First and Second still under their old
  // names, so a refusal that had changed something would show there. For the last case only the
  // exit code tells, as it expects no particular words.
  const Case refused[] = {
      {{"favourite", "rename", "First", "  "}, 1, "must not be empty or blank"},
      {{"favourite", "rename", "First", "Second"}, 1, "Already have a Favorite named Second"},
      {{"favourite", "rename", "Third", "Fourth"}, 1, "no favourite named \"Third\""},
      {{"favourite", "delete", "Third"}, 1, "no favourite named \"Third\""},
      {{"favourite", "rename", "First"}, 2, ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const ProgramRun r = nephelon(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE((r.out + r.err).contains(QString::fromLatin1(c.says))) << (r.out + r.err).toStdString();
  }
  const ProgramRun renamed = nephelon(
      {QStringLiteral("favourite"), QStringLiteral("rename"), QStringLiteral("First"), QStringLiteral("Garden days")});
  EXPECT_EQ(renamed.exitCode, 0) << renamed.err.toStdString();
  const ProgramRun deleted =
      nephelon({QStringLiteral("favourite"), QStringLiteral("delete"), QStringLiteral("Second")});
  EXPECT_EQ(deleted.exitCode, 0) << deleted.err.toStdString();
  const ProgramRun listed = nephelon({QStringLiteral("favourite"), QStringLiteral("list")});
  EXPECT_TRUE(listed.out.contains(QStringLiteral("\tGarden days\t"))) << listed.out.toStdString();
  EXPECT_FALSE(listed.out.contains(QStringLiteral("First"))) << listed.out.toStdString();
  EXPECT_FALSE(listed.out.contains(QStringLiteral("Second"))) << listed.out.toStdString();
  // Two of the four trace lines are left: those of the deleted favourite are gone, and the renamed
  // one kept both of its own.
  EXPECT_EQ(listed.out.count(QStringLiteral("\ttrace ")), 2) << listed.out.toStdString();
}

// Pictures are numbered by a favourite's place among all favourites, not among the ticked ones.
// Ticking the first and third gives wgraph0.gif and wgraph2.gif, so a web page can rely on a name
// while others are switched on and off.
TEST_F(GraphCommands, OnceWritesThePicturesOfTheTickedFavouritesWithoutADisplay) {
  // AutoPicture lets the cycle write pictures; each favourite must be ticked besides.
  writeConfig("AutoGraph=1\nAutoPicture=1\n");
  for (const char* name : {"First", "Second", "Third"}) {
    ASSERT_EQ(nephelon({QStringLiteral("favourite"), QStringLiteral("add"), QString::fromLatin1(name),
                        QStringLiteral("--trace"), QStringLiteral("Garden:1")})
                  .exitCode,
              0);
  }
  ASSERT_EQ(
      nephelon({QStringLiteral("favourite"), QStringLiteral("export"), QStringLiteral("First"), QStringLiteral("on")})
          .exitCode,
      0);
  ASSERT_EQ(
      nephelon({QStringLiteral("favourite"), QStringLiteral("export"), QStringLiteral("Third"), QStringLiteral("on")})
          .exitCode,
      0);
  // As cron runs it: no display, no platform chosen.
  qunsetenv("QT_QPA_PLATFORM");
  // The program inherits the environment of this process, so the variables are removed here and
  // not passed as arguments.
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  const ProgramRun once = nephelon({QStringLiteral("--once")});
  // Put back before the assertion, which would leave the test at once on failure and let later
  // tests in this process run without a platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ASSERT_EQ(once.exitCode, 0) << once.out.toStdString() << once.err.toStdString();
  EXPECT_TRUE(once.out.contains(QStringLiteral("graph pictures written: 2")));
  EXPECT_TRUE(once.err.isEmpty()) << once.err.toStdString();
  EXPECT_EQ(gifSize(web + QStringLiteral("/wgraph0.gif")), QSize(613, 467));
  // Second was never ticked: its number stays unused and is not given to Third.
  EXPECT_FALSE(QFile::exists(web + QStringLiteral("/wgraph1.gif")));
  EXPECT_EQ(gifSize(web + QStringLiteral("/wgraph2.gif")), QSize(613, 467));

  // A Graphic folder that is gone: no picture, no message, the run succeeds.
  ASSERT_TRUE(QDir(web).removeRecursively());
  // The settings and ticks are unchanged, so the missing folder is the only difference from the
  // run before. The program must not create it again either.
  const ProgramRun lost = nephelon({QStringLiteral("--once")});
  EXPECT_EQ(lost.exitCode, 0) << lost.err.toStdString();
  EXPECT_TRUE(lost.err.isEmpty()) << lost.err.toStdString();
  EXPECT_FALSE(QFile::exists(web));
}

}  // namespace
}  // namespace nephelon

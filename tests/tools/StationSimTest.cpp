/*
 * Checks the station simulator from two sides: by running the program and reading its files back
 * through the project's own reader, and by sampling the weather model directly. runSimulator
 * serves the runs that end by themselves, while the endless run drives a QProcess of its own. The
 * same seed and moment have to give the same weather, which is what lets files, table and model be
 * compared value for value. The reader is handed t.clock, so a test sets it no earlier than the
 * reading it expects.
 */
#include "WeatherModel.h"

#include "core/CurrentDataReader.h"

#include "support/TestEnv.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

namespace nephelon {
namespace {

using testing::TestEnv;

// The defaults describe a failed run, so a result that was never filled in cannot pass for a good
// one.
struct SimRun {
  int exitCode = -1;
  bool crashed = true;
  QString out;
  QString err;
};

// A simulator that does not start or is still running after 60 s comes back as the default SimRun:
// crashed, with exit code -1.
SimRun runSimulator(const QStringList& arguments) {
  QProcess p;
  p.start(QStringLiteral(NEPHELON_STATION_SIM), arguments);
  SimRun r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    // Waits for the killed process to be gone, so that p is not destroyed while it still runs.
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitCode();
  r.crashed = p.exitStatus() != QProcess::NormalExit;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

// Local time, as the simulator takes --start (the tests run with TZ=UTC).
DateTime local(const QString& text) {
  return DateTime::fromQDateTime(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

qint64 epoch(const QString& text) {
  return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toSecsSinceEpoch();
}

// Drops the seconds, which the feed's time does not carry: 15:30:59 becomes 15:30:00.
DateTime wholeMinute(DateTime t) {
  const auto c = t.civil();
  return DateTime::fromCivil(c.year, c.month, c.day, c.hour, c.minute).value_or(t);
}

bool isCompassPoint(const QString& text) {
  static const QStringList points = {
      QStringLiteral("N"), QStringLiteral("NNE"), QStringLiteral("NE"), QStringLiteral("ENE"),
      QStringLiteral("E"), QStringLiteral("ESE"), QStringLiteral("SE"), QStringLiteral("SSE"),
      QStringLiteral("S"), QStringLiteral("SSW"), QStringLiteral("SW"), QStringLiteral("WSW"),
      QStringLiteral("W"), QStringLiteral("WNW"), QStringLiteral("NW"), QStringLiteral("NNW")};
  return points.contains(text);
}

// Every value of a sectioned reading in a range a real station could show,
// the codes known to the reader's tables, and the values consistent.
void expectPlausible(const Reading& w) {
  EXPECT_GE(w.temperatureOut, -30.0);
  EXPECT_LE(w.temperatureOut, 45.0);
  EXPECT_GE(w.temperatureIn, 17.0);
  EXPECT_LE(w.temperatureIn, 25.0);
  for (const double h : {w.humidityOut, w.humidityIn}) {
    EXPECT_GE(h, 15.0);
    EXPECT_LE(h, 100.0);
  }
  EXPECT_GT(w.dewpoint, -50.0);
  // These two compare values of one reading with each other, which catches a mix-up of fields that
  // the ranges alone would let through.
  EXPECT_LE(w.dewpoint, w.temperatureOut);
  EXPECT_LE(w.windChill, w.temperatureOut);
  EXPECT_GE(w.windSpeed, 0.0);
  EXPECT_LE(w.windSpeed, 80.0);
  EXPECT_TRUE(isCompassPoint(w.windDirection)) << w.windDirection.toStdString();
  EXPECT_GE(w.barometer, 960.0);
  EXPECT_LE(w.barometer, 1060.0);
  EXPECT_GE(w.rain1hr, 0.0);
  // The spans nest: the last hour lies within the last 24, and these within the running total.
  EXPECT_LE(w.rain1hr, w.rain24hr);
  EXPECT_LE(w.rain24hr, w.rainTotal);
  EXPECT_LT(w.rainTotal, 10000.0);

  static const std::map<int, QString> stability = {
      {0, QStringLiteral("Unstable")}, {1, QStringLiteral("Fluctuating")}, {2, QStringLiteral("Stable")}};
  static const std::map<int, QString> trend = {
      {0, QStringLiteral("Constant")}, {1, QStringLiteral("Rising")}, {2, QStringLiteral("Falling")}};
  static const std::map<int, QString> storm = {{0, QString()}, {1, QStringLiteral("Storm Warning")}};
  // ASSERT guards the look-up below, as at throws for a code the map lacks. It leaves only this
  // function; the calling test goes on.
  ASSERT_TRUE(stability.count(w.stability.code)) << w.stability.code;
  EXPECT_EQ(w.stability.text, stability.at(w.stability.code));
  ASSERT_TRUE(trend.count(w.trend.code)) << w.trend.code;
  EXPECT_EQ(w.trend.text, trend.at(w.trend.code));
  ASSERT_TRUE(storm.count(w.stormWarning.code)) << w.stormWarning.code;
  EXPECT_EQ(w.stormWarning.text, storm.at(w.stormWarning.code));
  // Trend code 2 is "Falling" in the table above.
  if (w.stormWarning.code == 1) {
    EXPECT_EQ(w.trend.code, 2) << "a storm alarm comes with a falling barometer";
  }
}

class StationSim : public ::testing::Test {
 protected:
  QString out() const { return t.path(QStringLiteral("currdat.lst")); }
  QString rss() const { return t.path(QStringLiteral("current.xml")); }
  // Both output files come first and the test's own arguments after them. A test of bad usage
  // builds its whole list itself instead.
  QStringList files(const QStringList& more) const {
    return QStringList{QStringLiteral("--out"), out(), QStringLiteral("--rss"), rss()} + more;
  }
  TestEnv t;
};

// --- one write, read back -------------------------------------------------

// Times that exercise the file's forms: a one-digit day, midnight as
// "12:05am", noon as "12:45pm", a winter night, a summer afternoon.
class OneWrite : public StationSim, public ::testing::WithParamInterface<const char*> {};

// One run writes both formats, which are then checked in a chain: the sectioned file against the
// model, and the feed against the sectioned file.
TEST_P(OneWrite, BothFilesReadBackWhole) {
  const QString start = QString::fromLatin1(GetParam());
  const SimRun run =
      runSimulator(files({QStringLiteral("--once"), QStringLiteral("--seed"), QStringLiteral("7"),
                          QStringLiteral("--start"), start, QStringLiteral("--place"), QStringLiteral("Pine Hill")}));
  ASSERT_FALSE(run.crashed);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The clock stands at the simulated now, so the feed's time is not "ahead".
  t.clock.set(local(start));

  Reading sectioned;
  ASSERT_TRUE(readCurrentData(out(), CurrentDataFormat::Sectioned, sectioned, t.clock).valueOr(false));
  EXPECT_EQ(sectioned.readDate, local(start));
  expectPlausible(sectioned);

  // The files carry the model's values, rounded to their fields.
  const auto sample = sim::WeatherModel(7).sampleAt(epoch(start));
  // The margins are half a step of the written field plus a little for floating point: 0.051 for
  // one decimal, 0.51 for whole numbers. A model value of 12.34 written as 12.3 is off by 0.04 and
  // passes; 12.2 would be off by 0.14 and fail.
  EXPECT_NEAR(sectioned.temperatureOut, sample.temperatureOut, 0.051);
  EXPECT_NEAR(sectioned.humidityOut, sample.humidityOut, 0.51);
  EXPECT_NEAR(sectioned.barometer, sample.pressure, 0.051);
  EXPECT_NEAR(sectioned.windSpeed, sample.windSpeedKnots, 0.051);
  EXPECT_NEAR(sectioned.rainTotal, sample.rainTotal, 0.51);
  EXPECT_EQ(sectioned.windDirection, sample.windDirection());
  // Codes are not rounded, so they have to match exactly.
  EXPECT_EQ(sectioned.trend.code, sample.tendency);
  EXPECT_EQ(sectioned.stability.code, sample.picture);
  EXPECT_EQ(sectioned.stormWarning.code, sample.stormAlarm);

  Reading feed;
  ASSERT_TRUE(readCurrentData(rss(), CurrentDataFormat::Rss, feed, t.clock).valueOr(false));
  EXPECT_EQ(feed.readDate, wholeMinute(local(start)));
  // The values both formats carry agree; the feed's wind went through km/h.
  EXPECT_DOUBLE_EQ(feed.temperatureOut, sectioned.temperatureOut);
  EXPECT_DOUBLE_EQ(feed.dewpoint, sectioned.dewpoint);
  EXPECT_DOUBLE_EQ(feed.barometer, sectioned.barometer);
  EXPECT_DOUBLE_EQ(feed.humidityOut, sectioned.humidityOut);
  EXPECT_DOUBLE_EQ(feed.rain24hr, sectioned.rain24hr);
  EXPECT_EQ(feed.windDirection, sectioned.windDirection);
  EXPECT_NEAR(feed.windSpeed, sectioned.windSpeed, 0.06);

  // The message is only evaluated when the check fails, so front is not called on an empty list.
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
  // The two files are currdat.lst and current.xml.
  EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files).size(), 2) << "temporary files left behind";
}

INSTANTIATE_TEST_SUITE_P(Times, OneWrite,
                         ::testing::Values("2026-01-05 04:10:07", "2026-07-15 15:30:59", "2026-03-01 00:05:00",
                                           "2026-11-09 12:45:30", "2025-12-31 23:59:59"));

TEST_F(StationSim, WithoutStartTheReadingIsTheRealNow) {
  // The real time is taken on both sides of the run, and the reading has to fall between the two,
  // give or take the second lost to rounding.
  const DateTime before = DateTime::fromQDateTime(QDateTime::currentDateTime());
  const SimRun run = runSimulator(files({QStringLiteral("--once")}));
  const DateTime after = DateTime::fromQDateTime(QDateTime::currentDateTime());
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  t.clock.set(after);

  Reading sectioned;
  ASSERT_TRUE(readCurrentData(out(), CurrentDataFormat::Sectioned, sectioned, t.clock).valueOr(false));
  // The file holds whole seconds.
  EXPECT_GE(sectioned.readDate, before.addSeconds(-1));
  EXPECT_LE(sectioned.readDate, after.addSeconds(1));
  expectPlausible(sectioned);
  Reading feed;
  ASSERT_TRUE(readCurrentData(rss(), CurrentDataFormat::Rss, feed, t.clock).valueOr(false));
  // Both files have to come from the same moment, even when the run crosses a minute boundary.
  EXPECT_EQ(feed.readDate, wholeMinute(sectioned.readDate));
}

// --- a running station ------------------------------------------------------

TEST_F(StationSim, KeepsRewritingWholeFilesUntilTerminated) {
  const QString start = QStringLiteral("2026-04-01 00:00:00");
  // Five simulated days a real second, a write every simulated hour: the
  // reads below race many renames, and must never see part of a file.
  QProcess station;
  // At 432000 simulated seconds a real second, an interval of 3600 means a write about every 8 ms.
  // The ten days the loop waits for take about two real seconds, far less than its 60 s limit.
  station.start(QStringLiteral(NEPHELON_STATION_SIM),
                files({QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--start"), start,
                       QStringLiteral("--interval"), QStringLiteral("3600"), QStringLiteral("--speed"),
                       QStringLiteral("432000")}));
  ASSERT_TRUE(station.waitForStarted());
  // The station's time runs on while the test reads, so the clock is put well ahead of it. Even at
  // the 60 s limit the station would be only 300 days in.
  t.clock.set(local(start).addDays(365));

  const DateTime end = local(start).addDays(10);
  DateTime lastTime;
  // -1 lies below any real total: it lets the first comparison pass, and in firstTotal it marks
  // that nothing has been read yet.
  double lastTotal = -1;
  double firstTotal = -1;
  int distinctTimes = 0;
  QDeadlineTimer giveUp(60000);
  while (lastTime < end && !giveUp.hasExpired()) {
    // Until the first feed appears there is nothing to read. The first pass also counts on
    // currdat.lst being in place by the time current.xml is.
    if (!QFile::exists(rss())) continue;
    Reading w;
    ASSERT_TRUE(readCurrentData(out(), CurrentDataFormat::Sectioned, w, t.clock).valueOr(false));
    Reading feed;
    ASSERT_TRUE(readCurrentData(rss(), CurrentDataFormat::Rss, feed, t.clock).valueOr(false));
    ASSERT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
    // A cut-off file would lack its last sections and time.
    ASSERT_GT(w.readDate, local(start).addDays(-1));
    ASSERT_GE(w.barometer, 960.0);
    ASSERT_GE(feed.humidityOut, 15.0);
    // Equal times are allowed here and for the total below, as the loop may read the same file
    // twice between two writes.
    ASSERT_GE(w.readDate, lastTime) << "time went back";
    ASSERT_GE(w.rainTotal, lastTotal) << "rain total went back";
    ASSERT_LE(w.rain1hr, w.rain24hr);
    // Counts only readings newer than the last, so that reading one file over and over does not
    // look like progress.
    if (w.readDate > lastTime) ++distinctTimes;
    if (firstTotal < 0) firstTotal = w.rainTotal;
    lastTime = w.readDate;
    lastTotal = w.rainTotal;
  }
  // The loop also ends when the time limit runs out; this tells the two ends apart.
  ASSERT_GE(lastTime, end) << "the simulated time did not advance";
  EXPECT_GT(distinctTimes, 5);
  EXPECT_GT(lastTotal, firstTotal) << "no rain in ten days";

  // terminate sends SIGTERM on Unix. The simulator has to turn it into an ordinary exit with code
  // 0; if the signal itself killed it, exitStatus would be CrashExit.
  station.terminate();
  ASSERT_TRUE(station.waitForFinished(10000));
  EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
  EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files).size(), 2) << "temporary files left behind";

  // A later run of the same station carries on: its counter is not reset.
  const SimRun later = runSimulator(files({QStringLiteral("--once"), QStringLiteral("--seed"), QStringLiteral("3"),
                                           QStringLiteral("--start"), QStringLiteral("2026-04-20 06:00:00")}));
  ASSERT_EQ(later.exitCode, 0) << later.err.toStdString();
  Reading w;
  ASSERT_TRUE(readCurrentData(out(), CurrentDataFormat::Sectioned, w, t.clock).valueOr(false));
  EXPECT_EQ(w.readDate, local(QStringLiteral("2026-04-20 06:00:00")));
  // The comparison needs lastTotal to be from before 20 April 06:00. The loop stops at the first
  // reading from 11 April on, which leaves over nine simulated days, nearly two real seconds, for
  // a slow last read.
  EXPECT_GE(w.rainTotal, lastTotal);
}

// --- a stretch of time as a table ----------------------------------------------

// The table's rows are the readings the file gives at the same moments, so a
// history made from it and the live station agree. The hour holds a shower.
TEST_F(StationSim, TableRowsAreTheReadingsOfTheirMoments) {
  const SimRun table =
      runSimulator({QStringLiteral("--start"), QStringLiteral("2026-03-06 10:00:00"), QStringLiteral("--until"),
                    QStringLiteral("2026-03-06 11:00:00"), QStringLiteral("--interval"), QStringLiteral("600")});
  ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
  QStringList lines = table.out.split(u'\n');
  // Splitting text that ends with a line end leaves an empty last element. Taking it off, and then
  // the heading, leaves just the rows.
  ASSERT_EQ(lines.takeLast(), QString()) << "the table ends with a line end";
  ASSERT_EQ(lines.takeFirst(),
            QStringLiteral("DateRead\tPressure\tInTemperature\tInHumidity\tOutTemperature\tOutHumidity\tDewpoint\t"
                           "Windchill\tWindSpeed\tWindDir\tRainTotal\tRain1Hr\tRain24Hr\tBarTrend\tStability\tStorm"));
  // Every ten minutes from the start, the end itself left out.
  ASSERT_EQ(lines.size(), 6);
  bool rained = false;
  for (const QString& line : lines) {
    const QStringList f = line.split(u'\t');
    ASSERT_EQ(f.size(), 16) << line.toStdString();
    SCOPED_TRACE(f[0].toStdString());
    // Neither this run nor the table's names a seed, so both use the simulator's default; giving
    // one of them a seed would compare two different weathers.
    const SimRun once =
        runSimulator({QStringLiteral("--out"), out(), QStringLiteral("--once"), QStringLiteral("--start"), f[0]});
    ASSERT_EQ(once.exitCode, 0) << once.err.toStdString();
    t.clock.set(local(f[0]));
    Reading w;
    ASSERT_TRUE(readCurrentData(out(), CurrentDataFormat::Sectioned, w, t.clock).valueOr(false));
    EXPECT_EQ(w.readDate, local(f[0]));
    const std::array<double, 8> read = {w.barometer,   w.temperatureIn, w.humidityIn, w.temperatureOut,
                                        w.humidityOut, w.dewpoint,      w.windChill,  w.windSpeed};
    // The array follows the table's column order from Pressure to WindSpeed, with column 0 being
    // the date. The comparison is exact, so the table has to round each value just as the file
    // does.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i + 1].toDouble(), read[static_cast<size_t>(i)]) << "column " << i + 1;
    EXPECT_EQ(f[9], w.windDirection);
    EXPECT_EQ(f[10].toDouble(), w.rainTotal);
    EXPECT_EQ(f[11].toDouble(), w.rain1hr);
    EXPECT_EQ(f[12].toDouble(), w.rain24hr);
    EXPECT_EQ(f[13].toInt(), w.trend.code);
    EXPECT_EQ(f[14].toInt(), w.stability.code);
    EXPECT_EQ(f[15].toInt(), w.stormWarning.code);
    // Without rain in at least one row, the rain columns could agree simply by being zero
    // throughout.
    rained = rained || w.rain1hr > 0;
  }
  EXPECT_TRUE(rained) << "the hour was chosen for its shower";
}

// --- the command line --------------------------------------------------------

TEST_F(StationSim, BadUsageExitsTwoAndWritesNothing) {
  // Each list breaks one rule, such as a missing output file, an option without its value, an
  // unknown option or a stretch that ends where it starts. "nan" has a case of its own because
  // every ordering comparison with it is false, so a plain test for a speed of zero or less would
  // let it through.
  const std::vector<QStringList> cases = {
      {},
      {QStringLiteral("--once")},
      {QStringLiteral("--out")},
      {QStringLiteral("--out"), out(), QStringLiteral("--interval"), QStringLiteral("0")},
      {QStringLiteral("--out"), out(), QStringLiteral("--interval"), QStringLiteral("ten")},
      {QStringLiteral("--out"), out(), QStringLiteral("--speed"), QStringLiteral("-2")},
      {QStringLiteral("--out"), out(), QStringLiteral("--speed=nan")},
      {QStringLiteral("--out"), out(), QStringLiteral("--seed"), QStringLiteral("x1")},
      {QStringLiteral("--out"), out(), QStringLiteral("--start"), QStringLiteral("yesterday")},
      {QStringLiteral("--out"), out(), QStringLiteral("--place"), QStringLiteral("A<b>")},
      {QStringLiteral("--out"), out(), QStringLiteral("--once=yes")},
      {QStringLiteral("--out"), out(), QStringLiteral("--bogus")},
      {QStringLiteral("--out"), out(), QStringLiteral("extra")},
      {QStringLiteral("--start"), QStringLiteral("2026-03-06 10:00:00"), QStringLiteral("--until"),
       QStringLiteral("2026-03-06 10:00:00")},
      {QStringLiteral("--until"), QStringLiteral("soon")},
      {QStringLiteral("--out"), out(), QStringLiteral("--start"), QStringLiteral("2026-03-06 10:00:00"),
       QStringLiteral("--until"), QStringLiteral("2026-03-06 11:00:00")},
  };
  for (const QStringList& arguments : cases) {
    SCOPED_TRACE(arguments.join(u' ').toStdString());
    // Most of the cases lack --once, so a bad argument that was accepted would leave the station
    // running until runSimulator's time limit, and the crashed check would fail.
    const SimRun run = runSimulator(arguments);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("nephelon-station-sim: "))) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out()));
  }
  const SimRun help = runSimulator({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: nephelon-station-sim --out FILE")));
}

TEST_F(StationSim, WriteToAMissingFolderFails) {
  const SimRun run = runSimulator(
      {QStringLiteral("--once"), QStringLiteral("--out"), t.path(QStringLiteral("no/such/folder/currdat.lst"))});
  // Exit code 1 sets a failed write apart from wrong usage, which gives 2: the arguments here are
  // in order.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("cannot write"))) << run.err.toStdString();
}

// --- the weather itself --------------------------------------------------------

TEST(WeatherModel, FollowsTheDayAndKeepsItsCounters) {
  const sim::WeatherModel model(11);
  const qint64 start = epoch(QStringLiteral("2026-05-01 00:00:00"));
  constexpr int kDays = 60;
  constexpr qint64 kStep = 600;

  std::array<double, 24> hourSum{};
  std::array<int, 24> hourCount{};
  double previousTotal = -1;
  int previousPoint = -1;
  int bigVeers = 0;
  std::set<int> pointsSeen;
  // Humidity against temperature, for their correlation.
  double st = 0, sh = 0, stt = 0, shh = 0, sth = 0;
  int n = 0;
  for (qint64 s = start; s < start + kDays * 86400; s += kStep) {
    const auto x = model.sampleAt(s);
    ASSERT_GE(x.rainTotal, previousTotal);
    // The model's values are not rounded, so 1e-9 allows for floating-point error.
    ASSERT_LE(x.rain1h, x.rain24h + 1e-9);
    ASSERT_GE(x.humidityOut, 15.0);
    ASSERT_LE(x.humidityOut, 100.0);
    ASSERT_LE(x.dewpoint, x.temperatureOut + 1e-9);
    ASSERT_LE(x.windChill, x.temperatureOut);
    ASSERT_GE(x.windSpeedKnots, 0.0);
    ASSERT_GE(x.tendency, 0);
    ASSERT_LE(x.tendency, 2);
    ASSERT_GE(x.picture, 0);
    ASSERT_LE(x.picture, 2);
    if (x.stormAlarm == 1) {
      ASSERT_EQ(x.tendency, 2);
    }
    previousTotal = x.rainTotal;

    const int hour = QDateTime::fromSecsSinceEpoch(s).time().hour();
    hourSum[static_cast<size_t>(hour)] += x.temperatureOut;
    // Each hour of the day collects 60 days of 6 samples, 360 in all, so the means below do not
    // divide by zero.
    ++hourCount[static_cast<size_t>(hour)];
    if (previousPoint >= 0) {
      // The points form a circle of 16, so the shorter way round counts. From 15 to 1, d is 14 and
      // the distance 2, which is no big veer; from 2 to 13, d is 11 and the distance 5, which is
      // one.
      const int d = std::abs(x.windPoint - previousPoint) % 16;
      if (std::min(d, 16 - d) > 2) ++bigVeers;
    }
    previousPoint = x.windPoint;
    pointsSeen.insert(x.windPoint);
    st += x.temperatureOut;
    sh += x.humidityOut;
    stt += x.temperatureOut * x.temperatureOut;
    shh += x.humidityOut * x.humidityOut;
    sth += x.temperatureOut * x.humidityOut;
    ++n;
  }
  int coolest = 0;
  int warmest = 0;
  for (int h = 0; h < 24; ++h) {
    const auto mean = [&](int i) { return hourSum[static_cast<size_t>(i)] / hourCount[static_cast<size_t>(i)]; };
    // Hour 0 is the starting candidate for both, and on a tie the earlier hour stays.
    if (mean(h) < mean(coolest)) coolest = h;
    if (mean(h) > mean(warmest)) warmest = h;
  }
  EXPECT_GE(coolest, 3);
  EXPECT_LE(coolest, 7);
  EXPECT_GE(warmest, 13);
  EXPECT_LE(warmest, 17);
  // Compares the mean of the hour from 15:00 with that of the hour from 05:00.
  EXPECT_GT(hourSum[15] / hourCount[15] - hourSum[5] / hourCount[5], 4.0);

  // The Pearson correlation worked out from the running sums, so no sample has to be kept. It lies
  // between -1 and 1, and below -0.5 means a clear opposite movement.
  const double correlation = (n * sth - st * sh) / std::sqrt((n * stt - st * st) * (n * shh - sh * sh));
  EXPECT_LT(correlation, -0.5) << "humidity should fall as the air warms";
  // The counter need not stand at zero when the stretch begins, so its value at start is taken
  // off.
  EXPECT_GT(previousTotal - model.rainTotalAt(start), 10.0) << "two months without rain";
  // With 8640 samples the limit is 86 jumps of more than two points.
  EXPECT_LT(bigVeers, n / 100) << "the wind should veer slowly";
  EXPECT_GE(pointsSeen.size(), 8u);

  // Same seed, same weather; another seed, other weather.
  const qint64 noon = start + 12 * 3600;
  // A new model asked for a single moment has to match exactly the one already asked for
  // thousands: a sample may depend on the seed and the time, but not on earlier calls.
  EXPECT_EQ(sim::WeatherModel(11).sampleAt(noon).temperatureOut, model.sampleAt(noon).temperatureOut);
  EXPECT_NE(sim::WeatherModel(12).sampleAt(noon).temperatureOut, model.sampleAt(noon).temperatureOut);
}

}  // namespace
}  // namespace nephelon

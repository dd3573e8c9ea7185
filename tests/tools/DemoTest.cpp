// The demo as scripts/demo runs it: scripts/demo-setup seeds the history, the
// simulated station writes its first live reading and `nephelon --once` logs
// it. The live reading must carry on from the seeded days, not jump.

#include "WeatherModel.h"

#include "core/CurrentDataReader.h"
#include "db/Database.h"
#include "db/Schema.h"

#include "support/RunProgram.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace nephelon {
namespace {

using testing::ProgramRun;
using testing::runProgram;
using testing::TestEnv;

struct HistoryPoint {
  DateTime when;
  double temperature = 0;
  double rainTotal = 0;
};

// The source's rows in time order.
std::vector<HistoryPoint> historyOf(const QString& database, const QString& source) {
  std::vector<HistoryPoint> points;
  auto db = Database::open(database, Access::ReadOnly);
  EXPECT_TRUE(db.ok());
  if (!db) return points;
  auto id = db.value().query(QStringLiteral("SELECT DataID FROM Sources WHERE SourceName = '") + source + u'\'');
  EXPECT_TRUE(id.ok() && !id.value().atEnd());
  if (!id || id.value().atEnd()) return points;
  auto rows =
      db.value().query(QStringLiteral("SELECT DateRead, OutTemperature, RainTotal FROM History WHERE "
                                      "SourceID = ") +
                       QString::number(id.value().integer(0).valueOr(-1)) + QStringLiteral(" ORDER BY DateRead"));
  EXPECT_TRUE(rows.ok());
  if (!rows) return points;
  const RecordSet& r = rows.value();
  while (!r.atEnd()) {
    points.push_back({parseStoredDateTime(r.text(0).valueOr(QString())).valueOr(DateTime()), r.number(1).valueOr(-999),
                      r.number(2).valueOr(-999)});
    if (!r.moveNext()) break;
  }
  return points;
}

qint64 epochOf(DateTime t) { return t.toQDateTime().toSecsSinceEpoch(); }

// The demo at the real now, as a user starts it: the cycle stamps its rows
// with the real clock. It starts clear of a ten-minute boundary, so that the
// set-up and the first log fall in the same ten minutes.
TEST(Demo, LiveReadingCarriesOnFromTheSeededHistory) {
  while (QDateTime::currentSecsSinceEpoch() % 600 > 570) QThread::msleep(500);
  TestEnv t;
  const QString demo = t.path(QStringLiteral("demo"));
  qputenv("NEPHELON_BUILD_DIR", NEPHELON_BUILD_DIR);
  const ProgramRun setup = runProgram(QStringLiteral(NEPHELON_SOURCE_DIR "/scripts/demo-setup"), {demo}, t.dir.path());
  ASSERT_EQ(setup.exitCode, 0) << setup.err.toStdString();

  // The station's first write, as scripts/demo starts it, then the demo's
  // first log.
  const QString current = demo + QStringLiteral("/currdat.lst");
  const ProgramRun live = runProgram(QStringLiteral(NEPHELON_STATION_SIM),
                                     {QStringLiteral("--out"), current, QStringLiteral("--once"),
                                      QStringLiteral("--place"), QStringLiteral("Demo Hill")},
                                     t.dir.path());
  ASSERT_EQ(live.exitCode, 0) << live.err.toStdString();
  const QString config = demo + QStringLiteral("/Nephelon.conf");
  const ProgramRun logged = runProgram(QStringLiteral(NEPHELON_PROGRAM),
                                       {QStringLiteral("--once"), QStringLiteral("--config"), config}, t.dir.path());
  ASSERT_EQ(logged.exitCode, 0) << logged.err.toStdString();

  Reading reading;
  t.clock.set(DateTime::fromQDateTime(QDateTime::currentDateTime()));
  ASSERT_TRUE(readCurrentData(current, CurrentDataFormat::Sectioned, reading, t.clock).valueOr(false));
  const qint64 liveAt = epochOf(reading.readDate);

  const std::vector<HistoryPoint> history =
      historyOf(demo + QStringLiteral("/weather.db"), QStringLiteral("Demo Hill"));
  ASSERT_GE(history.size(), 4u * 144u) << "fewer than four days seeded";
  const HistoryPoint& logRow = history.back();
  const HistoryPoint& seeded = history[history.size() - 2];
  // The cycle's row is stamped with the ten-minute boundary of its reading
  // (the tests run in UTC).
  ASSERT_EQ(epochOf(logRow.when), liveAt - liveAt % 600) << "the live reading was not logged last";
  EXPECT_EQ(logRow.temperature, reading.temperatureOut);

  // (a) The seeded rows end ten minutes before the first live row. That row
  // holds what the station showed up to ten minutes after its stamp, and a
  // shower's first minutes cool the air by up to 1.5 C on top of the day's
  // own change.
  EXPECT_EQ(epochOf(logRow.when) - epochOf(seeded.when), 600);
  const qint64 gap = liveAt - epochOf(seeded.when);
  EXPECT_NEAR(reading.temperatureOut, seeded.temperature, 2.5);

  // (b) The counter goes on: a shower rains at most 8 mm in 10 minutes, and
  // a counter above 100 mm is written in whole mm.
  EXPECT_GE(reading.rainTotal, seeded.rainTotal);
  EXPECT_LE(reading.rainTotal - seeded.rainTotal, 0.8 * static_cast<double>(gap) / 60 + 1.0);

  // (c) The month's total is the rain that fell from its first row (09:00 on
  // the month's eve, or where the history starts) to the live reading.
  const DateTime::Civil c = reading.readDate.civil();
  const DateTime windowStart = DateTime::fromCivil(c.year, c.month, 1).value_or(DateTime()).addMinutes(-15 * 60);
  const auto first =
      std::find_if(history.begin(), history.end(), [&](const HistoryPoint& p) { return p.when >= windowStart; });
  ASSERT_NE(first, history.end());
  const sim::WeatherModel model(1);
  const double fallen = model.rainTotalAt(liveAt) - model.rainTotalAt(epochOf(first->when));
  const QString month = QString::number(c.month).rightJustified(2, u'0') + u'/' + QString::number(c.year);
  const ProgramRun summary =
      runProgram(QStringLiteral(NEPHELON_PROGRAM),
                 {QStringLiteral("summary"), QStringLiteral("rain"), QStringLiteral("--source"),
                  QStringLiteral("Demo Hill"), QStringLiteral("--month"), month, QStringLiteral("--config"), config},
                 t.dir.path());
  ASSERT_EQ(summary.exitCode, 0) << summary.err.toStdString();
  const auto total = QRegularExpression(QStringLiteral("Total is ([0-9.]+)mm")).match(summary.out);
  ASSERT_TRUE(total.hasMatch()) << summary.out.toStdString();
  // Each end's counter is rounded to its whole mm.
  EXPECT_NEAR(total.captured(1).toDouble(), fallen, 1.0) << summary.out.toStdString();
}

}  // namespace
}  // namespace nephelon

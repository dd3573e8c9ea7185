// The refresh cycle across daylight-saving changes, under a POSIX TZ rule:
// standard time is UTC, summer time one hour ahead, changing at 02:00
// standard time on the last Sunday of March (29 March 2026: 02:00 to 03:00)
// and at 03:00 summer time on the last Sunday of October (25 October 2026:
// 03:00 back to 02:00). Both changes happen at 02:00 UTC.

#include "MainFixture.h"

#include "db/Schema.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace nephelon {
namespace {

using testing::MainFixture;
using testing::Station;

constexpr const char* kRule = "STD0DST-1,M3.5.0/2,M10.5.0/3";
constexpr qint64 kMinute = 60 * 1000;

// The process's TZ for as long as it lives; the previous one after.
class ZoneRule {
 public:
  explicit ZoneRule(const char* rule) {
    if (const char* was = std::getenv("TZ")) previous_ = was;
    set(rule);
  }
  ~ZoneRule() { previous_ ? set(previous_->c_str()) : set(nullptr); }
  ZoneRule(const ZoneRule&) = delete;
  ZoneRule& operator=(const ZoneRule&) = delete;

 private:
  static void set(const char* rule) {
    if (rule != nullptr) {
      ::setenv("TZ", rule, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::optional<std::string> previous_;
};

qint64 utc(int month, int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), QTimeZone::utc()).toMSecsSinceEpoch();
}

// The local wall time of a moment under kRule, worked out here by hand.
QString wallText(qint64 ms) {
  const bool summer = ms >= utc(3, 29, 2, 0) && ms < utc(10, 25, 2, 0);
  return QDateTime::fromMSecsSinceEpoch(ms + (summer ? 60 * kMinute : 0), QTimeZone::utc())
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString text(DateTime local) { return local.toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

TEST(CycleBoundaryTest, IsAlwaysARealLocalTime) {
  struct Case {
    const char* name;
    const char* rule;
    qint64 at;
    const char* local;
    qint64 expected;
  };
  const Case cases[] = {
      {"before the clocks go forward", kRule, utc(3, 29, 1, 59, 59), "2026-03-29 01:50:00", utc(3, 29, 1, 50)},
      {"ten minutes on from 01:55 is 03:00", kRule, utc(3, 29, 2, 5), "2026-03-29 03:00:00", utc(3, 29, 2, 0)},
      {"an hour on from 01:27:15 is 03:20", kRule, utc(3, 29, 2, 27, 15), "2026-03-29 03:20:00", utc(3, 29, 2, 20)},
      {"first run of the repeated hour", kRule, utc(10, 25, 1, 5), "2026-10-25 02:00:00", utc(10, 25, 1, 0)},
      {"ten minutes on from 02:55 summer time", kRule, utc(10, 25, 2, 5), "2026-10-25 02:00:00", utc(10, 25, 2, 0)},
      {"second run of the repeated hour", kRule, utc(10, 25, 2, 27), "2026-10-25 02:20:00", utc(10, 25, 2, 20)},
      {"after the repeated hour", kRule, utc(10, 25, 3, 0, 30), "2026-10-25 03:00:00", utc(10, 25, 3, 0)},
      // Clocks forward at 19:23:39: 20:20 is a local time that day skips,
      // so the boundary at 20:26 is 19:20, before the change.
      {"a change off the grid", "STD0DST-1,351/19:23:39,361/0", utc(12, 18, 19, 26), "2026-12-18 19:20:00",
       utc(12, 18, 19, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZoneRule zone(c.rule);
    const Main::CycleTime b = Main::cycleBoundary(c.at);
    EXPECT_EQ(text(b.local), c.local);
    EXPECT_EQ(b.epochMs, c.expected);
  }
}

class DaylightSavingTest : public MainFixture {
 protected:
  // Logs one station every ten minutes from 12:00 UTC the day before the
  // change to 12:00 UTC the day after the change; the station reads 1 degree before the
  // change and 2 after. Records when each cycle's redraw ran.
  void runAcross(int month, int changeDay) {
    const qint64 change = utc(month, changeDay, 2, 0);
    t.clock.setEpochMs(utc(month, changeDay - 1, 12, 0));
    // Two days of durable commits would only measure the disk: the database
    // sits in memory-backed storage where there is one.
    if (shm.isValid()) {
      dbPath = shm.filePath(QStringLiteral("weather.db"));
      ASSERT_TRUE(createDatabase(dbPath).ok());
    }
    const QString file = writeStation(QStringLiteral("currdat.lst"), Station{t.clock.now(), 1});
    addSource(0, QStringLiteral("Garden"), file);
    loadSettings();
    settings.data().database = dbPath;
    tick(Box::AutoDatabase);
    tick(Box::AutoGraph);
    startMain();
    (void)graph.take();
    graph.onRefresh = [this] { redraws.push_back(t.clock.epochMs()); };
    bool changed = false;
    while (t.clock.epochMs() < utc(month, changeDay + 1, 12, 0, 5)) {
      tickOnce();
      if (!changed && t.clock.epochMs() >= change) {
        changed = true;
        writeStation(QStringLiteral("currdat.lst"), Station{t.clock.now(), 2});
      }
    }
  }

  // The History rows as "DateRead temperature".
  [[nodiscard]] QStringList rows() const {
    QStringList out;
    for (const Row& r : history()) out << QStringLiteral("%1 %2").arg(r.dateRead).arg(r.temperature);
    return out;
  }

  // One cycle every ten minutes of real time, none missing.
  void expectEveryTenMinutes(int month, int changeDay) const {
    ASSERT_EQ(redraws.size(), 2U * 144U);
    for (std::size_t i = 0; i < redraws.size(); ++i) {
      EXPECT_EQ(redraws[i], utc(month, changeDay - 1, 12, 10, 5) + static_cast<qint64>(i) * 10 * kMinute) << i;
    }
  }

  ZoneRule zone{kRule};
  QTemporaryDir shm{QStringLiteral("/dev/shm/nephelon-dst-XXXXXX")};
  std::vector<qint64> redraws;
};

TEST_F(DaylightSavingTest, ClocksGoingForwardSkipOnlyTheMissingHour) {
  runAcross(3, 29);
  expectEveryTenMinutes(3, 29);
  QStringList expected;
  for (qint64 at = utc(3, 28, 12, 10); at <= utc(3, 30, 12, 0); at += 10 * kMinute) {
    expected << QStringLiteral("%1 %2").arg(wallText(at)).arg(at < utc(3, 29, 2, 0) ? 1 : 2);
  }
  EXPECT_EQ(rows(), expected);
  const QStringList times = timesOf(0);
  EXPECT_TRUE(times.contains(QStringLiteral("2026-03-29 01:50:00")));
  EXPECT_TRUE(times.contains(QStringLiteral("2026-03-29 03:00:00")));
  EXPECT_TRUE(times.filter(QStringLiteral("2026-03-29 02:")).isEmpty()) << "a local time that did not exist";
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(DaylightSavingTest, ClocksGoingBackLoseOnlyTheRepeatedMinutes) {
  runAcross(10, 25);
  expectEveryTenMinutes(10, 25);
  // Every local ten minutes once, the repeated hour with its first run's
  // values: its second run found those rows there.
  QStringList expected;
  for (qint64 at = utc(10, 24, 12, 10); at <= utc(10, 26, 12, 0); at += 10 * kMinute) {
    if (at >= utc(10, 25, 2, 0) && at < utc(10, 25, 3, 0)) continue;
    expected << QStringLiteral("%1 %2").arg(wallText(at)).arg(at < utc(10, 25, 2, 0) ? 1 : 2);
  }
  EXPECT_EQ(rows(), expected);
  EXPECT_TRUE(t.errors.reports.empty());
}

}  // namespace
}  // namespace nephelon

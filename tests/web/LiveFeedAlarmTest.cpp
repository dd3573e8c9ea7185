// The live feed's "alarm" events, from an alarm state file that the test
// rewrites as another process would: one event per alarm raised or cleared
// since the last look, nothing for a rewrite that changes nothing or for a
// file this program does not write.

#include "web/LiveFeed.h"

#include "alarm/AlarmState.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <vector>

namespace nephelon {
namespace {

AlarmEvent alarm(int rule, const char* text, std::optional<double> value) {
  return {rule, QStringLiteral("Garden"), QString::fromUtf8(text), true, value, QStringLiteral("2026-12-18T11:50:00")};
}

AlarmEvent cleared(AlarmEvent event) {
  event.on = false;
  event.value.reset();
  event.time = QStringLiteral("2026-12-18T12:00:00");  // the test clock's now
  return event;
}

TEST(LiveFeedAlarms, EachRaiseAndClearOfTheStateFileIsOneEvent) {
  testing::TestEnv t;
  const QString state = t.path(QStringLiteral("state/alarms.json"));
  std::vector<AlarmEvent> told;
  std::vector<QByteArray> others;
  LiveFeed feed(t.clock, Settings{}, [&](const QByteArray& event, const QByteArray& json) {
    if (event != "alarm") return others.push_back(event);
    const std::optional<AlarmEvent> got = alarmFromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(got.has_value()) << json.toStdString();
    told.push_back(*got);
  });
  feed.watchAlarms(state);
  const AlarmEvent frost = alarm(1, "Temperature Out below 0", -1.5);
  const AlarmEvent gale = alarm(2, "Windspeed above 30", 34);
  const AlarmEvent silent = alarm(0, "station silent", std::nullopt);
  ASSERT_TRUE(writeRaisedAlarms(state, {frost}));

  struct Step {
    const char* what;
    std::optional<std::vector<AlarmEvent>> raised;  // none: the file removed
    std::vector<AlarmEvent> told;
    const char* bytes = nullptr;  // written as they are instead
  };
  const Step steps[] = {
      {"the first look notes what is on", std::vector{frost}, {}},
      {"a raise", std::vector{frost, gale}, {gale}},
      {"the same again", std::vector{frost, gale}, {}},
      {"a clear and a raise at once", std::vector{gale, silent}, {cleared(frost), silent}},
      {"a file not written here", std::nullopt, {}, "{\"raised\": 3}"},
      {"the file removed clears all", std::nullopt, {cleared(gale), cleared(silent)}},
      {"a raise once more", std::vector{frost}, {frost}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    told.clear();
    if (step.bytes != nullptr) {
      t.writeFile(QStringLiteral("state/alarms.json"), step.bytes);
    } else if (step.raised) {
      ASSERT_TRUE(writeRaisedAlarms(state, *step.raised));
    } else {
      QFile::remove(state);
    }
    feed.poll();
    EXPECT_EQ(told, step.told);
  }
  EXPECT_TRUE(others.empty());
}

}  // namespace
}  // namespace nephelon

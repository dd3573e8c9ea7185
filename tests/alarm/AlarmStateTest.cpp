// The alarm state file: what is written is read back, a file of another
// kind is refused rather than taken for "nothing on", and each settings file
// has its own.

#include "alarm/AlarmState.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::TestEnv;

TEST(AlarmState, WhatIsWrittenIsReadBack) {
  TestEnv t;
  const QString path = t.path(QStringLiteral("state/deeper/alarms.json"));  // its folder made
  ASSERT_TRUE(readRaisedAlarms(path).ok());
  EXPECT_TRUE(readRaisedAlarms(path).value().empty());

  const std::vector<AlarmEvent> raised = {
      {1, QStringLiteral("Garden"), QStringLiteral("Temperature Out above 30"), true, 31.2,
       QStringLiteral("2004-03-05T14:20:00")},
      {0, QStringLiteral("Dach \"é\""), QStringLiteral("station silent"), true, std::nullopt,
       QStringLiteral("2004-03-05T14:25:00")},
  };
  ASSERT_TRUE(writeRaisedAlarms(path, raised).ok());
  auto read = readRaisedAlarms(path);
  ASSERT_TRUE(read.ok()) << read.error().toStdString();
  EXPECT_EQ(read.value(), raised);
  ASSERT_TRUE(writeRaisedAlarms(path, {}).ok());
  EXPECT_TRUE(readRaisedAlarms(path).value().empty());
}

TEST(AlarmState, AFileOfAnotherKindIsAnError) {
  TestEnv t;
  for (const char* bytes : {"not json", "[]", "{\"raised\": {}}", "{\"raised\": [{\"rule\": 1}]}",
                            "{\"raised\": [{\"rule\": 1.5, \"source\": \"G\", \"text\": \"x\", \"state\": \"on\","
                            " \"value\": null, \"time\": \"t\"}]}",
                            "{\"raised\": [{\"rule\": 1, \"source\": \"G\", \"text\": \"x\", \"state\": \"up\","
                            " \"value\": null, \"time\": \"t\"}]}"}) {
    SCOPED_TRACE(bytes);
    const QString path = t.writeFile(QStringLiteral("alarms.json"), bytes);
    auto read = readRaisedAlarms(path);
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().contains(path));
  }
}

TEST(AlarmState, EachSettingsFileHasItsOwnUnderTheStateFolder) {
  TestEnv t;
  qputenv("XDG_STATE_HOME", QFile::encodeName(t.path(QStringLiteral("state"))));
  const QString one = alarmStatePath(t.path(QStringLiteral("a/nephelon.conf")));
  EXPECT_TRUE(one.startsWith(t.path(QStringLiteral("state/Nephelon/alarms-")))) << one.toStdString();
  EXPECT_NE(one, alarmStatePath(t.path(QStringLiteral("b/nephelon.conf"))));
  EXPECT_EQ(one, alarmStatePath(t.path(QStringLiteral("a/../a/nephelon.conf"))));
  // Named through a link, as the guard of one run per settings file names it.
  ASSERT_TRUE(QDir().mkpath(t.path(QStringLiteral("a"))));
  ASSERT_TRUE(QFile::link(t.path(QStringLiteral("a")), t.path(QStringLiteral("linked"))));
  EXPECT_EQ(one, alarmStatePath(t.path(QStringLiteral("linked/nephelon.conf"))));
  qunsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace nephelon

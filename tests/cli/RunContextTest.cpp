// What a command finds in its run context once the settings are loaded.

#include "cli/RunContext.h"

#include "db/DbFixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

class RunContextTest : public testing::DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // Never the user's own folders.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(t.path(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(t.path(QStringLiteral("data"))));
  }
};

// With AutoPicture on, the cycle walks the exports list: the load fills it
// from the favourites of the primary database, as creating the preferences
// does.
TEST_F(RunContextTest, LoadingTheSettingsFillsTheExportsList) {
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange, Export) VALUES ('Today', False, 1, True)"));
  exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange, Export) VALUES ('Week', False, 7, False)"));
  const QString config = t.writeFile(QStringLiteral("n.conf"),
                                     "[Misc]\nFirstRun=False\n[Data]\nDatabase=" + QFile::encodeName(dbPath) + "\n");
  RunContext context(config);
  ASSERT_TRUE(context.loadSettings());
  const auto& exports = context.exports().entries();
  ASSERT_EQ(exports.size(), 2u);
  EXPECT_EQ(exports[0].name, QStringLiteral("Today"));
  EXPECT_TRUE(exports[0].exported);
  EXPECT_EQ(exports[1].name, QStringLiteral("Week"));
  EXPECT_FALSE(exports[1].exported);
}

}  // namespace
}  // namespace nephelon

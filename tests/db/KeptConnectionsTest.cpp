// What a kept SQLite connection may and may not carry from one operation to
// the next. A temporary view lives on its connection only, so seeing it
// again tells that the same connection served.
#include "db/KeptConnections.h"

#include "db/Database.h"
#include "db/RecordSet.h"
#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

struct KeptFileCase {
  const char* name;
  // What happens between the operation that leaves the view and the next.
  std::function<void(const QString& path, const QString& other)> between;
  Access access;
  bool firstFails;
  bool sameConnection;
};

class KeptFileTest : public ::testing::TestWithParam<KeptFileCase> {};

// Leaves a view on the connection, then fails if asked to.
Status leaveView(const Database& db, bool fail) {
  if (Status made = db.executeNative(QStringLiteral("CREATE TEMP VIEW Kept AS SELECT 7 AS Seven")); !made) return made;
  if (fail) return Error(ErrorKind::Database, QStringLiteral("failed on purpose"));
  return success();
}

Result<bool> viewThere(KeptConnections& kept, const QString& path, Access access) {
  bool there = false;
  const Status done = kept.onDatabase(
      path,
      [&](const Database& db) -> Status {
        auto rows = db.query(QStringLiteral("SELECT name FROM sqlite_temp_master WHERE name = 'Kept'"));
        if (!rows) return rows.failure();
        there = !rows.value().atEnd();
        return success();
      },
      access);
  if (!done) return done.failure();
  return there;
}

TEST_P(KeptFileTest, ServesTheSameFileOnly) {
  const KeptFileCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("kept.db"));
  const QString other = dir.filePath(QStringLiteral("other.db"));
  ASSERT_TRUE(createDatabase(path).ok());
  ASSERT_TRUE(createDatabase(other).ok());
  KeptConnections kept;
  const Status first = kept.onDatabase(
      path, [&](const Database& db) { return leaveView(db, c.firstFails); }, c.access);
  ASSERT_EQ(first.ok(), !c.firstFails);
  if (c.firstFails) {
    EXPECT_EQ(first.error(), QStringLiteral("failed on purpose (") + path + QStringLiteral(")"));
  }
  c.between(path, other);
  auto there = viewThere(kept, path, Access::ReadOnly);
  ASSERT_TRUE(there) << qPrintable(there.error());
  EXPECT_EQ(there.value(), c.sameConnection);
}

const auto nothing = [](const QString&, const QString&) {};
const auto replaced = [](const QString& path, const QString& other) {
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QFile::rename(other, path));
};

INSTANTIATE_TEST_SUITE_P(Cases, KeptFileTest,
                         ::testing::Values(KeptFileCase{"ReadAgain", nothing, Access::ReadOnly, false, true},
                                           KeptFileCase{"FileReplaced", replaced, Access::ReadOnly, false, false},
                                           KeptFileCase{"AfterAFailure", nothing, Access::ReadOnly, true, false},
                                           KeptFileCase{"AWriter", nothing, Access::ReadWrite, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows another connection commits between two operations are read by the
// kept one, and a file gone fails as a fresh open would.
TEST(KeptFileTest, SeesOtherWritersAndAMissingFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("kept.db"));
  ASSERT_TRUE(createDatabase(path).ok());
  KeptConnections kept;
  const auto diaryDays = [&]() -> Result<int> {
    int count = -1;
    const Status done = kept.onDatabase(
        path,
        [&](const Database& db) -> Status {
          auto rows = db.query(QStringLiteral("SELECT Count(*) FROM DayDiary"));
          if (!rows) return rows.failure();
          auto n = rows.value().number(0);
          if (!n) return n.failure();
          count = static_cast<int>(n.value());
          return success();
        },
        Access::ReadOnly);
    if (!done) return done.failure();
    return count;
  };
  ASSERT_EQ(diaryDays().value(), 0);
  {
    auto writer = Database::open(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer.value().execute(QStringLiteral("INSERT INTO DayDiary (DiaryDate) VALUES (#01/16/2005#)")));
  }
  EXPECT_EQ(diaryDays().value(), 1);
  ASSERT_TRUE(QFile::remove(path));
  const auto gone = diaryDays();
  ASSERT_FALSE(gone);
  const Status fresh = onDatabase(
      path, [](const Database&) { return success(); }, Access::ReadOnly);
  EXPECT_EQ(gone.error(), fresh.error());
}

}  // namespace
}  // namespace nephelon

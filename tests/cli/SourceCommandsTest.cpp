// nephelon source add keeps every source's name its own: fetch stores a
// reading under the source of the reading's name.

#include "cli/ProgramFixture.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::ProgramRun;

class SourceCommands : public testing::ProgramFixture {
 protected:
  ProgramRun add(const QString& name) const {
    return run({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"), name,
                QStringLiteral("--file"), QStringLiteral("/var/station/currdat.lst")});
  }
};

TEST_F(SourceCommands, ANameAnotherSourceHasIsRefusedNamingThatSource) {
  ASSERT_EQ(add(QStringLiteral("Garden")).exitCode, 0);
  ASSERT_EQ(add(QStringLiteral("O'Hill")).exitCode, 0);
  // fetch matches names without regard to letter case, so "garden" is taken too.
  struct Case {
    const char* name;
    const char* holder;
  };
  for (const Case& c : {Case{"Garden", "source 0 is named \"Garden\""}, Case{"garden", "source 0 is named \"Garden\""},
                        Case{"O'Hill", "source 1 is named \"O'Hill\""}}) {
    SCOPED_TRACE(c.name);
    const ProgramRun r = add(QString::fromUtf8(c.name));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.holder))) << r.err.toStdString();
  }
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM Sources")), 2);
  const ProgramRun other = add(QStringLiteral("Gardens"));
  EXPECT_EQ(other.exitCode, 0) << other.err.toStdString();
  EXPECT_TRUE(other.out.endsWith(QStringLiteral("\n2\n"))) << other.out.toStdString();
}

// fetch could never ask a server for such a source by its name.
TEST_F(SourceCommands, ANameTheRemoteProtocolCannotCarryIsRefused) {
  for (const QString& name : {QStringLiteral("Gar\tden"), QStringLiteral("Garden [END]")}) {
    SCOPED_TRACE(name.toStdString());
    const ProgramRun r = add(name);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              QStringLiteral("nephelon source add: a source name may not hold a tab, a line end or \"[END]\"\n"));
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM Sources")), 0);
}

}  // namespace
}  // namespace nephelon

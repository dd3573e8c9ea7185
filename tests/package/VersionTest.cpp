// nephelon --version: the version and the commit the build was configured
// from, the same from each of the three programs, since the command line
// may be handed from one to another.

#include "support/RunProgram.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

TEST(Version, NamesTheVersionAndTheCommitOfTheBuild) {
  testing::TestEnv t;
  const QString home = t.path(QStringLiteral("home"));
  const testing::ProgramRun run =
      testing::runProgram(QStringLiteral(NEPHELON_BIN), {QStringLiteral("--version")}, home);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QRegularExpression form(QStringLiteral("^nephelon %1 \\(([^()\\s]+)\\)\\n$")
                                    .arg(QRegularExpression::escape(QStringLiteral(NEPHELON_EXPECTED_VERSION))));
  const QRegularExpressionMatch m = form.match(run.out);
  ASSERT_TRUE(m.hasMatch()) << run.out.toStdString();

  // In a checkout, the commit is one of its own (git describe's last part).
  QString commit = m.captured(1);
  commit.remove(QRegularExpression(QStringLiteral("-dirty$")));
  commit = commit.section(QStringLiteral("-g"), -1);
  QProcess git;
  git.setWorkingDirectory(QStringLiteral(NEPHELON_SOURCE_DIR));
  git.start(QStringLiteral("git"), {QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")});
  if (git.waitForFinished() && git.exitCode() == 0) {
    git.start(QStringLiteral("git"),
              {QStringLiteral("cat-file"), QStringLiteral("-e"), commit + QStringLiteral("^{commit}")});
    ASSERT_TRUE(git.waitForFinished());
    EXPECT_EQ(git.exitCode(), 0) << commit.toStdString() << " is no commit of " << NEPHELON_SOURCE_DIR;
  }

  for (const char* helper : {NEPHELON_DRAW_BIN, NEPHELON_NET_BIN}) {
    const testing::ProgramRun same =
        testing::runProgram(QString::fromUtf8(helper), {QStringLiteral("--version")}, home);
    EXPECT_EQ(same.exitCode, 0) << helper << ": " << same.err.toStdString();
    EXPECT_EQ(same.out, run.out) << helper;
  }
}

}  // namespace
}  // namespace nephelon

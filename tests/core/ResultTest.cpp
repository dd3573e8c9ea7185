/*
 * Checks that an error keeps its kind and text while it is handed from one result type to another,
 * and that asking a failure for its value ends the process.
 */
#include "core/Result.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

TEST(ResultTest, AFailureHandedOnKeepsItsKindAndText) {
  const Result<int> read = Error(ErrorKind::Peer, QStringLiteral("connection reset"));
  const Status passed = read.failure();
  ASSERT_FALSE(passed.ok());
  EXPECT_EQ(passed.errorKind(), ErrorKind::Peer);
  EXPECT_EQ(passed.error(), QStringLiteral("connection reset"));
  EXPECT_EQ(read.valueOr(7), 7);
}

TEST(ResultTest, TheFirstFailureOfSeveralIsHandedOn) {
  const Result<int> good = 1;
  const Result<QString> bad = Error(ErrorKind::InvalidInput, QStringLiteral("not a number"));
  const Status worse = Error(ErrorKind::Database, QStringLiteral("locked"));
  EXPECT_TRUE(firstFailure(good, good).ok());
  // Argument order decides: good is passed over, and bad wins although worse has failed too.
  const Status first = firstFailure(good, bad, worse);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.errorKind(), ErrorKind::InvalidInput);
  EXPECT_EQ(first.error(), QStringLiteral("not a number"));
}

TEST(ResultDeathTest, TheValueOfAnErrorStopsTheProgramInEveryBuild) {
  const Result<int> missing = Error(ErrorKind::NotFound, QStringLiteral("no such row"));
  // The statement runs in a child process, whose error output must match the given text.
  EXPECT_DEATH((void)missing.value(), "asked of an error: no such row");
}

}  // namespace
}  // namespace nephelon

// Inputs the fuzz targets (bench/fuzz) found faults with, kept under
// tests/fuzz-regressions/<target>/ and fed to the same functions here.

#include "db/JetSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <vector>

namespace nephelon {
namespace {

QByteArray fuzzInput(const QString& name) {
  const QDir here = QFileInfo(QStringLiteral(__FILE__)).absoluteDir();
  QFile f(here.filePath(QStringLiteral("../fuzz-regressions/") + name));
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << f.fileName().toStdString();
    return {};
  }
  return f.readAll();
}

// Right(x, n) names n twice in its translation: a placeholder there would
// become two, and every value bound after it would shift by one.
TEST(FuzzRegression, RightLengthFromPlaceholderIsRefused) {
  const QString statement = QString::fromUtf8(fuzzInput(QStringLiteral("jet_sql/right-length-placeholder")));
  ASSERT_EQ(statement, QStringLiteral("Right(a,?)"));
  std::vector<qsizetype> at;
  const auto out = translateJetSql(statement, &at);
  ASSERT_FALSE(out.ok()) << out.value().toStdString();
  EXPECT_NE(out.error().indexOf(QStringLiteral("Right(a,?)")), -1) << out.error().toStdString();
}

// Each nested text function is a level of recursion in the translator; a
// few thousand overran the stack of the sanitized build, a few hundred
// thousand that of any build.
TEST(FuzzRegression, DeeplyNestedTextFunctionsAreRefused) {
  const QString fuzzed = QString::fromUtf8(fuzzInput(QStringLiteral("jet_sql/nested-left")));
  ASSERT_EQ(fuzzed.size(), 1600 * 5);
  const QString huge = QStringLiteral("Left(").repeated(500000);
  for (const QString& statement : {fuzzed, huge}) {
    const auto out = translateJetSql(statement);
    ASSERT_FALSE(out.ok());
    EXPECT_NE(out.error().indexOf(QStringLiteral("too complex")), -1) << out.error().toStdString();
  }
}

TEST(FuzzRegression, NestingUpToTheBoundTranslates) {
  const auto nested = [](int depth) {
    return QStringLiteral("Left(").repeated(depth) + u'x' + QStringLiteral(", 1)").repeated(depth);
  };
  const auto within = translateJetSql(nested(64));
  ASSERT_TRUE(within.ok()) << within.error().toStdString();
  EXPECT_EQ(within.value(), QStringLiteral("substr(").repeated(64) + u'x' + QStringLiteral(", 1, 1)").repeated(64));
  EXPECT_FALSE(translateJetSql(nested(65)).ok());
}

}  // namespace
}  // namespace nephelon

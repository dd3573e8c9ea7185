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

}  // namespace
}  // namespace nephelon

// Inputs the fuzz targets (bench/fuzz) found faults with, kept under
// tests/fuzz-regressions/<target>/ and fed to the same functions here.

#include "db/JetSql.h"
#include "prefs/SettingsFile.h"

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

// A value (or name) that begins with U+FEFF lost it when read: the decoder
// took the character for a byte order mark. Only the file's first bytes are
// one; anywhere else it is part of what was typed.
TEST(FuzzRegression, SettingsKeepAZeroWidthNoBreakSpaceAtTheStartOfAValue) {
  const QByteArray fuzzed = fuzzInput(QStringLiteral("settings/value-starting-with-bom"));
  ASSERT_TRUE(
      fuzzed.endsWith("\xEF\xBB\xBF"
                      "FirstRun=Falended=1\n"));
  SettingsFile file(fuzzed);
  const QString written = QString::fromUtf8(fuzzed.right(24));
  file.setValue(QStringLiteral("New"), QStringLiteral("Key"), written);
  const QString expected = QChar(0xFEFF) + QStringLiteral("FirstRun=Falended=1");
  EXPECT_EQ(file.value(QStringLiteral("New"), QStringLiteral("Key")), expected);
  EXPECT_EQ(SettingsFile(file.bytes()).value(QStringLiteral("new"), QStringLiteral("KEY")), expected);

  const struct {
    QByteArray text;
    QString section;
    QString key;
    QString value;
  } cases[] = {
      {"[Misc]\nKey=\xEF\xBB\xBFx\n", QStringLiteral("Misc"), QStringLiteral("Key"), QChar(0xFEFF) + u'x'},
      {"[Misc]\nKey= \t\xEF\xBB\xBF\n", QStringLiteral("Misc"), QStringLiteral("Key"), QString(QChar(0xFEFF))},
      {"[\xEF\xBB\xBFMisc]\nKey=1\n", QChar(0xFEFF) + QStringLiteral("Misc"), QStringLiteral("Key"),
       QStringLiteral("1")},
      // The file's own mark is not part of the first line.
      {"\xEF\xBB\xBF[Misc]\r\nKey=\xEF\xBB\xBF\xEF\xBB\xBFy", QStringLiteral("Misc"), QStringLiteral("Key"),
       QString(QChar(0xFEFF)) + QChar(0xFEFF) + u'y'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsFile(c.text).value(c.section, c.key), c.value) << c.text.toStdString();
  }
}

// A value that ends in the first byte of a UTF-8 sequence, with blanks
// before it: read, saved and read again, it must come back the same, so the
// cut character has to read as U+FFFD and never be held back as the start of
// more to come (that left the blanks at the value's end, which the next read
// trimmed).
TEST(FuzzRegression, SettingsReadACutCharacterAtTheEndOfAValue) {
  const SettingsFile fuzzed(fuzzInput(QStringLiteral("settings/value-ending-in-a-cut-character")));
  const QString errorLog = QStringLiteral("/tmp/a;b#c.log  ") + QChar(QChar::ReplacementCharacter);
  EXPECT_EQ(fuzzed.value(QStringLiteral("Misc"), QStringLiteral("ErrorLog")), errorLog);
  SettingsFile saved;
  saved.setValue(QStringLiteral("Misc"), QStringLiteral("ErrorLog"), errorLog);
  EXPECT_EQ(SettingsFile(saved.bytes()).value(QStringLiteral("Misc"), QStringLiteral("ErrorLog")), errorLog);

  for (const QByteArray& cut : {QByteArray("\xC2"), QByteArray("\xE2\x82"), QByteArray("\xF0\x9F\x98")}) {
    const QByteArray text = "[Misc]\nKey=x " + cut + "\nOther=1";
    const SettingsFile file(text);
    const QString read = file.value(QStringLiteral("Misc"), QStringLiteral("Key")).value_or(QString());
    EXPECT_TRUE(read.startsWith(QStringLiteral("x ")) && read.endsWith(QChar(QChar::ReplacementCharacter)))
        << text.toStdString();
    EXPECT_EQ(file.value(QStringLiteral("Misc"), QStringLiteral("Other")), QStringLiteral("1"));
  }
}

}  // namespace
}  // namespace nephelon

/*
 * Seals passwords with a key kept in a file and opens them again, through protect() and
 * unprotect(). The state they share is the key file on disk: the first protect() of a password
 * that is not empty creates it, and later calls, also from other protectors on the same path,
 * depend on it staying the same. The tests then damage the stored value, or remove, expose or
 * replace the key file, and expect an error rather than a new key or a wrong password. Temporary
 * folders keep their key files apart.
 */
#include "prefs/PasswordProtector.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace nephelon {
namespace {

using testing::TestEnv;

// The blanks and accented letters make the round trip cover the text encoding too. The plain
// "s3cret" at the start is what the tests look for in stored values and errors.
const QString kPassword = QStringLiteral("s3cret \u00e9t\u00e9 pass");

// A file that cannot be opened gives the same empty result as an empty one, so callers compare
// with a known size or known bytes.
QByteArray contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

TEST(PasswordProtectorTest, KeyFileSitsBesideTheSettings) {
  EXPECT_EQ(PasswordProtector::keyFileBeside(QStringLiteral("/home/u/.config/Nephelon/Nephelon.conf")),
            QStringLiteral("/home/u/.config/Nephelon/Nephelon.key"));
}

TEST(PasswordProtectorTest, ProtectedFormOpensAgainAndHidesThePassword) {
  TestEnv t;
  const PasswordProtector protector(t.path(QStringLiteral("Nephelon.key")));
  const Result<QString> stored = protector.protect(kPassword);
  ASSERT_TRUE(stored.ok()) << stored.error().toStdString();
  EXPECT_TRUE(stored.value().startsWith(QStringLiteral("sodium:")));
  EXPECT_FALSE(stored.value().contains(QStringLiteral("s3cret")));

  const Result<QString> opened = protector.unprotect(stored.value());
  ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
  EXPECT_EQ(opened.value(), kPassword);

  // A second protector on the same key file (the next run) opens it too.
  const PasswordProtector nextRun(t.path(QStringLiteral("Nephelon.key")));
  // A failure turns into an empty string here, which cannot equal the password, so the check
  // covers both success and content.
  EXPECT_EQ(nextRun.unprotect(stored.value()).valueOr(QString()), kPassword);
}

TEST(PasswordProtectorTest, KeyFileIsPrivateAndKeptAcrossProtects) {
  TestEnv t;
  const QString keyFile = t.path(QStringLiteral("Nephelon.key"));
  const PasswordProtector protector(keyFile);
  // Making a protector must not touch the disk; the key appears with the first protect().
  ASSERT_FALSE(QFile::exists(keyFile));
  ASSERT_TRUE(protector.protect(kPassword).ok());

  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The mask keeps the set-id and sticky bits as well, so the mode has to be exactly 0600.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  const QByteArray key = contents(keyFile);
  EXPECT_EQ(key.size(), 32);

  // A second password must be sealed with the same key. A fresh key would make the values stored
  // earlier impossible to open.
  ASSERT_TRUE(protector.protect(QStringLiteral("other")).ok());
  EXPECT_EQ(contents(keyFile), key);
  // Only the key file is left in the folder: no temporary file stays behind.
  EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Nephelon.key"});
}

TEST(PasswordProtectorTest, EmptyPasswordNeedsNoKey) {
  TestEnv t;
  const QString keyFile = t.path(QStringLiteral("Nephelon.key"));
  const PasswordProtector protector(keyFile);
  // The fallback "failed" tells an error apart from the empty result that is wanted.
  EXPECT_EQ(protector.protect(QString()).valueOr(QStringLiteral("failed")), QString());
  EXPECT_FALSE(QFile::exists(keyFile));
}

// Only a value that begins with exactly "sodium:" counts as sealed. Another case of the letters or
// a blank in front makes it a plain password, which comes back as it is and needs no key.
TEST(PasswordProtectorTest, PlainValuesComeBackUnchanged) {
  TestEnv t;
  const PasswordProtector protector(t.path(QStringLiteral("Nephelon.key")));
  for (const QString& plain :
       {QString(), QStringLiteral("hunter2"), QStringLiteral("Sodium:abc"), QStringLiteral(" sodium:abc")}) {
    const Result<QString> opened = protector.unprotect(plain);
    ASSERT_TRUE(opened.ok()) << plain.toStdString();
    EXPECT_EQ(opened.value(), plain);
  }
  EXPECT_FALSE(QFile::exists(protector.keyFile()));
}

TEST(PasswordProtectorTest, DamagedOrForeignValuesAreErrorsWithoutThePassword) {
  TestEnv t;
  const PasswordProtector protector(t.path(QStringLiteral("Nephelon.key")));
  const QString stored = protector.protect(kPassword).valueOr(QString());
  ASSERT_FALSE(stored.isEmpty());
  // Seven is the length of "sodium:", so this is the base64 text alone.
  const QString body = stored.mid(7);

  QByteArray flipped = QByteArray::fromBase64(body.toLatin1());
  // Changing the lowest bit of the last byte leaves length and base64 valid, so only a check of
  // the sealed content itself can notice it.
  flipped[flipped.size() - 1] = static_cast<char>(flipped[flipped.size() - 1] ^ 0x01);

  const PasswordProtector otherKey(t.path(QStringLiteral("other/Nephelon.key")));
  const QString sealedElsewhere = otherKey.protect(kPassword).valueOr(QString());
  ASSERT_FALSE(sealedElsewhere.isEmpty());

  struct Case {
    const char* what;
    QString value;
  };
  // The first three cases fail on their form: the eight characters kept for "too short" decode to
  // just six bytes. The last two are well formed and must fail when opened with the key.
  const Case cases[] = {
      {"not base64", QStringLiteral("sodium:%%%%")},
      {"too short", QStringLiteral("sodium:") + body.left(8)},
      {"empty body", QStringLiteral("sodium:")},
      {"one bit flipped", QStringLiteral("sodium:") + QString::fromLatin1(flipped.toBase64())},
      {"sealed with another key", sealedElsewhere},
  };
  for (const Case& c : cases) {
    const Result<QString> opened = protector.unprotect(c.value);
    EXPECT_FALSE(opened.ok()) << c.what;
    EXPECT_FALSE(opened.error().isEmpty()) << c.what;
    EXPECT_FALSE(opened.error().contains(QStringLiteral("s3cret"))) << c.what;
  }
}

TEST(PasswordProtectorTest, NoKeyFileMeansTheValueCannotBeOpened) {
  TestEnv t;
  const QString keyFile = t.path(QStringLiteral("Nephelon.key"));
  const QString stored = PasswordProtector(keyFile).protect(kPassword).valueOr(QString());
  ASSERT_TRUE(QFile::remove(keyFile));
  // A new protector is used, so the key cannot come from an object that has already worked with
  // it.
  const Result<QString> opened = PasswordProtector(keyFile).unprotect(stored);
  EXPECT_FALSE(opened.ok());
  // Opening never makes a new key: it could not open the value anyway.
  EXPECT_FALSE(QFile::exists(keyFile));
}

TEST(PasswordProtectorTest, AKeyFileOthersMayReadIsNotUsedAndTheFixIsNamed) {
  struct Case {
    const char* file;
    mode_t mode;
    bool quoted;  // the path needs quotes on a command line
  };
  // Reading by the group, reading by others and writing by the group are each enough for a
  // refusal, even though the owner's access is in order.
  for (const Case& c : {Case{"Nephelon.key", 0640, false}, Case{"Nephelon.key", 0604, false},
                        Case{"Nephelon.key", 0620, false}, Case{"my keys/Nephelon.key", 0644, true}}) {
    // The mode is shown in decimal in a failure: 0640 appears as 416.
    SCOPED_TRACE(c.file + std::to_string(c.mode));
    TestEnv t;
    const QString keyFile = t.path(QString::fromLatin1(c.file));
    const PasswordProtector protector(keyFile);
    const Result<QString> stored = protector.protect(kPassword);
    ASSERT_TRUE(stored.ok()) << stored.error().toStdString();
    const QByteArray key = contents(keyFile);
    const QByteArray name = QFile::encodeName(keyFile);
    ASSERT_EQ(::chmod(name.constData(), c.mode), 0);

    // The command in the message has to work when pasted into a shell, so a path with a blank is
    // expected in single quotes.
    const QString fix = QStringLiteral("chmod 600 ") + (c.quoted ? u'\'' + keyFile + u'\'' : keyFile);
    const Result<QString> sealed = protector.protect(kPassword);
    ASSERT_FALSE(sealed.ok());
    EXPECT_TRUE(sealed.error().contains(fix)) << sealed.error().toStdString();
    const Result<QString> opened = protector.unprotect(stored.value());
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error().contains(fix)) << opened.error().toStdString();
    EXPECT_FALSE(opened.error().contains(kPassword));

    // Left as it was, and usable again once made private.
    struct stat info {};
    ASSERT_EQ(::stat(name.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(contents(keyFile), key);
    // Restoring the mode is all it takes: the value sealed before the refusal opens with the
    // unchanged key.
    ASSERT_EQ(::chmod(name.constData(), 0600), 0);
    EXPECT_EQ(protector.unprotect(stored.value()).valueOr(QString()), kPassword);
  }
}

TEST(PasswordProtectorTest, KeyFileOfTheWrongSizeIsNeverReplaced) {
  TestEnv t;
  // Nine bytes instead of 32. The file may be something the user still needs, so neither call may
  // write over it.
  const QString keyFile = t.writeFile(QStringLiteral("Nephelon.key"), "short key");
  const PasswordProtector protector(keyFile);
  const Result<QString> stored = protector.protect(kPassword);
  EXPECT_FALSE(stored.ok());
  EXPECT_TRUE(stored.error().contains(QStringLiteral("wrong size"))) << stored.error().toStdString();
  EXPECT_EQ(contents(keyFile), QByteArray("short key"));
  EXPECT_FALSE(protector.unprotect(QStringLiteral("sodium:") + QString(64, u'A')).ok());
  EXPECT_EQ(contents(keyFile), QByteArray("short key"));
}

TEST(PasswordProtectorTest, AKeyFileThatIsAFifoIsRefusedWithoutWaiting) {
  TestEnv t;
  const QString keyFile = t.path(QStringLiteral("Nephelon.key"));
  // The value is sealed with a real key first, so that the refusal below is due to the FIFO and
  // not to a malformed value.
  const QString stored = PasswordProtector(keyFile).protect(kPassword).valueOr(QString());
  ASSERT_TRUE(QFile::remove(keyFile));
  // No writer ever comes: a blocking open would wait for ever.
  ASSERT_EQ(::mkfifo(QFile::encodeName(keyFile).constData(), 0600), 0);
  const PasswordProtector protector(keyFile);
  const QString refused = QStringLiteral("The password key file %1 is not a regular file").arg(keyFile);
  const Result<QString> opened = protector.unprotect(stored);
  ASSERT_FALSE(opened.ok());
  // unprotect() may add more after this sentence, while protect() must give exactly the sentence.
  EXPECT_TRUE(opened.error().startsWith(refused)) << opened.error().toStdString();
  const Result<QString> sealed = protector.protect(kPassword);
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error(), refused);
}

}  // namespace
}  // namespace nephelon

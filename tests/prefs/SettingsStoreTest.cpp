#include "prefs/SettingsStore.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::TestEnv;

QByteArray contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

TEST(SettingsStoreTest, DefaultPathFollowsXdgConfigHome) {
  TestEnv t;
  const QString config = t.path(QStringLiteral("config"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  EXPECT_EQ(SettingsStore::defaultPath(), config + QStringLiteral("/Nephelon/Nephelon.conf"));
  SettingsStore store;
  EXPECT_EQ(store.fileName(), config + QStringLiteral("/Nephelon/Nephelon.conf"));
}

TEST(SettingsStoreTest, MissingKeyGivesTheDefault) {
  TestEnv t;
  const QString file = t.writeFile(QStringLiteral("a.conf"), "[Misc]\nErrorTo=x@y\n");
  SettingsStore store(file);
  EXPECT_EQ(store.read(QStringLiteral("Misc"), QStringLiteral("ErrorTo"), QStringLiteral("d")),
            QStringLiteral("x@y"));
  EXPECT_EQ(store.read(QStringLiteral("Misc"), QStringLiteral("ErrorFrom"), QStringLiteral("d")),
            QStringLiteral("d"));
  EXPECT_EQ(store.read(QStringLiteral("Data"), QStringLiteral("ErrorTo"), QStringLiteral("d")),
            QStringLiteral("d"));
}

TEST(SettingsStoreTest, WrittenValuesReachTheFileAndReadBackAsStrings) {
  TestEnv t;
  const QString file = t.path(QStringLiteral("sub/dir/b.conf"));
  const QStringList values{QStringLiteral("a,b"), QStringLiteral("@odd"), QStringLiteral("990.5 hPa"),
                           QStringLiteral("  padded  "), QStringLiteral("true"), QString(),
                           QStringLiteral("x;y;z"), QStringLiteral("C:\\web\\images\\")};
  {
    SettingsStore store(file);
    for (int i = 0; i < values.size(); ++i) {
      store.write(QStringLiteral("Misc"), QStringLiteral("K%1").arg(i), values[i]);
    }
    ASSERT_TRUE(store.sync());
  }
  ASSERT_TRUE(QFile::exists(file));
  SettingsStore again(file);
  for (int i = 0; i < values.size(); ++i) {
    EXPECT_EQ(again.read(QStringLiteral("Misc"), QStringLiteral("K%1").arg(i), QStringLiteral("none")),
              values[i])
        << i;
  }
}

TEST(SettingsStoreTest, HandTypedCommasReadBackAsOneString) {
  TestEnv t;
  const QString file =
      t.writeFile(QStringLiteral("c.conf"), "[Misc]\nErrorTo=a@b,c@d,e@f\n[Trace]\nMin0=990,5\n");
  SettingsStore store(file);
  EXPECT_EQ(store.read(QStringLiteral("Misc"), QStringLiteral("ErrorTo"), QString()),
            QStringLiteral("a@b,c@d,e@f"));
  EXPECT_EQ(store.read(QStringLiteral("Trace"), QStringLiteral("Min0"), QString()),
            QStringLiteral("990,5"));
}

TEST(SettingsStoreTest, SyncReportsAFailedWriteAndLaterSuccess) {
  TestEnv t;
  // A regular file where the folder should be: no one, root included, can
  // create the settings file below it.
  const QString blocker = t.writeFile(QStringLiteral("blocker"), "x");
  const QString file = blocker + QStringLiteral("/d.conf");
  SettingsStore store(file);
  store.write(QStringLiteral("Misc"), QStringLiteral("A"), QStringLiteral("1"));
  EXPECT_FALSE(store.sync());
  // The value stays in force for the run.
  EXPECT_EQ(store.read(QStringLiteral("Misc"), QStringLiteral("A"), QString()), QStringLiteral("1"));

  ASSERT_TRUE(QFile::remove(blocker));
  store.write(QStringLiteral("Misc"), QStringLiteral("B"), QStringLiteral("2"));
  EXPECT_TRUE(store.sync());
  const QByteArray written = contents(file);
  EXPECT_TRUE(written.contains("A=1")) << written.toStdString();
  EXPECT_TRUE(written.contains("B=2")) << written.toStdString();
}

TEST(SettingsStoreTest, DamagedLinesDoNotMakeAGoodWriteLookFailed) {
  TestEnv t;
  const QString file = t.writeFile(QStringLiteral("e.conf"),
                                   "[Misc]\nthis line is not a setting\nErrorTo=x\n\xff\xfe\x01\n");
  SettingsStore store(file);
  EXPECT_EQ(store.read(QStringLiteral("Misc"), QStringLiteral("ErrorTo"), QString()), QStringLiteral("x"));
  store.write(QStringLiteral("Misc"), QStringLiteral("ErrorFrom"), QStringLiteral("me"));
  EXPECT_TRUE(store.sync());
  EXPECT_TRUE(contents(file).contains("ErrorFrom=me"));

  // Damaged by hand while the program runs: found again at the next write.
  t.writeFile(QStringLiteral("e.conf"), "[Misc]\nErrorFrom=me\nanother damaged line here\n");
  store.write(QStringLiteral("Misc"), QStringLiteral("ErrorTo"), QStringLiteral("y"));
  EXPECT_TRUE(store.sync());
  EXPECT_TRUE(contents(file).contains("ErrorTo=y"));
}

}  // namespace
}  // namespace nephelon

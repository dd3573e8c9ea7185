/*
 * Checks what SettingsStore makes of a settings file's text, and what its writes leave in that
 * text. The reading tests put exact bytes in a file through TestEnv, open a store on it and ask
 * for section and key. The writing tests call write() and then sync(), and check the result
 * through contents() or through a second store on the same path, so that what they see comes from
 * the disk and not from the first store's memory. The later tests cover files that are absent,
 * folders, damaged, or changed while a store is open.
 */
#include "prefs/SettingsStore.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>

namespace nephelon {
namespace {

using testing::TestEnv;

// The raw bytes, with no text mode, so that "\r\n" stays visible to the tests. A file that cannot
// be opened gives the same empty array as an empty one; the callers therefore compare with text
// that is not empty.
QByteArray contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

TEST(SettingsStoreTest, DefaultPathFollowsXdgConfigHome) {
  TestEnv t;
  const QString config = t.path(QStringLiteral("config"));
  // Has to come before both the static call and the default constructor below, as both are
  // expected to build their path from this variable.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  EXPECT_EQ(SettingsStore::defaultPath(), config + QStringLiteral("/Nephelon/Nephelon.conf"));
  SettingsStore store;
  EXPECT_EQ(store.fileName(), config + QStringLiteral("/Nephelon/Nephelon.conf"));
}

TEST(SettingsStoreTest, MissingKeyGivesTheDefault) {
  TestEnv t;
  const QString file = t.writeFile(QStringLiteral("a.conf"), "[Misc]\nErrorTo=x@y\n");
  SettingsStore store(file);
  EXPECT_EQ(store.read(QStringLiteral("Misc"), QStringLiteral("ErrorTo"), QStringLiteral("d")), QStringLiteral("x@y"));
  // Two ways to be absent: the section exists without the key, and the key exists but in another
  // section. A lookup that ignored the section would answer "x@y" to the second.
  EXPECT_EQ(store.read(QStringLiteral("Misc"), QStringLiteral("ErrorFrom"), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_EQ(store.read(QStringLiteral("Data"), QStringLiteral("ErrorTo"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST(SettingsStoreTest, WrittenValuesReachTheFileAndReadBackAsStrings) {
  TestEnv t;
  const QString file = t.path(QStringLiteral("sub/dir/b.conf"));
  // Values that a typed or list-aware settings format might change on the way: a comma could make
  // a list, a leading "@" could mark an encoded type, a semicolon could start a comment, and a
  // backslash at the end could escape what follows.
  const QStringList values{QStringLiteral("a,b"),       QStringLiteral("@odd"),
                           QStringLiteral("990.5 hPa"), QStringLiteral("padded"),
                           QStringLiteral("true"),      QString(),
                           QStringLiteral("x;y;z"),     QStringLiteral("C:\\web\\images\\")};
  {
    // This store lives only in the inner block, so it is gone before the next one opens the path,
    // and the values read below can have come only through the file.
    SettingsStore store(file);
    for (int i = 0; i < values.size(); ++i) {
      store.write(QStringLiteral("Misc"), QStringLiteral("K%1").arg(i), values[i]);
    }
    ASSERT_TRUE(store.sync());
  }
  ASSERT_TRUE(QFile::exists(file));
  SettingsStore again(file);
  for (int i = 0; i < values.size(); ++i) {
    // The default is none of the values written. With an empty default, K5, written from a null
    // QString, would pass even if its line had been lost. A null and an empty QString compare
    // equal, so either may come back.
    EXPECT_EQ(again.read(QStringLiteral("Misc"), QStringLiteral("K%1").arg(i), QStringLiteral("none")), values[i]) << i;
  }
}

TEST(SettingsStoreTest, HandTypedCommasReadBackAsOneString) {
  TestEnv t;
  // The commas cover a list of addresses and a decimal comma. Had the value been split into parts,
  // "990,5" could not come back with its comma in place.
  const QString file = t.writeFile(QStringLiteral("c.conf"), "[Misc]\nErrorTo=a@b,c@d,e@f\n[Trace]\nMin0=990,5\n");
  SettingsStore store(file);
  EXPECT_EQ(store.read(QStringLiteral("Misc"), QStringLiteral("ErrorTo"), QString()), QStringLiteral("a@b,c@d,e@f"));
  EXPECT_EQ(store.read(QStringLiteral("Trace"), QStringLiteral("Min0"), QString()), QStringLiteral("990,5"));
}

// One row of the table below: a whole file, one question and the answer. A null value and "" mean
// different things: "Min0=" is present and empty, while a line without "=" gives no setting at
// all.
struct TypedLine {
  const char* file;     // the settings file as typed
  const char* section;  // what is asked for
  const char* key;
  const char* value;  // what it reads as; nullptr: absent
};

// Holds nothing itself; it only binds the row type to the parameterised test, and each row gets a
// fresh TestEnv in the test body.
class HandTypedTest : public ::testing::TestWithParam<TypedLine> {};

// A value is the text after the first "=", blanks trimmed at both ends, and
// nothing else removed; names match without regard to case.
TEST_P(HandTypedTest, ReadsAsTyped) {
  const TypedLine& c = GetParam();
  TestEnv t;
  SettingsStore store(t.writeFile(QStringLiteral("typed.conf"), c.file));
  // No row expects this text as a value, so a missing setting cannot be mistaken for an empty or a
  // real one.
  const QString absent = QStringLiteral("(absent)");
  const QString got = store.read(QString::fromUtf8(c.section), QString::fromUtf8(c.key), absent);
  EXPECT_EQ(got, c.value == nullptr ? absent : QString::fromUtf8(c.value)) << c.file;
}

// Each row isolates one rule. "ErrorPass=a=b==c" is cut at the first "=" only, giving "a=b==c";
// "\r" alone ends a line; a byte order mark may precede a section header, even in mid-file. A
// section may appear twice: [Misc] and a later [misc] count as one, and the earlier ErrorTo wins.
// Tests are named by position, line0 onwards, so a row inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, HandTypedTest,
    ::testing::Values(
        TypedLine{"[Misc]\nErrorTo=a@x.org; b@y.org\n", "Misc", "ErrorTo", "a@x.org; b@y.org"},
        TypedLine{"[Misc]\nRSSFile=/srv/web/rss;v2/template.xml\n", "Misc", "RSSFile", "/srv/web/rss;v2/template.xml"},
        TypedLine{"[Misc]\nErrorFrom=\"Weather Box\" <box@x.org>\n", "Misc", "ErrorFrom",
                  "\"Weather Box\" <box@x.org>"},
        TypedLine{"[Misc]\nErrorTo=a@x.org, b@y.org\n", "Misc", "ErrorTo", "a@x.org, b@y.org"},
        TypedLine{"[Data]\nGraphic=C:\\web\\images\\\n", "Data", "Graphic", "C:\\web\\images\\"},
        TypedLine{"[Data]\nGraphic=\\n\\t\\x41\n", "Data", "Graphic", "\\n\\t\\x41"},
        TypedLine{"[Misc]\nErrorPass=a=b==c\n", "Misc", "ErrorPass", "a=b==c"},
        TypedLine{"[Misc]\nErrorUser=#hash;semi\n", "Misc", "ErrorUser", "#hash;semi"},
        TypedLine{"[Misc]\nErrorUser=@Variant(\\0\\0)\n", "Misc", "ErrorUser", "@Variant(\\0\\0)"},
        TypedLine{"[Trace]\n  Min0 \t=\t 990.5 hPa \t \n", "Trace", "Min0", "990.5 hPa"},
        TypedLine{"[Trace]\nMin0=\n", "Trace", "Min0", ""}, TypedLine{"[Trace]\nMin0=\"\"\n", "Trace", "Min0", "\"\""},
        TypedLine{"[Misc]\nErrorFrom=Wetterstation M\xc3\xbcnchen \xe2\x98\x83\n", "Misc", "ErrorFrom",
                  "Wetterstation M\xc3\xbcnchen \xe2\x98\x83"},
        TypedLine{"[Misc]\r\nErrorTo=x@y\r\nErrorFrom=z\r\n", "Misc", "ErrorTo", "x@y"},
        TypedLine{"[Misc]\rErrorTo=x@y\rErrorFrom=z\r", "Misc", "ErrorFrom", "z"},
        TypedLine{"\xef\xbb\xbf[Misc]\nErrorTo=x@y\n", "Misc", "ErrorTo", "x@y"},
        TypedLine{"\xef\xbb\xbf[Misc]\nErrorTo=x@y\n\xef\xbb\xbf[Data]\nInterval=3\n", "Data", "Interval", "3"},
        // Names match without regard to case.
        TypedLine{"[MISC]\nerrorto=x@y\n", "Misc", "ErrorTo", "x@y"},
        TypedLine{"[misc]\nERRORTO=x@y\n", "MISC", "errorTo", "x@y"},
        TypedLine{"[ Data ]\nInterval=2\n", "Data", "Interval", "2"},
        // Comments start a line (after blanks); so does nothing else.
        TypedLine{"[Misc]\n; ErrorTo=old@x\n", "Misc", "ErrorTo", nullptr},
        TypedLine{"[Misc]\n   # ErrorTo=old@x\nErrorTo=new@x\n", "Misc", "ErrorTo", "new@x"},
        TypedLine{"; my station\n\n[Misc]\n\n# who gets mail\nErrorTo=x@y\n", "Misc", "ErrorTo", "x@y"},
        TypedLine{"[Misc]\nErrorTo x@y\n", "Misc", "ErrorTo", nullptr},
        TypedLine{"ErrorTo=before any section\n[Misc]\n", "Misc", "ErrorTo", nullptr},
        // The first of two counts.
        TypedLine{"[Misc]\nErrorTo=first\nerrorto=second\n", "Misc", "ErrorTo", "first"},
        TypedLine{"[Misc]\nErrorTo=first\n[Data]\nErrorTo=other\n[misc]\nErrorTo=second\n", "Misc", "ErrorTo", "first"},
        TypedLine{"[Misc]\nErrorTo=x@y\n", "Data", "ErrorTo", nullptr}),
    [](const ::testing::TestParamInfo<TypedLine>& info) { return "line" + std::to_string(info.index); });

TEST(SettingsStoreTest, AwkwardValuesReadBackAsWritten) {
  TestEnv t;
  const QString file = t.path(QStringLiteral("awkward.conf"));
  // First what is written, then what is read back. They differ in two pairs only: blanks at the
  // ends are lost, as reading trims them, and "two\r\nlines" becomes "two lines", because a line
  // break inside a value would otherwise begin a new line of the file.
  const std::vector<std::pair<QString, QString>> values{
      {QStringLiteral("a@x.org; b@y.org"), QStringLiteral("a@x.org; b@y.org")},
      {QStringLiteral(";leading semicolon"), QStringLiteral(";leading semicolon")},
      {QStringLiteral("#leading hash"), QStringLiteral("#leading hash")},
      {QStringLiteral("C:\\web\\"), QStringLiteral("C:\\web\\")},
      {QStringLiteral("\\"), QStringLiteral("\\")},
      {QStringLiteral("\"Weather Box\" <box@x.org>"), QStringLiteral("\"Weather Box\" <box@x.org>")},
      {QStringLiteral("'single'"), QStringLiteral("'single'")},
      {QStringLiteral("a=b=c"), QStringLiteral("a=b=c")},
      {QStringLiteral("[Data]"), QStringLiteral("[Data]")},
      {QStringLiteral("@Variant(x)"), QStringLiteral("@Variant(x)")},
      {QString::fromUtf8("M\xc3\xbcnchen \xe2\x98\x83 \xe9\x9b\xaa"),
       QString::fromUtf8("M\xc3\xbcnchen \xe2\x98\x83 \xe9\x9b\xaa")},
      {QStringLiteral("  blanks around  "), QStringLiteral("blanks around")},
      {QStringLiteral("two\r\nlines"), QStringLiteral("two lines")},
      {QString(), QString()},
  };
  {
    SettingsStore store(file);
    for (size_t i = 0; i < values.size(); ++i) {
      // Keys come from the position in the list, so a failure printed as 3 points to K3 and to the
      // fourth pair.
      store.write(QStringLiteral("Misc"), QStringLiteral("K%1").arg(i), values[i].first);
    }
    ASSERT_TRUE(store.sync());
  }
  // Written as a person would type it.
  EXPECT_TRUE(contents(file).contains("\nK0=a@x.org; b@y.org\n")) << contents(file).toStdString();
  SettingsStore again(file);
  for (size_t i = 0; i < values.size(); ++i) {
    // As the default is not empty, K13, written from a null QString, passes only if an empty value
    // really stands in the file.
    EXPECT_EQ(again.read(QStringLiteral("Misc"), QStringLiteral("K%1").arg(i), QStringLiteral("(absent)")),
              values[i].second)
        << i;
  }
}

TEST(SettingsStoreTest, WritingKeepsCommentsOrderAndLineEnds) {
  TestEnv t;
  // The starting file is awkward on purpose: "\r\n" line ends, a section in lower case, an
  // indented key with blanks around "=", and a last line that has no line end.
  const QString file = t.writeFile(QStringLiteral("kept.conf"),
                                   "; Weather box, set up by hand\r\n"
                                   "\r\n"
                                   "[misc]\r\n"
                                   "  ErrorTo = old@x.org ; and a note\r\n"
                                   "# mail goes out through the router\r\n"
                                   "ErrorSMTP=192.168.1.1\r\n"
                                   "\r\n"
                                   "; the database\r\n"
                                   "[Data]\r\n"
                                   "Database=/srv/weather.db");
  SettingsStore store(file);
  // Lands in the existing line under [misc], since names match without regard to case. The
  // indentation and the blanks around "=" stay. "; and a note" goes, because a semicolon after the
  // "=" belongs to the value being replaced.
  store.write(QStringLiteral("Misc"), QStringLiteral("ErrorTo"), QStringLiteral("new@x.org"));
  // A new key follows the last setting of its section. Put just before the next header, it would
  // come after "; the database" and part that comment from [Data].
  store.write(QStringLiteral("Misc"), QStringLiteral("ErrorFrom"), QStringLiteral("box@x.org"));
  // The section's last line is also the unfinished last line of the file, so it needs a line end
  // first; otherwise the new key would be glued to "/srv/weather.db".
  store.write(QStringLiteral("Data"), QStringLiteral("Interval"), QStringLiteral("2"));
  // No such section exists yet, so it is added at the end after an empty line, with the "\r\n"
  // that the rest of the file uses.
  store.write(QStringLiteral("Colour"), QStringLiteral("FontColour"), QStringLiteral("255"));
  ASSERT_TRUE(store.sync());
  EXPECT_EQ(contents(file).toStdString(),
            "; Weather box, set up by hand\r\n"
            "\r\n"
            "[misc]\r\n"
            "  ErrorTo = new@x.org\r\n"
            "# mail goes out through the router\r\n"
            "ErrorSMTP=192.168.1.1\r\n"
            "ErrorFrom=box@x.org\r\n"
            "\r\n"
            "; the database\r\n"
            "[Data]\r\n"
            "Database=/srv/weather.db\r\n"
            "Interval=2\r\n"
            "\r\n"
            "[Colour]\r\n"
            "FontColour=255\r\n");
}

TEST(SettingsStoreTest, EditsMadeByHandWhileRunningSurviveASync) {
  TestEnv t;
  const QString file = t.writeFile(QStringLiteral("edited.conf"), "[Data]\nRemoteIP=a\n");
  SettingsStore store(file);
  // Replaces the file after the store was opened on it, so what the store read at first is now out
  // of date.
  t.writeFile(QStringLiteral("edited.conf"), "[Data]\nRemoteIP=a\n# added meanwhile\nDatabase=/x.db\n");
  // The only pending change. sync() must apply it to the text now on disk; writing back the text
  // read at the start would drop the comment and the Database line.
  store.write(QStringLiteral("Data"), QStringLiteral("RemoteIP"), QStringLiteral("b"));
  ASSERT_TRUE(store.sync());
  EXPECT_EQ(contents(file), QByteArray("[Data]\nRemoteIP=b\n# added meanwhile\nDatabase=/x.db\n"));
  // After sync() the store also answers with what was added by hand, without being opened again.
  EXPECT_EQ(store.read(QStringLiteral("Data"), QStringLiteral("Database"), QString()), QStringLiteral("/x.db"));
}

TEST(SettingsStoreTest, SaysWhyAFileCouldNotBeRead) {
  TestEnv t;
  using State = SettingsStore::FileState;
  // A folder at the file's own path exists but cannot be read as a file, whatever the user's
  // rights.
  const QString folder = t.path(QStringLiteral("folder.conf"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString missing = t.path(QStringLiteral("missing.conf"));
  const QString present = t.writeFile(QStringLiteral("present.conf"), "[Misc]\nErrorTo=x\n");

  const SettingsStore inFolder(folder);
  EXPECT_EQ(inFolder.fileState(), State::Unreadable);
  EXPECT_EQ(inFolder.readProblem(), QStringLiteral("cannot read the settings file %1: it is a folder").arg(folder));
  // Missing is kept apart from Unreadable because they differ for writing: a sync() may create a
  // file that is not there, as other tests do, but must leave alone something it could not read.
  const SettingsStore absent(missing);
  EXPECT_EQ(absent.fileState(), State::Missing);
  EXPECT_EQ(absent.readProblem(),
            QStringLiteral("cannot read the settings file %1: there is no such file").arg(missing));
  const SettingsStore read(present);
  EXPECT_EQ(read.fileState(), State::Read);
  EXPECT_TRUE(read.readProblem().isEmpty());

  // A file that cannot be read is never replaced by a write.
  SettingsStore writer(folder);
  writer.write(QStringLiteral("Misc"), QStringLiteral("A"), QStringLiteral("1"));
  EXPECT_FALSE(writer.sync());
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(SettingsStoreTest, SyncReportsAFailedWriteAndLaterSuccess) {
  TestEnv t;
  // A regular file where the folder should be: no one, root included, can
  // create the settings file below it.
  const QString blocker = t.writeFile(QStringLiteral("blocker"), "x");
  const QString file = blocker + QStringLiteral("/d.conf");
  SettingsStore store(file);
  store.write(QStringLiteral("Misc"), QStringLiteral("A"), QStringLiteral("1"));
  // The failure has to reach the caller as false; the next lines then check that it did not cost
  // the value.
  EXPECT_FALSE(store.sync());
  // The value stays in force for the run.
  EXPECT_EQ(store.read(QStringLiteral("Misc"), QStringLiteral("A"), QString()), QStringLiteral("1"));

  // With the regular file gone, the same path can be used: "blocker" can now become the folder
  // that holds d.conf.
  ASSERT_TRUE(QFile::remove(blocker));
  // Only B is written here, yet A is expected in the file too: a failed sync() has to keep its
  // changes pending for the next one.
  store.write(QStringLiteral("Misc"), QStringLiteral("B"), QStringLiteral("2"));
  EXPECT_TRUE(store.sync());
  const QByteArray written = contents(file);
  EXPECT_TRUE(written.contains("A=1")) << written.toStdString();
  EXPECT_TRUE(written.contains("B=2")) << written.toStdString();
}

TEST(SettingsStoreTest, DamagedLinesDoNotMakeAGoodWriteLookFailed) {
  TestEnv t;
  // Two lines without "=", one of them made of bytes that are not valid UTF-8, around one good
  // setting that must still be found.
  const QString file =
      t.writeFile(QStringLiteral("e.conf"), "[Misc]\nthis line is not a setting\nErrorTo=x\n\xff\xfe\x01\n");
  SettingsStore store(file);
  EXPECT_EQ(store.read(QStringLiteral("Misc"), QStringLiteral("ErrorTo"), QString()), QStringLiteral("x"));
  store.write(QStringLiteral("Misc"), QStringLiteral("ErrorFrom"), QStringLiteral("me"));
  // The result says whether the file was written, not whether each of its lines made sense.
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

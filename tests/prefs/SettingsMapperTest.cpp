// The typed settings read from and written to a real settings file: keys,
// defaults, conversions, the load that stops at the first bad value, and the
// sealed mail password. The rules the preferences run during a load are
// PreferencesPresenterTest's.

#include "prefs/SettingsMapper.h"

#include "PreferencesFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nephelon {
namespace {

// Drives the mapper through whole start, load and save cycles against a file on disk and compares
// the resulting fields, the reported errors and the raw file text. A test first puts its text in
// the file, if it needs any, then calls start(), and only after that uses the mapper. Round trips
// save, call start() again and load once more, so what comes back has passed through the file.
// Failure cases place one good key before the bad one and one after it in reading order, which
// shows both that the load stopped and that it did not roll back. Error reports add up across
// starts, so tests with several loads either count the total or clear the list first.
class SettingsMapperTest : public testing::PreferencesFixture {};

// With no file at all the load still succeeds and fills in the defaults. That sets this case apart
// from a file that exists but cannot be read, where the load fails and even the defaults stay
// unset.
TEST_F(SettingsMapperTest, FirstStartWithAnEmptyStore) {
  start();
  ASSERT_TRUE(mapper->load(settings));

  // These are compared by position with the first ten texts that settingsTexts() returns, starting
  // with the barometer's minimum. A change to that helper's order breaks this list even when the
  // mapper is right.
  const QStringList limits{"990.0", "1030.0", "0", "45", "0", "100", "0", "40", "0", "100"};
  const std::vector<QString*> all = settingsTexts(settings);
  for (int i = 0; i < limits.size(); ++i) EXPECT_EQ(*all[static_cast<size_t>(i)], limits[i]) << "limit " << i;
  EXPECT_EQ(settings.data().intervalMinutes(), 10);
  expectInitialBoxesAndColours();
  // The default log path is built from the data folder, so it exists only after a load that got
  // past FirstRun; before that the field is empty.
  EXPECT_EQ(settings.misc().errorLog, t.path(QStringLiteral("data")) + QStringLiteral("/Nephelon/ErrorLog.txt"));
  for (const QString* text :
       {&settings.data().graphic, &settings.data().database, &settings.misc().rssTemplate, &settings.mail().smtpHost,
        &settings.mail().user, &settings.mail().password, &settings.mail().from, &settings.mail().to}) {
    EXPECT_TRUE(text->isEmpty()) << text->toStdString();
  }
  EXPECT_TRUE(settings.misc().firstRun);
  EXPECT_TRUE(t.errors.reports.empty());
  // Loading writes nothing.
  EXPECT_FALSE(QFile::exists(confPath()));
}

// Fills the typed fields with awkward or distinct values, saves them, and reads them back after a
// second start. It also checks that keys the mapper does not own survive the save.
TEST_F(SettingsMapperTest, SavedSettingsComeBackAtTheNextStart) {
  writeIni("[Data]\nRemoteIP=weather.example\nRemotePort=6000\n");
  start();
  ASSERT_TRUE(mapper->load(settings));
  std::vector<QString*> typed = settingsTexts(settings);
  // Comma, semicolon, at sign and backslash can each have a meaning of their own in INI text, so
  // the value survives only if it is escaped properly. The index makes every text different, so
  // two swapped keys would show: text 4 must come back as "value 4, ...".
  for (size_t i = 0; i < typed.size(); ++i) *typed[i] = QStringLiteral("value %1, with; odd @chars \\").arg(i);
  // Replaces text 0 of the loop above. A limit is kept as typed, unit included, which is why the
  // check after the reload expects "980.5 hPa" at index 0.
  settings.trace().barometer.min = QStringLiteral("980.5 hPa");
  // Index 3 stands for 40 minutes: the entries run in steps of ten from index 0, which is 10
  // minutes.
  settings.data().intervalIndex = 3;
  settings.data().staleMinutes = 45;
  for (bool* box : settingsBoxes(settings)) *box = true;
  // Four different numbers in the order screen text, screen back, picture text, picture back, so
  // that a mix-up between two keys cannot go unnoticed.
  settings.colour() = {255, 65280, 16711680, 8421504};
  ASSERT_TRUE(mapper->save(settings));
  EXPECT_TRUE(t.errors.reports.empty());

  // The file already says False for the next start while the field in memory stays true. Code that
  // runs later in the same session can therefore still ask whether this is the first run.
  EXPECT_TRUE(fileText().contains("FirstRun=False"));
  // Saving does not change what this run believes.
  EXPECT_TRUE(settings.misc().firstRun);

  // Copied before the reload because the same settings object is loaded into again; the comparison
  // further down needs the values as they were saved.
  const Settings saved = settings;
  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_FALSE(settings.misc().firstRun);
  const std::vector<QString*> back = settingsTexts(settings);
  for (size_t i = 0; i < back.size(); ++i) {
    const QString expected =
        i == 0 ? QStringLiteral("980.5 hPa") : QStringLiteral("value %1, with; odd @chars \\").arg(i);
    EXPECT_EQ(*back[i], expected) << "text " << i;
  }
  EXPECT_EQ(settings.data().intervalMinutes(), 40);
  for (bool* box : settingsBoxes(settings)) EXPECT_TRUE(*box);
  EXPECT_EQ(settings.colour().screenText, 255);
  EXPECT_EQ(settings.colour().screenBack, 65280);
  EXPECT_EQ(settings.colour().pictureText, 16711680);
  EXPECT_EQ(settings.colour().pictureBack, 8421504);
  // The misc group is left out on purpose: its firstRun was true when the copy was made and is
  // false after the reload, so the two could not be equal.
  EXPECT_TRUE(settings.data() == saved.data() && settings.trace() == saved.trace() &&
              settings.colour() == saved.colour() && settings.mail() == saved.mail());

  // The remote client's keys are its own: kept as they were, never added.
  EXPECT_EQ(store->read(QStringLiteral("Data"), QStringLiteral("RemoteIP"), QString()),
            QStringLiteral("weather.example"));
  EXPECT_EQ(store->read(QStringLiteral("Data"), QStringLiteral("RemotePort"), QString()), QStringLiteral("6000"));
  // A save writes no key of the remote client's that was not there before, so LocalPort, absent
  // from the starting file, must still be absent.
  EXPECT_FALSE(fileText().contains("LocalPort"));
}

// The minutes are those in force after the load. Zero goes with index -1, which is both a value
// that may be stored and the state a refused load leaves behind. The failure text is empty, and
// not looked at, where the value loads.
struct IntervalCase {
  const char* stored;
  bool loads;
  int minutes;
  const char* failure;
};

class IntervalTest : public SettingsMapperTest, public ::testing::WithParamInterface<IntervalCase> {};

// Interval holds an index into the list of intervals, not minutes. The stored text is turned into
// a number, rounded, and then checked against the list.
TEST_P(IntervalTest, SelectsTheEntryOrEndsTheLoad) {
  const IntervalCase& c = GetParam();
  // Min0 is read before Interval, while AutoExport and FontColour are read after it. Their values
  // differ from the initial ones, so each shows whether the load reached it.
  writeIni(QByteArray("[Trace]\nMin0=950\n[Data]\nInterval=") + c.stored +
           "\nAutoExport=1\nAutoDataBase=1\n[Misc]\nUnattended=1\n[Colour]\nFontColour=255\n");
  start();
  EXPECT_EQ(mapper->load(settings), c.loads);
  EXPECT_EQ(settings.data().intervalMinutes(), c.minutes);
  // Holds in the failing cases too: a load that stops keeps what it had already read instead of
  // restoring the earlier state.
  EXPECT_EQ(settings.trace().barometer.min, QStringLiteral("950"));
  if (c.loads) {
    EXPECT_TRUE(t.errors.reports.empty());
    EXPECT_TRUE(settings.data().autoExport);
    EXPECT_EQ(settings.colour().screenText, 255);
  } else {
    // An assertion rather than an expectation, since the next line indexes the list and must not
    // run on an empty one.
    ASSERT_EQ(t.errors.reports.size(), 1u);
    EXPECT_EQ(t.errors.reports[0], loadFailure(c.failure, "Data", "Interval", QString::fromLatin1(c.stored)));
    // The refused number is not stored in the field, which keeps the unselected state, -1.
    EXPECT_EQ(settings.data().intervalIndex, -1);
    expectInitialBoxesAndColours();
  }
}

// Halves round to the even neighbour: 2.5 gives index 2 (30 minutes), 3.5 gives 4 (50 minutes),
// and 5.5 gives 6, one past the last entry, so it is refused. A leading number is enough, as in "5
// (60 minutes)", and a text without one counts as 0. Whole numbers outside -1 to 5 are invalid,
// but 40000 and 1e10 are reported as Overflow instead, because the conversion fails before the
// list is consulted.
INSTANTIATE_TEST_SUITE_P(
    Stored, IntervalTest,
    ::testing::Values(IntervalCase{"5", true, 60, ""}, IntervalCase{"0", true, 10, ""}, IntervalCase{"-1", true, 0, ""},
                      IntervalCase{"2.5", true, 30, ""}, IntervalCase{"3.5", true, 50, ""},
                      IntervalCase{"5 (60 minutes)", true, 60, ""}, IntervalCase{"none", true, 10, ""},
                      IntervalCase{"9", false, 0, "Invalid property value"},
                      IntervalCase{"-2", false, 0, "Invalid property value"},
                      IntervalCase{"5.5", false, 0, "Invalid property value"},
                      IntervalCase{"999", false, 0, "Invalid property value"},
                      IntervalCase{"-5", false, 0, "Invalid property value"},
                      IntervalCase{"1e10", false, 0, "Overflow"}, IntervalCase{"40000", false, 0, "Overflow"}));

// [Data] StaleMinutes: whole minutes, 0 turning the test off; missing or
// empty is 30. A negative or non-numeric value ends the load, leaving the
// settings read after it as they were.
struct StaleCase {
  const char* stored;  // nullptr: no such key
  // The limit after the load. A refused value leaves 30, the same number a missing key gives.
  int minutes;
  const char* failure;  // nullptr: loads
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it the struct would be printed as raw bytes, pointers included, which say nothing about the
// case. The null check matters because a null char pointer must not be streamed.
void PrintTo(const StaleCase& c, std::ostream* os) { *os << '"' << (c.stored ? c.stored : "(none)") << '"'; }

class StaleMinutesTest : public SettingsMapperTest, public ::testing::WithParamInterface<StaleCase> {};

// Runs each stored text through one load and uses a key on either side of StaleMinutes to tell
// where the load ended.
TEST_P(StaleMinutesTest, StoredValueSetsTheLimitOrEndsTheLoad) {
  const StaleCase& c = GetParam();
  // A null pointer leaves the whole line out, while an empty string writes "StaleMinutes=" with
  // nothing after it. Both must give 30, but they reach the mapper as different inputs.
  const QByteArray line = c.stored ? QByteArray("StaleMinutes=") + c.stored + "\n" : QByteArray();
  writeIni("[Data]\nInterval=2\nAutoDataBase=1\n" + line + "[Misc]\nUnattended=1\n");
  start();
  EXPECT_EQ(mapper->load(settings), c.failure == nullptr);
  // AutoDataBase is read before StaleMinutes, so it is set even in the cases where the load fails.
  EXPECT_TRUE(settings.data().autoDatabase);
  EXPECT_EQ(settings.data().staleMinutes, c.minutes);
  if (c.failure == nullptr) {
    EXPECT_TRUE(t.errors.reports.empty());
    EXPECT_TRUE(settings.misc().unattended);
  } else {
    EXPECT_EQ(t.errors.reports,
              std::vector<QString>{loadFailure(c.failure, "Data", "StaleMinutes", QString::fromLatin1(c.stored))});
    // Unattended is 1 in the file, so false here means that the load ended before reaching it.
    EXPECT_FALSE(settings.misc().unattended);
  }
}

// Surrounding text is tolerated as long as a number leads: " 90 minutes" is 90. Unlike Interval,
// where "none" counts as 0, a word such as "soon" is a type mismatch here. Zero is a valid limit
// and must not be mistaken for a missing one, which would turn it into 30.
INSTANTIATE_TEST_SUITE_P(Stored, StaleMinutesTest,
                         ::testing::Values(StaleCase{nullptr, 30, nullptr}, StaleCase{"", 30, nullptr},
                                           StaleCase{"45", 45, nullptr}, StaleCase{"0", 0, nullptr},
                                           StaleCase{" 90 minutes", 90, nullptr},
                                           StaleCase{"-1", 30, "Invalid property value"},
                                           StaleCase{"soon", 30, "Type mismatch"}, StaleCase{"1e10", 30, "Overflow"}),
                         [](const ::testing::TestParamInfo<StaleCase>& info) {
                           // Test names may hold only letters, digits and underscores, and the
                           // stored texts contain blanks, signs and even nothing at all. The index
                           // gives a name that is valid and unique, such as case3.
                           return "case" + std::to_string(info.index);
                         });

// The flag is true in every refused case, since the field starts out true and a failed conversion
// does not touch it.
struct FirstRunCase {
  const char* stored;
  const char* failure;  // nullptr: loads
  bool firstRun;
};

class FirstRunTest : public SettingsMapperTest, public ::testing::WithParamInterface<FirstRunCase> {};

// True and False in any case, or a number (0 is false); anything else ends
// the load at once.
TEST_P(FirstRunTest, TrueFalseOrANumber) {
  const FirstRunCase& c = GetParam();
  // FirstRun is the first of these keys to be read. Min0 and Interval have good values, so finding
  // them unread after a failure shows that nothing else was attempted.
  writeIni(QByteArray("[Misc]\nFirstRun=") + c.stored + "\n[Trace]\nMin0=950\n[Data]\nInterval=2\n");
  start();
  EXPECT_EQ(mapper->load(settings), c.failure == nullptr);
  EXPECT_EQ(settings.misc().firstRun, c.firstRun);
  if (c.failure == nullptr) {
    EXPECT_TRUE(t.errors.reports.empty());
    EXPECT_EQ(settings.trace().barometer.min, QStringLiteral("950"));
    EXPECT_EQ(settings.data().intervalMinutes(), 30);
    // The checks below describe a load that ended at its first key and would be wrong for one that
    // went through.
    return;
  }
  EXPECT_EQ(t.errors.reports,
            std::vector<QString>{loadFailure(c.failure, "Misc", "FirstRun", QString::fromUtf8(c.stored))});
  EXPECT_TRUE(settings.trace().barometer.min.isEmpty());
  // Not even the default log path has been filled in, because that happens after FirstRun is read.
  // Code that runs after a failed load must cope with an empty path.
  EXPECT_TRUE(settings.misc().errorLog.isEmpty());
  // Zero minutes is the unselected interval, index -1. The default of 10 minutes comes from
  // reading a missing key, which this load did not get to.
  EXPECT_EQ(settings.data().intervalMinutes(), 0);
  expectInitialBoxesAndColours();
}

// A number is compared with zero without being rounded first, so 0.4 and -.5 are true while 0.0 is
// false. Trailing text is allowed after a number, as in "0 (no)", but not after a word, so
// "Truely" is a mismatch. So are a lone "." or "-", which hold no digit, and an empty value,
// although a missing key means true. 1e999 is beyond the range of a double and is reported as
// Overflow.
INSTANTIATE_TEST_SUITE_P(
    Stored, FirstRunTest,
    ::testing::Values(FirstRunCase{"True", nullptr, true}, FirstRunCase{"true", nullptr, true},
                      FirstRunCase{"TRUE", nullptr, true}, FirstRunCase{"False", nullptr, false},
                      FirstRunCase{"false", nullptr, false}, FirstRunCase{"fAlSe", nullptr, false},
                      FirstRunCase{"1", nullptr, true}, FirstRunCase{"0", nullptr, false},
                      FirstRunCase{"-1", nullptr, true}, FirstRunCase{"0.4", nullptr, true},
                      FirstRunCase{"0.0", nullptr, false}, FirstRunCase{"-.5", nullptr, true},
                      FirstRunCase{"0 (no)", nullptr, false}, FirstRunCase{"2e3", nullptr, true},
                      FirstRunCase{"maybe", "Type mismatch", true}, FirstRunCase{"", "Type mismatch", true},
                      FirstRunCase{"\" True\"", "Type mismatch", true}, FirstRunCase{"yes", "Type mismatch", true},
                      FirstRunCase{"Truely", "Type mismatch", true}, FirstRunCase{".", "Type mismatch", true},
                      FirstRunCase{"-", "Type mismatch", true}, FirstRunCase{"1e999", "Overflow", true}),
    [](const ::testing::TestParamInfo<FirstRunCase>& info) { return "case" + std::to_string(info.index); });

// The flag comes from the key alone: a file that lacks every other setting still does not count as
// a first start once it says False.
TEST_F(SettingsMapperTest, FirstRunFalseIsNotAFirstStart) {
  writeIni("[Misc]\nFirstRun=False\n");
  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_FALSE(settings.misc().firstRun);
}

// The expected value is looked at only for cases that load; the refused ones are checked against
// the initial colour.
struct NumberCase {
  const char* stored;
  bool loads;
  qint32 value;
};

// The box is clear in every refused case, as it was before the load.
struct BoxCase {
  const char* stored;
  const char* failure;  // nullptr: loads
  bool ticked;
};

// The stored value names the case in a failure.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class BoxValueTest : public SettingsMapperTest, public ::testing::WithParamInterface<BoxCase> {};

// A box is ticked by 1 and cleared by 0 or 2 (the old dialog's grey state),
// or named by a yes/no word in any case; any other value ends the load.
TEST_P(BoxValueTest, StoredValueTicksTheBoxOrEndsTheLoad) {
  const BoxCase& c = GetParam();
  // AutoExport is read before the box under test, Unattended and the colour after it. BackColour
  // is 0 because the initial colour is white, so a colour that was read cannot be confused with
  // one that was not.
  writeIni(QByteArray("[Data]\nAutoExport=1\nAutoDataBase=") + c.stored +
           "\n[Misc]\nUnattended=1\n[Colour]\nBackColour=0\n");
  start();
  EXPECT_EQ(mapper->load(settings), c.failure == nullptr);
  // The box read just before the failing one keeps its new tick, so a failed load can leave the
  // boxes partly updated.
  EXPECT_TRUE(settings.data().autoExport);
  EXPECT_EQ(settings.data().autoDatabase, c.ticked);
  if (c.failure == nullptr) {
    EXPECT_TRUE(t.errors.reports.empty());
    EXPECT_TRUE(settings.misc().unattended);
    EXPECT_EQ(settings.colour().screenBack, 0);
  } else {
    // The boxes after the failing one and the colours keep their first state.
    EXPECT_EQ(t.errors.reports,
              std::vector<QString>{loadFailure(c.failure, "Data", "AutoDataBase", QString::fromLatin1(c.stored))});
    EXPECT_FALSE(settings.misc().unattended);
    EXPECT_EQ(settings.colour().screenBack, ColourSettings::kWhite);
  }
}

// Shared by the box and appearance cases. It must match the reason in the mapper's report exactly,
// since whole messages are compared.
constexpr const char* kRefused = "Invalid property value";

// Blanks around the value are dropped, so " 1 " ticks the box, and an empty value clears it.
// Nothing is rounded: 1.5 is refused rather than becoming 2. Numbers that are too large, such as
// 70000 and 1e999, get the same reason as any other bad value here, where Interval would report
// Overflow.
INSTANTIATE_TEST_SUITE_P(
    Stored, BoxValueTest,
    ::testing::Values(BoxCase{"1", nullptr, true}, BoxCase{"0", nullptr, false}, BoxCase{"2", nullptr, false},
                      BoxCase{"True", nullptr, true}, BoxCase{"yes", nullptr, true}, BoxCase{"ON", nullptr, true},
                      BoxCase{"off", nullptr, false}, BoxCase{"No", nullptr, false}, BoxCase{"", nullptr, false},
                      BoxCase{" 1 ", nullptr, true}, BoxCase{"-1", kRefused, false}, BoxCase{"3", kRefused, false},
                      BoxCase{"1.5", kRefused, false}, BoxCase{"abc", kRefused, false},
                      BoxCase{"70000", kRefused, false}, BoxCase{"1e999", kRefused, false}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return "case" + std::to_string(info.index); });

class ColourTest : public SettingsMapperTest, public ::testing::WithParamInterface<NumberCase> {};

// A colour is lenient about its text and strict only about its size: whatever does not start with
// a number becomes 0, and the load fails only when the number does not fit.
TEST_P(ColourTest, StoredTextBecomesAColourNumber) {
  const NumberCase& c = GetParam();
  // The colours are read in this order, so 128 must arrive in every case and 255 only when
  // BackColour loads.
  writeIni(QByteArray("[Colour]\nFontColour=128\nBackColour=") + c.stored + "\nFontColourExport=255\n");
  start();
  EXPECT_EQ(mapper->load(settings), c.loads);
  EXPECT_EQ(settings.colour().screenText, 128);
  if (c.loads) {
    EXPECT_EQ(settings.colour().screenBack, c.value);
    EXPECT_EQ(settings.colour().pictureText, 255);
  } else {
    EXPECT_EQ(t.errors.reports,
              std::vector<QString>{loadFailure("Overflow", "Colour", "BackColour", QString::fromLatin1(c.stored))});
    // Both colours keep the values they were created with: the refused one because nothing was
    // assigned, the next because it was not read.
    EXPECT_EQ(settings.colour().screenBack, ColourSettings::kWhite);
    EXPECT_EQ(settings.colour().pictureText, ColourSettings::kYellow);
  }
}

// Halves go to the even neighbour, so 2.5 becomes 2 but 3.5 becomes 4. An empty value gives 0,
// whereas a missing key leaves the initial colour. 3000000000 is larger than 2147483647, the most
// a qint32 can hold, and is therefore an Overflow.
INSTANTIATE_TEST_SUITE_P(Stored, ColourTest,
                         ::testing::Values(NumberCase{"abc", true, 0}, NumberCase{"65535", true, 65535},
                                           NumberCase{"2.5", true, 2}, NumberCase{"3.5", true, 4},
                                           NumberCase{"16777215 white", true, 16777215}, NumberCase{"", true, 0},
                                           NumberCase{"3000000000", false, 0}));

// Refused words are paired with Auto, the look the settings hold before the load.
struct AppearanceCase {
  const char* stored;  // nullptr: no key
  bool loads;
  Appearance appearance;
};

// The missing key is shown as "(none)", which keeps it apart from the empty value, shown as "".
void PrintTo(const AppearanceCase& c, std::ostream* os) { *os << '"' << (c.stored ? c.stored : "(none)") << '"'; }

class AppearanceTest : public SettingsMapperTest, public ::testing::WithParamInterface<AppearanceCase> {};

// Misc/Appearance is auto, light or dark in any case, auto when missing or
// empty; any other word ends the load. What loads is saved as its word.
TEST_P(AppearanceTest, StoredWordChoosesTheLookOrEndsTheLoad) {
  const AppearanceCase& c = GetParam();
  // Unattended is read before Appearance, so it is set whether or not the word is accepted.
  writeIni(c.stored == nullptr ? QByteArray("[Misc]\nUnattended=1\n")
                               : QByteArray("[Misc]\nUnattended=1\nAppearance=") + c.stored + "\n");
  start();
  EXPECT_EQ(mapper->load(settings), c.loads);
  EXPECT_TRUE(settings.misc().unattended);
  EXPECT_EQ(settings.misc().appearance, c.appearance);
  if (!c.loads) {
    EXPECT_EQ(t.errors.reports,
              std::vector<QString>{loadFailure(kRefused, "Misc", "Appearance", QString::fromLatin1(c.stored))});
    // The rest is the round trip, which makes sense only for a look that was loaded.
    return;
  }
  ASSERT_TRUE(mapper->save(settings));
  // Puts a different look in memory after an Auto or Dark was saved, so the second load has to
  // fetch it from the file to pass.
  settings.misc().appearance = Appearance::Light;
  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_EQ(settings.misc().appearance, c.appearance);
}

// Case and surrounding blanks do not matter. A number is no substitute for a word, so "1" is
// refused although the box settings would take it.
INSTANTIATE_TEST_SUITE_P(
    Stored, AppearanceTest,
    ::testing::Values(AppearanceCase{nullptr, true, Appearance::Auto}, AppearanceCase{"", true, Appearance::Auto},
                      AppearanceCase{"auto", true, Appearance::Auto}, AppearanceCase{"Dark", true, Appearance::Dark},
                      AppearanceCase{" light ", true, Appearance::Light},
                      AppearanceCase{"DARK", true, Appearance::Dark}, AppearanceCase{"dim", false, Appearance::Auto},
                      AppearanceCase{"1", false, Appearance::Auto}));

// A password typed into the file by hand is accepted as it stands, and the next save replaces it
// with its sealed form. No key file is prepared, so the save also has to create one.
TEST_F(SettingsMapperTest, PlainPasswordIsUsedAndProtectedAtTheNextSave) {
  writeIni("[Misc]\nErrorPass=Plain-Pa55\n");
  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_EQ(settings.mail().password, QStringLiteral("Plain-Pa55"));
  ASSERT_TRUE(mapper->save(settings));

  const QByteArray written = fileText();
  // The search covers the whole file, not just the ErrorPass key, so a copy of the plain text left
  // anywhere would be caught.
  EXPECT_FALSE(written.contains("Plain-Pa55")) << written.toStdString();
  EXPECT_TRUE(written.contains("sodium:")) << written.toStdString();
  // Reading through the store gives the sealed text. Opening it is the mapper's work, so code that
  // goes to the store directly does not get the password.
  EXPECT_TRUE(store->read(QStringLiteral("Misc"), QStringLiteral("ErrorPass"), QString())
                  .startsWith(QStringLiteral("sodium:")));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(keyPath()).constData(), &info), 0);
  // The mask keeps the permission bits, set-user-ID and the like included, and drops the file type
  // that st_mode also carries. What remains must be exactly 0600: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // A new start has to open the sealed text with the key file the save left on disk, which shows
  // that the two belong together.
  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_EQ(settings.mail().password, QStringLiteral("Plain-Pa55"));
  EXPECT_TRUE(t.errors.reports.empty());
}

// The password is the exception to the rule that a bad value ends the load: mail is not worth
// losing the other settings for, so the field stays empty, one report is made and reading
// continues.
TEST_F(SettingsMapperTest, UnreadablePasswordIsReportedOnceAndTheLoadGoesOn) {
  writeIni(
      "[Misc]\nErrorPass=sodium:AAAA$$damaged\nErrorTo=me@example.org\nRSSFile=/srv/t.xml\n"
      "[Data]\nInterval=2\nAutoExport=1\n");
  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_TRUE(settings.mail().password.isEmpty());
  const QString loadError = QStringLiteral("Get INI Settings Error: \r\n");
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(loadError)) << t.errors.reports[0].toStdString();
  // Requires that some reason follows the heading, without fixing its wording.
  EXPECT_GT(t.errors.reports[0].size(), loadError.size());
  // This and the checks after it cover keys from both sections of the file, each of which must
  // have loaded despite the damaged password.
  EXPECT_EQ(settings.mail().to, QStringLiteral("me@example.org"));
  EXPECT_EQ(settings.misc().rssTemplate, QStringLiteral("/srv/t.xml"));
  EXPECT_EQ(settings.data().intervalMinutes(), 30);
  EXPECT_TRUE(settings.data().autoExport);
}

// Goes through three starts with one sealed password: saved under a private key, refused while the
// key file is readable by others, and available again once the permissions are put right.
TEST_F(SettingsMapperTest, AKeyOthersMayReadCostsThePasswordOnlyUntilItIsMadePrivate) {
  start();
  ASSERT_TRUE(mapper->load(settings));
  settings.mail().password = QStringLiteral("Secret-Pa55");
  ASSERT_TRUE(mapper->save(settings));
  const QByteArray key = QFile::encodeName(keyPath());
  // 0644 lets the group and everyone else read the key. The key's content is unchanged, so the
  // refusal that follows rests on the permissions alone.
  ASSERT_EQ(::chmod(key.constData(), 0644), 0);

  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_TRUE(settings.mail().password.isEmpty());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  // The report has to contain the very command that puts things right, with the path of the key
  // file.
  EXPECT_TRUE(t.errors.reports[0].contains(QStringLiteral("chmod 600 ") + keyPath()))
      << t.errors.reports[0].toStdString();
  // The run goes on, and saving what else changed keeps the sealed password.
  settings.mail().to = QStringLiteral("new@example.org");
  // The password field is empty at this point because it could not be opened, not because it was
  // cleared. If the save took that for an empty password, it would wipe the sealed text and the
  // last part of this test would fail.
  ASSERT_TRUE(mapper->save(settings));
  EXPECT_EQ(t.errors.reports.size(), 1u);

  ASSERT_EQ(::chmod(key.constData(), 0600), 0);
  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_EQ(settings.mail().password, QStringLiteral("Secret-Pa55"));
  EXPECT_EQ(settings.mail().to, QStringLiteral("new@example.org"));
  // Still the single report from the second start: neither the save nor the load with the private
  // key added another.
  EXPECT_EQ(t.errors.reports.size(), 1u);
}

// Without the key the sealed text cannot be opened, so the load leaves the password empty and
// reports it once, as it does for damaged text.
TEST_F(SettingsMapperTest, PasswordSealedWithAnotherKeyIsNeverShown) {
  start();
  ASSERT_TRUE(mapper->load(settings));
  settings.mail().password = QStringLiteral("Secret-Pa55");
  ASSERT_TRUE(mapper->save(settings));
  // The key is lost: the settings were copied to another account, say.
  ASSERT_TRUE(QFile::remove(keyPath()));

  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_TRUE(settings.mail().password.isEmpty());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  // Reports may end up in a log, so they must not carry any part of the password.
  EXPECT_FALSE(t.errors.reports[0].contains(QStringLiteral("Secret")));
}

// A settings file that is present but unreadable must not be taken for a missing one. Otherwise
// the run would start with defaults, and a later save could replace settings nobody has seen.
TEST_F(SettingsMapperTest, AFileThatCannotBeReadLoadsNothing) {
  // A folder where the file should be: no one, root included, reads it.
  ASSERT_TRUE(QDir().mkpath(confPath()));
  start();
  EXPECT_FALSE(mapper->load(settings));
  EXPECT_EQ(t.errors.reports, std::vector<QString>{QStringLiteral("Get INI Settings Error: \r\n"
                                                                  "cannot read the settings file %1: it is a folder")
                                                       .arg(confPath())});
  // Empty rather than "990.0": the load gave up before it applied the defaults, so the settings
  // are as they were created.
  EXPECT_TRUE(settings.trace().barometer.min.isEmpty());
  EXPECT_TRUE(settings.misc().errorLog.isEmpty());
  EXPECT_EQ(settings.data().intervalMinutes(), 0);
  expectInitialBoxesAndColours();
}

TEST_F(SettingsMapperTest, RefusedWriteIsReportedAndTheFieldsStay) {
  // A file where the settings folder should be: the write cannot succeed.
  const QString blocker = t.writeFile(QStringLiteral("blocker"), "x");
  // The third argument replaces the usual location of the settings file. Its parent is an ordinary
  // file, so no folder can be made there, whatever rights the user has.
  start(QString(), QString(), blocker + QStringLiteral("/Nephelon.conf"));
  // Nothing exists at that path, which counts as a first start, so the load succeeds and only the
  // save runs into trouble.
  ASSERT_TRUE(mapper->load(settings));
  settings.mail().to = QStringLiteral("me@example.org");
  settings.data().intervalIndex = 5;
  EXPECT_FALSE(mapper->save(settings));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Save INI Settings Error: \r\n")));
  // The heading is 27 characters long, carriage return and line feed included, so anything longer
  // means that a reason follows it.
  EXPECT_GT(t.errors.reports[0].size(), 27);
  // A failed save changes nothing in memory: the edited fields keep the user's input, so the save
  // can be tried again.
  EXPECT_TRUE(settings.misc().firstRun);
  EXPECT_EQ(settings.mail().to, QStringLiteral("me@example.org"));
  EXPECT_EQ(settings.data().intervalMinutes(), 60);
}

// A password that cannot be sealed stops the whole save, not just its own key. Writing the rest
// would leave a file that looks saved but lacks the password.
TEST_F(SettingsMapperTest, UnusableKeyFileWritesNothing) {
  writeIni("[Misc]\nFirstRun=True\nErrorTo=old@example.org\n");
  // The content does not make a usable key, and the mapper must refuse it rather than replace it.
  t.writeFile(QStringLiteral("prefs/Nephelon.key"), "too short");
  start();
  // No password is stored yet, so the load has nothing to open and passes without complaint; the
  // key first matters in the save.
  ASSERT_TRUE(mapper->load(settings));
  settings.mail().password = QStringLiteral("Secret-Pa55");
  settings.mail().to = QStringLiteral("new@example.org");
  EXPECT_FALSE(mapper->save(settings));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Save INI Settings Error: \r\n")));
  EXPECT_FALSE(t.errors.reports[0].contains(QStringLiteral("Secret")));
  // Nothing pending either, so a later write by anyone cannot carry half a save.
  ASSERT_TRUE(store->sync());
  // The file is compared as a whole, so FirstRun must still be True and ErrorTo must still be the
  // old address after the sync.
  EXPECT_EQ(fileText(), QByteArray("[Misc]\nFirstRun=True\nErrorTo=old@example.org\n"));
}

}  // namespace
}  // namespace nephelon

namespace nephelon {
namespace {

// [Units]: each key's words in any case, a missing or empty key the stored
// unit, an unknown word refused with its key, value and file.
TEST_F(SettingsMapperTest, UnitsAreReadByTheirWords) {
  // The section text is the entire content of the settings file for that case. The expected units
  // are compared only where the load succeeds.
  struct Case {
    const char* section;
    ShownUnits expected;
    const char* refusedKey;  // nullptr: loads
    const char* refusedValue;
  };
  // A key that is left out or empty falls back to its own default without affecting the others:
  // with only Wind=mph set, the rest are Celsius, hectopascal and millimetre. The words are the
  // short forms, so "Bft" is accepted and "beaufort" is not.
  const Case cases[] = {
      {"", ShownUnits{}, nullptr, nullptr},
      {"[Units]\nTemperature=F\nPressure=inHg\nWind=Bft\nRain=in\n",
       {TemperatureUnit::Fahrenheit, PressureUnit::InchOfMercury, WindUnit::Beaufort, RainUnit::Inch},
       nullptr,
       nullptr},
      {"[Units]\nPressure=MMHG\nWind=km/h\n",
       {TemperatureUnit::Celsius, PressureUnit::MillimetreOfMercury, WindUnit::KilometresPerHour, RainUnit::Millimetre},
       nullptr,
       nullptr},
      {"[Units]\nTemperature=\nPressure=kPa\nWind=m/s\nRain=mm\n",
       {TemperatureUnit::Celsius, PressureUnit::Kilopascal, WindUnit::MetresPerSecond, RainUnit::Millimetre},
       nullptr,
       nullptr},
      {"[Units]\nWind=mph\n",
       {TemperatureUnit::Celsius, PressureUnit::Hectopascal, WindUnit::MilesPerHour, RainUnit::Millimetre},
       nullptr,
       nullptr},
      {"[Units]\nTemperature=K\n", ShownUnits{}, "Temperature", "K"},
      {"[Units]\nTemperature=F\nWind=beaufort\n", ShownUnits{}, "Wind", "beaufort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    writeIni(c.section);
    start();
    settings = Settings();
    // Reports from earlier cases are still in the list, and a refused case expects exactly one.
    t.errors.reports.clear();
    if (c.refusedKey == nullptr) {
      ASSERT_TRUE(mapper->load(settings));
      EXPECT_TRUE(settings.units().shown == c.expected);
    } else {
      EXPECT_FALSE(mapper->load(settings));
      ASSERT_EQ(t.errors.reports.size(), 1u);
      EXPECT_EQ(t.errors.reports[0],
                loadFailure("Invalid property value", "Units", c.refusedKey, QString::fromLatin1(c.refusedValue)));
    }
  }
}

// A file without [Units] gets none while the stored units are chosen; a
// chosen unit is written and comes back.
TEST_F(SettingsMapperTest, UnitsAreWrittenOnlyWhenChosen) {
  // There is no settings file yet, so the first save writes a new one and any [Units] section in
  // it would be the mapper's own doing.
  start();
  ASSERT_TRUE(mapper->load(settings));
  ASSERT_TRUE(mapper->save(settings));
  EXPECT_FALSE(fileText().contains("[Units]")) << fileText().toStdString();

  // Changes two of the four units, so that the checks can tell the keys that must be written from
  // those that must not.
  settings.units().shown.temperature = TemperatureUnit::Fahrenheit;
  settings.units().shown.wind = WindUnit::KilometresPerHour;
  ASSERT_TRUE(mapper->save(settings));
  EXPECT_TRUE(fileText().contains("[Units]\nTemperature=F\n")) << fileText().toStdString();
  EXPECT_TRUE(fileText().contains("Wind=km/h\n")) << fileText().toStdString();
  // Each key is decided on its own: the section now exists, yet the pressure, still at its
  // default, does not appear in it.
  EXPECT_FALSE(fileText().contains("Pressure=")) << fileText().toStdString();

  const UnitSettings saved = settings.units();
  start();
  // Starts from fresh settings, so the chosen units can come only from the file.
  settings = Settings();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_TRUE(settings.units() == saved);
}

// [Web]: off by default; a port that is no port is refused, naming it; a
// file without the section gets none while the page stays off.
TEST_F(SettingsMapperTest, TheWebPageIsReadAndWrittenOnlyWhenUsed) {
  struct Case {
    const char* section;
    WebSettings expected;
    const char* refusedKey;  // nullptr: loads
    const char* refusedValue;
  };
  // A missing Listen leaves the address empty, and an empty Port means 8750. "web" is no number
  // and 70000 is above 65535, the highest port; both are refused in the same words.
  const Case cases[] = {
      {"", WebSettings{}, nullptr, nullptr},
      {"[Web]\nEnabled=1\nListen=0.0.0.0\nPort=9000\n", WebSettings{true, QStringLiteral("0.0.0.0"), 9000}, nullptr,
       nullptr},
      {"[Web]\nEnabled=True\nPort=\n", WebSettings{true, QString(), 8750}, nullptr, nullptr},
      {"[Web]\nEnabled=1\nPort=web\n", WebSettings{}, "Port", "web"},
      {"[Web]\nEnabled=1\nPort=70000\n", WebSettings{}, "Port", "70000"},
      {"[Web]\nEnabled=maybe\n", WebSettings{}, "Enabled", "maybe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    writeIni(c.section);
    start();
    // Clears what the previous case loaded, so a key missing from this file is seen at its default
    // and not at a leftover value.
    settings = Settings();
    t.errors.reports.clear();
    if (c.refusedKey == nullptr) {
      ASSERT_TRUE(mapper->load(settings));
      EXPECT_TRUE(settings.web() == c.expected);
    } else {
      EXPECT_FALSE(mapper->load(settings));
      ASSERT_EQ(t.errors.reports.size(), 1u);
      EXPECT_EQ(t.errors.reports[0],
                loadFailure("Invalid property value", "Web", c.refusedKey, QString::fromLatin1(c.refusedValue)));
    }
  }

  // Starts over from an empty file, since the last case above left a value that the load refuses
  // and the save needs a load that succeeds.
  writeIni("");
  start();
  settings = Settings();
  ASSERT_TRUE(mapper->load(settings));
  ASSERT_TRUE(mapper->save(settings));
  EXPECT_FALSE(fileText().contains("[Web]")) << fileText().toStdString();
  // All three fields are set, so the comparison after the next start covers the switch, the
  // address and the port together.
  settings.web() = WebSettings{true, QStringLiteral("192.168.1.5"), 8080};
  ASSERT_TRUE(mapper->save(settings));
  const WebSettings saved = settings.web();
  start();
  settings = Settings();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_TRUE(settings.web() == saved);
}

// [Reports]: the degree days' bases, 18.3 unless set; a base that is no
// number is refused naming its key; a file without the section gets none
// while the bases are the default ones.
TEST_F(SettingsMapperTest, TheReportBasesAreReadAndWrittenOnlyWhenSet) {
  struct Case {
    const char* section;
    ReportSettings expected;
    const char* refusedKey;  // nullptr: loads
    const char* refusedValue;
  };
  // The bases are independent: an empty HeatBase is 18.3 while CoolBase takes its 21. Negative
  // bases are allowed. The decimal sign is a point, so "18,3" is refused as a whole rather than
  // read as 18. "nan" is refused as well; as a base it would make every comparison with a
  // temperature false.
  const Case cases[] = {
      {"", ReportSettings{}, nullptr, nullptr},
      {"[Reports]\nHeatBase=15.5\nCoolBase=-2\n", ReportSettings{15.5, -2}, nullptr, nullptr},
      {"[Reports]\nHeatBase=\nCoolBase=21\n", ReportSettings{18.3, 21}, nullptr, nullptr},
      {"[Reports]\nHeatBase=warm\n", ReportSettings{}, "HeatBase", "warm"},
      {"[Reports]\nCoolBase=18,3\n", ReportSettings{}, "CoolBase", "18,3"},
      {"[Reports]\nCoolBase=nan\n", ReportSettings{}, "CoolBase", "nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    writeIni(c.section);
    start();
    settings = Settings();
    t.errors.reports.clear();
    if (c.refusedKey == nullptr) {
      ASSERT_TRUE(mapper->load(settings));
      // Exact comparison of doubles works here because the same decimal text is converted both in
      // the file and in the table, with no arithmetic in between.
      EXPECT_EQ(settings.reports().heatBase, c.expected.heatBase);
      EXPECT_EQ(settings.reports().coolBase, c.expected.coolBase);
    } else {
      EXPECT_FALSE(mapper->load(settings));
      ASSERT_EQ(t.errors.reports.size(), 1u);
      // A bad base is a type mismatch, where bad units and ports are an invalid property value;
      // the reason is part of the compared message.
      EXPECT_EQ(t.errors.reports[0],
                loadFailure("Type mismatch", "Reports", c.refusedKey, QString::fromLatin1(c.refusedValue)));
    }
  }

  writeIni("");
  start();
  settings = Settings();
  ASSERT_TRUE(mapper->load(settings));
  ASSERT_TRUE(mapper->save(settings));
  EXPECT_FALSE(fileText().contains("[Reports]")) << fileText().toStdString();
  // One base is enough to bring the section into being; the cooling base stays at 18.3.
  settings.reports().heatBase = 15.5;
  ASSERT_TRUE(mapper->save(settings));
  // The number is written in its short form with a decimal point, which is also the form the load
  // accepts.
  EXPECT_TRUE(fileText().contains("HeatBase=15.5")) << fileText().toStdString();
  const ReportSettings saved = settings.reports();
  start();
  settings = Settings();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_TRUE(settings.reports() == saved);
}

}  // namespace
}  // namespace nephelon

namespace nephelon {
namespace {

// [Mqtt]: off by default; no host while on, a port that is no port, a
// wildcard in a topic or TLS without a readable authority file are refused
// naming the key; the password goes to the file sealed; a file without the
// section gets none while nothing is published.
TEST_F(SettingsMapperTest, MqttIsReadCheckedAndWrittenOnlyWhenUsed) {
  // One header line is no complete certificate, yet the load accepts the file: it checks that the
  // file can be opened and leaves the content to whoever makes the connection.
  const QString ca = t.writeFile(QStringLiteral("ca.crt"), "-----BEGIN CERTIFICATE-----\n");
  const QString noCa = t.path(QStringLiteral("missing.crt"));
  // Serves twice: as the expected result of loading the complete section, and later as the
  // settings that are saved and read back.
  MqttSettings full;
  full.enabled = true;
  full.host = QStringLiteral("broker.lan");
  full.port = 8883;
  full.user = QStringLiteral("weather");
  full.password = QStringLiteral("s3cret");
  full.tls = true;
  full.caFile = ca;
  full.topic = QStringLiteral("home/wx");
  full.discovery = false;
  full.discoveryPrefix = QStringLiteral("ha");
  // What a section with just a switch and a host should give: the port and the topic are present
  // but empty in the file, and both fall back to the defaults of MqttSettings.
  MqttSettings onDefaults;
  onDefaults.enabled = true;
  onDefaults.host = QStringLiteral("127.0.0.1");
  // The section and the refused value own their text because some cases build it from the
  // temporary certificate paths, which are known only at run time.
  struct Case {
    QByteArray section;
    MqttSettings expected;
    const char* refusedKey;  // nullptr: loads
    QString refusedValue;
    const char* why = "Invalid property value";
  };
  // Ports 0 and 65536 lie just outside the usable range of 1 to 65535. The missing host matters
  // only while publishing is on; with Enabled=0 the load passes without one. TLS needs an
  // authority file, and leaving it out gives the same reason as naming one that does not exist,
  // with an empty value in the message. "#" and "+" are wildcards for subscribing, and MQTT does
  // not allow them in a topic that is published to.
  const Case cases[] = {
      {"", MqttSettings{}, nullptr, {}},
      {"[Mqtt]\nEnabled=1\nHost=broker.lan\nPort=8883\nUser=weather\nMqttPass=s3cret\nTLS=1\nCAFile=" + ca.toUtf8() +
           "\nTopic=home/wx\nDiscovery=0\nDiscoveryPrefix=ha\n",
       full,
       nullptr,
       {}},
      {"[Mqtt]\nEnabled=1\nHost=127.0.0.1\nPort=\nTopic=\n", onDefaults, nullptr, {}},
      {"[Mqtt]\nEnabled=0\nPort=1883\n", MqttSettings{}, nullptr, {}},
      {"[Mqtt]\nEnabled=1\nHost=\n", MqttSettings{}, "Host", QString()},
      {"[Mqtt]\nEnabled=1\nHost=b\nPort=0\n", MqttSettings{}, "Port", QStringLiteral("0")},
      {"[Mqtt]\nEnabled=1\nHost=b\nPort=65536\n", MqttSettings{}, "Port", QStringLiteral("65536")},
      {"[Mqtt]\nEnabled=1\nHost=b\nPort=mqtt\n", MqttSettings{}, "Port", QStringLiteral("mqtt")},
      {"[Mqtt]\nEnabled=1\nHost=b\nTLS=1\n", MqttSettings{}, "CAFile", QString(),
       "No readable certificate authority file"},
      {"[Mqtt]\nEnabled=1\nHost=b\nTLS=1\nCAFile=" + noCa.toUtf8() + "\n", MqttSettings{}, "CAFile", noCa,
       "No readable certificate authority file"},
      {"[Mqtt]\nEnabled=1\nHost=b\nTopic=wx/#\n", MqttSettings{}, "Topic", QStringLiteral("wx/#")},
      {"[Mqtt]\nEnabled=1\nHost=b\nDiscoveryPrefix=+\n", MqttSettings{}, "DiscoveryPrefix", QStringLiteral("+")},
  };
  for (const Case& c : cases) {
    // Adds the section's text to any failure inside this pass of the loop, since the checks
    // themselves would not tell which case was running.
    SCOPED_TRACE(c.section.toStdString());
    writeIni(c.section);
    start();
    settings = Settings();
    t.errors.reports.clear();
    if (c.refusedKey == nullptr) {
      ASSERT_TRUE(mapper->load(settings));
      EXPECT_TRUE(settings.mqtt() == c.expected);
    } else {
      EXPECT_FALSE(mapper->load(settings));
      ASSERT_EQ(t.errors.reports.size(), 1u);
      EXPECT_EQ(t.errors.reports[0], loadFailure(c.why, "Mqtt", c.refusedKey, c.refusedValue));
    }
  }

  writeIni("");
  start();
  settings = Settings();
  ASSERT_TRUE(mapper->load(settings));
  ASSERT_TRUE(mapper->save(settings));
  EXPECT_FALSE(fileText().contains("[Mqtt]")) << fileText().toStdString();
  // Includes a host and a readable authority file, without which the load after the save would be
  // refused.
  settings.mqtt() = full;
  ASSERT_TRUE(mapper->save(settings));
  // The short password must not appear anywhere in the file. The next check makes sure it is
  // absent because it was sealed and not because its key was skipped.
  EXPECT_FALSE(fileText().contains("s3cret")) << fileText().toStdString();
  EXPECT_TRUE(fileText().contains("MqttPass=")) << fileText().toStdString();
  start();
  settings = Settings();
  ASSERT_TRUE(mapper->load(settings));
  // Covers the password too, so the sealed text has been opened again with the key written by the
  // save.
  EXPECT_TRUE(settings.mqtt() == full);
}

// [Alarms]: the rules by their numbers (a gap and an emptied key allowed),
// a rule that does not parse, rule 0 or one number twice refused naming the
// key, its value and the file; nothing written while unset, and a rule
// removed leaves its key empty so the others keep their numbers.
TEST_F(SettingsMapperTest, AlarmsAreReadCheckedAndWrittenOnlyWhenSet) {
  // The numbers stand for the rules expected after a load, in order; the texts of the rules are
  // checked further down.
  struct Case {
    QByteArray section;
    std::vector<int> numbers;  // the rules loaded
    const char* refusedKey;    // nullptr: loads
    QString refusedValue;
    const char* why = "";
  };
  // The rules come out sorted by number whatever their order in the file, so Alarm3 before alarm1
  // gives 1, 3, and the emptied Alarm2 is skipped. A rule for "above 30" cannot clear at 40, since
  // it would clear while still above its threshold. Alarm01 and Alarm1 are different keys but the
  // same number, 1, and the message names the second of them.
  const Case cases[] = {
      {"", {}, nullptr, {}},
      {"[Alarms]\nAlarm3=Windspeed above 30\nalarm1=Temperature Out below 0\nAlarm2=\n", {1, 3}, nullptr, {}},
      {"[Alarms]\nAlarm1=Barometer below 990\nAlarm2=Temperature Out abov 30\n",
       {},
       "Alarm2",
       QStringLiteral("Temperature Out abov 30"),
       "Invalid alarm rule (a rule reads TYPE above|below VALUE [clear at VALUE] [for SOURCE])"},
      {"[Alarms]\nAlarm1=Windspeed above 30 clear at 40\n",
       {},
       "Alarm1",
       QStringLiteral("Windspeed above 30 clear at 40"),
       "Invalid alarm rule (an \"above\" rule clears at or below its threshold)"},
      {"[Alarms]\nAlarm0=Windspeed above 30\n",
       {},
       "Alarm0",
       QStringLiteral("Windspeed above 30"),
       "Alarm rules are numbered from 1"},
      {"[Alarms]\nAlarm1=Windspeed above 30\nAlarm01=Windspeed above 40\n",
       {},
       "Alarm01",
       QStringLiteral("Windspeed above 40"),
       "A second rule of number 1"},
      {"[Alarms]\nSilent=maybe\n", {}, "Silent", QStringLiteral("maybe"), "Invalid property value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section.toStdString());
    writeIni(c.section);
    start();
    t.errors.reports.clear();
    if (c.refusedKey == nullptr) {
      ASSERT_TRUE(mapper->load(settings));
      std::vector<int> numbers;
      for (const AlarmRule& r : settings.alarms().rules) numbers.push_back(r.number);
      EXPECT_EQ(numbers, c.numbers);
    } else {
      EXPECT_FALSE(mapper->load(settings));
      ASSERT_EQ(t.errors.reports.size(), 1u);
      // In the case with a good Alarm1 and a bad Alarm2, the report must name Alarm2, so the key
      // comes from the rule that failed and not from the first one.
      EXPECT_EQ(t.errors.reports[0], loadFailure(c.why, "Alarms", c.refusedKey, c.refusedValue));
    }
  }

  // The keys beside the rules: the log, the mail switch with its address, and the silence. Silent
  // is 0 here because it is on by default, so only a 0 shows that the key was read.
  writeIni("[Alarms]\nAlarmLog=/var/log/alarms.txt\nAlarmMail=1\nAlarmTo=me@home\nSilent=0\n");
  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_EQ(settings.alarms().log, QStringLiteral("/var/log/alarms.txt"));
  EXPECT_TRUE(settings.alarms().mail);
  EXPECT_EQ(settings.alarms().to, QStringLiteral("me@home"));
  EXPECT_FALSE(settings.alarms().silent);

  writeIni("");
  start();
  ASSERT_TRUE(mapper->load(settings));
  // With the key gone the silence is back on, although the load before this one had turned it off.
  EXPECT_TRUE(settings.alarms().silent);
  ASSERT_TRUE(mapper->save(settings));
  EXPECT_FALSE(fileText().contains("[Alarms]")) << fileText().toStdString();
  for (const char* rule : {"Windspeed above 30", "Barometer below 990"}) {
    AlarmRule parsed = parseAlarmRule(QString::fromLatin1(rule)).value();
    // Numbers the rules 1 and 2 as they are added, which relies on the list being empty after the
    // last load.
    parsed.number = static_cast<int>(settings.alarms().rules.size()) + 1;
    settings.alarms().rules.push_back(parsed);
  }
  ASSERT_TRUE(mapper->saveAlarms(settings));
  // The section ends the file and holds the two rules and nothing more, so the log, mail and
  // silence keys are not written while they have their defaults.
  EXPECT_TRUE(fileText().endsWith("[Alarms]\nAlarm1=Windspeed above 30\nAlarm2=Barometer below 990\n"))
      << fileText().toStdString();
  // Removes rule 1 from the list only; rule 2 keeps the number stored in it and does not move up.
  settings.alarms().rules.erase(settings.alarms().rules.begin());
  ASSERT_TRUE(mapper->saveAlarms(settings));
  start();
  ASSERT_TRUE(mapper->load(settings));
  ASSERT_EQ(settings.alarms().rules.size(), 1u);
  EXPECT_EQ(settings.alarms().rules[0].number, 2);
  // The key is emptied instead of deleted. It marks the gap, and the load skips it, as in the
  // first cases above.
  EXPECT_TRUE(fileText().contains("Alarm1=\n")) << fileText().toStdString();

  // A rule written by hand as Alarm01 is saved under that key, not beside it.
  writeIni("[Alarms]\nAlarm01=Windspeed above 30\n");
  start();
  ASSERT_TRUE(mapper->load(settings));
  ASSERT_EQ(settings.alarms().rules.size(), 1u);
  // The written text is what the save puts in the file, so changing it is enough to change the
  // rule there.
  settings.alarms().rules[0].written = QStringLiteral("Windspeed above 35");
  ASSERT_TRUE(mapper->saveAlarms(settings));
  // "Alarm1=" is not part of "Alarm01=", so this finds a second key and not the original one. With
  // both in the file the next load would be refused for having two rules of number 1.
  EXPECT_FALSE(fileText().contains("Alarm1=")) << fileText().toStdString();
  start();
  ASSERT_TRUE(mapper->load(settings));
  EXPECT_EQ(settings.alarms().rules.at(0).written, QStringLiteral("Windspeed above 35"));
}

// The certificate authority the load and the dialog both ask for: a file
// that opens, not a folder, whatever blanks surround its name.
TEST(MqttSettingsTest, TheCertificateAuthorityIsAFileThatOpens) {
  // This test uses its own environment instead of the fixture, since it asks the settings object
  // directly and needs neither a mapper nor a settings file.
  testing::TestEnv t;
  const QString file = t.writeFile(QStringLiteral("ca.pem"), "-----BEGIN CERTIFICATE-----\n");
  MqttSettings mqtt;
  // In order: no name, a folder, a name with no file behind it, the file itself, and the file with
  // blanks around its name. The folder exists, so a check for existence alone would wrongly accept
  // it.
  for (const auto& [path, readable] : {std::pair{QString(), false}, std::pair{t.dir.path(), false},
                                       std::pair{t.path(QStringLiteral("none.pem")), false}, std::pair{file, true},
                                       std::pair{u"  "_qs + file + u" "_qs, true}}) {
    mqtt.caFile = path;
    EXPECT_EQ(mqtt.caFileReadable(), readable) << path.toStdString();
  }
}

}  // namespace
}  // namespace nephelon

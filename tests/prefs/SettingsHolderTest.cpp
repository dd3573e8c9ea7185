/*
 * Plays whole runs of the program on a SettingsHolder: a settings file is written, a holder is
 * started on it, loaded, changed and saved, and a second holder is started to see what came back.
 * What the user is shown collects in t.ui.messages and what failed in t.errors.reports, so a test
 * can tell a refusal from an error. The load works in steps (FirstRun, limits, interval, boxes,
 * colours) and a value it cannot convert ends it there, which is why many tests check what was set
 * before and after the bad key. The later fixture adds a real database for the sources editor and
 * the exports list.
 */
#include "prefs/SettingsHolder.h"

#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlText.h"
#include "prefs/SettingsStore.h"
#include "support/TestEnv.h"
#include "sources/SourceTable.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace nephelon {
namespace {

using H = SettingsHolder;
using testing::TestEnv;

const QString kCrLf = QStringLiteral("\r\n");
// Precedes the reason in a load report; the line break at its end puts the reason on a line of its
// own.
const QString kLoadError = QStringLiteral("Get INI Settings Error: \r\n");

// Each start() replaces the store and the holder while t stays, so messages and reports add up
// over the runs of one test. A count that is still 1 after a third start means that the later runs
// reported nothing new.
class SettingsHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never the user's own folders.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(t.path(QStringLiteral("config"))));
    // The default error log path is built from this folder, so it has to be set before a holder
    // loads: with nothing stored, ErrorLog becomes data/Nephelon/ErrorLog.txt.
    qputenv("XDG_DATA_HOME", QFile::encodeName(t.path(QStringLiteral("data"))));
  }

  [[nodiscard]] QString confPath() const { return t.path(QStringLiteral("prefs/Nephelon.conf")); }
  // The key that seals the password lies beside the settings file, under the same base name.
  [[nodiscard]] QString keyPath() const { return t.path(QStringLiteral("prefs/Nephelon.key")); }

  // ASSERT_TRUE leaves this helper, not the calling test. It also needs a function that returns
  // nothing, so the helper must stay void.
  void writeIni(const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(t.path(QStringLiteral("prefs"))));
    t.writeFile(QStringLiteral("prefs/Nephelon.conf"), text);
  }

  // Reads the bytes on the disk rather than the store's view of them. A file that cannot be opened
  // gives an empty array, so a check that some text is absent needs another check that the file
  // was written.
  [[nodiscard]] QByteArray fileText() const {
    QFile file(confPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  // A new run: a new store and holder on the same file. sourceFile and
  // importFile stand in for the source that the editor shows at load.
  SettingsHolder& start(const QString& sourceFile = QString(), const QString& importFile = QString(),
                        const QString& path = QString()) {
    // The holder was built on the old store, so it goes first. References returned by an earlier
    // start() end here too: a test must be done with its first holder before it starts the next.
    holder.reset();
    store = std::make_unique<SettingsStore>(path.isEmpty() ? confPath() : path);
    holder = std::make_unique<SettingsHolder>(t.env, *store);
    // Both texts are in place before the caller loads, because the load tests the stored
    // AutoRefresh and AutoGraph ticks against them.
    holder->setText(H::SourceFileName, sourceFile);
    holder->setText(H::ImportFileName, importFile);
    return *holder;
  }

  // The report of a load that ended at section/key holding value.
  [[nodiscard]] QString loadFailure(const char* why, const char* section, const char* key,
                                    const QString& value) const {
    // For Overflow, Colour, BackColour and 3000000000 the text after the prefix is "Overflow:
    // BackColour=3000000000 in [Colour] of" and the path. The five texts go into one arg call,
    // which fills the places in a single pass, so a percent sign in a stored value is not taken
    // for a place.
    return kLoadError + QStringLiteral("%1: %2=%3 in [%4] of %5")
                            .arg(QString::fromLatin1(why), QString::fromLatin1(key), value,
                                 QString::fromLatin1(section), confPath());
  }

  // Keeps the order in which the messages were shown; titles, icons and buttons are left out and
  // are tested on t.ui.messages itself.
  [[nodiscard]] QStringList messageTexts() const {
    QStringList texts;
    for (const auto& m : t.ui.messages) texts << m.text;
    return texts;
  }

  // The boxes and colours as a holder has them before a load reaches them. An empty store gives
  // the same state, so the tests of failed loads store other values first, to show that these were
  // not taken.
  void expectInitialChecksAndColours(const SettingsHolder& h) const {
    for (int i = 0; i < H::kCheckCount; ++i) EXPECT_FALSE(h.check(i)) << "chk " << i;
    EXPECT_EQ(h.fontColour(), H::kBlack);
    EXPECT_EQ(h.backColour(), H::kWhite);
    EXPECT_EQ(h.fontColourExport(), H::kYellow);
    EXPECT_EQ(h.backColourExport(), H::kBlack);
  }

  // Members are destroyed in reverse order: the holder, then the store, then t, on whose
  // environment the other two were built. Keep t first.
  TestEnv t;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<SettingsHolder> holder;
};

TEST_F(SettingsHolderTest, FirstStartWithAnEmptyStore) {
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());

  // Five pairs, each with the minimum before the maximum, starting with the barometer's 990.0 and
  // 1030.0. They are compared as texts, so 990 without its decimal would fail.
  const QStringList limits{"990.0", "1030.0", "0", "45", "0", "100", "0", "40", "0", "100"};
  for (int i = 0; i < limits.size(); ++i) EXPECT_EQ(h.text(i), limits[i]) << "Txt " << i;
  // No stored interval selects entry 0. The entries are ten minutes apart and start at ten, so the
  // minutes are (index + 1) * 10.
  EXPECT_EQ(h.getInterval(), 10);
  expectInitialChecksAndColours(h);
  EXPECT_EQ(h.text(H::ErrorLog), t.path(QStringLiteral("data")) + QStringLiteral("/Nephelon/ErrorLog.txt"));
  for (int i : {H::Graphic, H::Database, H::RSSFile, H::ErrorSMTP, H::ErrorUser, H::ErrorPass,
                H::ErrorFrom, H::ErrorTo}) {
    EXPECT_TRUE(h.text(i).isEmpty()) << "Txt " << i;
  }
  // Without a FirstRun key the run counts as the first.
  EXPECT_TRUE(h.FirstTimeRun());
  EXPECT_FALSE(h.pictureCheckEnabled());
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(t.errors.reports.empty());
  // Loading writes nothing.
  EXPECT_FALSE(QFile::exists(confPath()));
}

TEST_F(SettingsHolderTest, SavedSettingsComeBackAtTheNextStart) {
  writeIni("[Data]\nRemoteIP=weather.example\nRemotePort=6000\n");
  SettingsHolder& first = start(QStringLiteral("/data/currdat.lst"), QStringLiteral("/data/History.txt"));
  ASSERT_TRUE(first.loadSettings());
  // The texts that the settings file holds. The fields of the sources editor are missing from the
  // list because they belong to a database row; the two that the tick rules need are given to
  // start() instead.
  const std::vector<int> stored{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, H::Graphic, H::ErrorLog, H::RSSFile,
                                H::ErrorSMTP, H::ErrorUser, H::ErrorPass, H::ErrorFrom, H::ErrorTo,
                                H::Database};
  // Comma, semicolon, @ and a backslash at the end are characters that an INI format may treat
  // specially, so a fault in escaping or in reading back shows here. The index in the text shows
  // up two keys that were swapped.
  for (int i : stored) first.setText(i, QStringLiteral("value %1, with; odd @chars \\").arg(i));
  first.setText(H::MinBarometer, QStringLiteral("980.5 hPa"));
  // Entry 3 stands for (3 + 1) * 10 = 40 minutes, which the next run must show.
  first.setIntervalIndex(3);
  // The ticks come after the texts: AutoRefresh, AutoGraph and AutoPicture are refused while the
  // field each depends on is empty.
  for (int i = 0; i < H::kCheckCount; ++i) first.setCheck(i, true);
  // Four different numbers, so that a colour stored under another colour's key is noticed.
  first.setFontColour(255);
  first.setBackColour(65280);
  first.setFontColourExport(16711680);
  first.setBackColourExport(8421504);
  ASSERT_TRUE(first.saveSettings());
  EXPECT_TRUE(t.errors.reports.empty());

  EXPECT_TRUE(fileText().contains("FirstRun=False"));
  // Saving does not change what this run believes.
  EXPECT_TRUE(first.FirstTimeRun());

  // This destroys the first holder, so everything below comes from the file.
  SettingsHolder& next = start(QStringLiteral("/data/currdat.lst"), QStringLiteral("/data/History.txt"));
  ASSERT_TRUE(next.loadSettings());
  EXPECT_FALSE(next.FirstTimeRun());
  for (int i : stored) {
    const QString expected =
        i == H::MinBarometer ? QStringLiteral("980.5 hPa") : QStringLiteral("value %1, with; odd @chars \\").arg(i);
    EXPECT_EQ(next.text(i), expected) << "Txt " << i;
  }
  EXPECT_EQ(next.getInterval(), 40);
  for (int i = 0; i < H::kCheckCount; ++i) EXPECT_TRUE(next.check(i)) << "chk " << i;
  EXPECT_TRUE(next.pictureCheckEnabled());
  EXPECT_EQ(next.fontColour(), 255);
  EXPECT_EQ(next.backColour(), 65280);
  EXPECT_EQ(next.fontColourExport(), 16711680);
  EXPECT_EQ(next.backColourExport(), 8421504);
  EXPECT_TRUE(t.ui.messages.empty());

  // The remote client's keys are its own: kept as they were, never added.
  EXPECT_EQ(store->read(QStringLiteral("Data"), QStringLiteral("RemoteIP"), QString()),
            QStringLiteral("weather.example"));
  EXPECT_EQ(store->read(QStringLiteral("Data"), QStringLiteral("RemotePort"), QString()),
            QStringLiteral("6000"));
  EXPECT_FALSE(fileText().contains("LocalPort"));
}

// When loads is true, minutes is the interval selected and failure is not looked at. When it is
// false, failure is the reason expected in the report and minutes is 0, since no entry is
// selected.
struct IntervalCase {
  const char* stored;
  bool loads;
  int minutes;
  const char* failure;
};

class IntervalTest : public SettingsHolderTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalTest, SelectsTheEntryOrEndsTheLoad) {
  const IntervalCase& c = GetParam();
  // Min0 is read before the interval, the boxes and colours after it. The values stored for them
  // differ from the initial ones, so the checks below show where the load stopped.
  writeIni(QByteArray("[Trace]\nMin0=950\n[Data]\nInterval=") + c.stored +
           "\nAutoExport=1\nAutoDataBase=1\n[Misc]\nUnattended=1\n[Colour]\nFontColour=255\n");
  SettingsHolder& h = start();
  EXPECT_EQ(h.loadSettings(), c.loads);
  EXPECT_EQ(h.getInterval(), c.minutes);
  // Holds for both outcomes: a limit read before the bad interval is kept, not rolled back.
  EXPECT_EQ(h.text(H::MinBarometer), QStringLiteral("950"));
  if (c.loads) {
    EXPECT_TRUE(t.errors.reports.empty());
    EXPECT_TRUE(h.check(H::AutoExport));
    EXPECT_EQ(h.fontColour(), 255);
  } else {
    // ASSERT rather than EXPECT, because the next line reads the first report and must not run on
    // an empty list.
    ASSERT_EQ(t.errors.reports.size(), 1u);
    EXPECT_EQ(t.errors.reports[0], loadFailure(c.failure, "Data", "Interval", QString::fromLatin1(c.stored)));
    EXPECT_EQ(h.intervalIndex(), -1);
    expectInitialChecksAndColours(h);
  }
}

// The leading number counts and halves go to the even neighbour: 2.5 gives entry 2 (30 minutes),
// 3.5 gives entry 4 (50 minutes). Text without a number gives entry 0, and -1 selects nothing.
// After rounding, -1 to 5 are accepted, so 5.5 fails as 6. 999 can be converted but is not in the
// list; 40000 is already too large to convert, as with a signed 16-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Stored, IntervalTest,
    ::testing::Values(IntervalCase{"5", true, 60, ""}, IntervalCase{"0", true, 10, ""},
                      IntervalCase{"-1", true, 0, ""}, IntervalCase{"2.5", true, 30, ""},
                      IntervalCase{"3.5", true, 50, ""}, IntervalCase{"5 (60 minutes)", true, 60, ""},
                      IntervalCase{"none", true, 10, ""},
                      IntervalCase{"9", false, 0, "Invalid property value"},
                      IntervalCase{"-2", false, 0, "Invalid property value"},
                      IntervalCase{"5.5", false, 0, "Invalid property value"},
                      IntervalCase{"999", false, 0, "Invalid property value"},
                      IntervalCase{"-5", false, 0, "Invalid property value"},
                      IntervalCase{"1e10", false, 0, "Overflow"},
                      IntervalCase{"40000", false, 0, "Overflow"}));

struct FirstRunCase {
  const char* stored;
  const char* failure;  // nullptr: loads
  // What FirstTimeRun answers afterwards. It stays true when the value cannot be read.
  bool firstRun;
};

class FirstRunTest : public SettingsHolderTest, public ::testing::WithParamInterface<FirstRunCase> {};

// True and False in any case, or a number (0 is false); anything else ends
// the load at once.
TEST_P(FirstRunTest, TrueFalseOrANumber) {
  const FirstRunCase& c = GetParam();
  writeIni(QByteArray("[Misc]\nFirstRun=") + c.stored + "\n[Trace]\nMin0=950\n[Data]\nInterval=2\n");
  SettingsHolder& h = start();
  EXPECT_EQ(h.loadSettings(), c.failure == nullptr);
  EXPECT_EQ(h.FirstTimeRun(), c.firstRun);
  if (c.failure == nullptr) {
    EXPECT_TRUE(t.errors.reports.empty());
    EXPECT_EQ(h.text(H::MinBarometer), QStringLiteral("950"));
    EXPECT_EQ(h.getInterval(), 30);
    return;
  }
  EXPECT_EQ(t.errors.reports,
            std::vector<QString>{loadFailure(c.failure, "Misc", "FirstRun", QString::fromUtf8(c.stored))});
  // FirstRun is the first step, so a failure there leaves even the defaults unset: ErrorLog is
  // empty and no interval is selected, unlike a load from an empty store.
  EXPECT_TRUE(h.text(H::MinBarometer).isEmpty());
  EXPECT_TRUE(h.text(H::ErrorLog).isEmpty());
  EXPECT_EQ(h.getInterval(), 0);
  expectInitialChecksAndColours(h);
}

// A number is tested against 0 without rounding, so 0.4 and -.5 are true, though a tick box would
// round 0.4 to 0. The leading number is enough, as in "0 (no)", but a word must match whole, so
// Truely fails. A lone point or minus sign is not a number. The quotes around True stay part of
// the value, as the report shows, and 1e999 is a number too large to hold.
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

TEST_F(SettingsHolderTest, FirstRunFalseIsNotAFirstStart) {
  writeIni("[Misc]\nFirstRun=False\n");
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());
  EXPECT_FALSE(h.FirstTimeRun());
}

// Used for boxes and colours alike. value is the number after rounding and has no meaning when
// loads is false.
struct NumberCase {
  const char* stored;
  bool loads;
  qint32 value;
};

class CheckValueTest : public SettingsHolderTest, public ::testing::WithParamInterface<NumberCase> {};

// A box holds the stored number rounded half to even; any number but 0 ticks it.
TEST_P(CheckValueTest, StoredNumberTicksTheBox) {
  const NumberCase& c = GetParam();
  // AutoDataBase stands between a box read before it and a box and a colour read after it, so a
  // failure shows both what was done and what was not.
  writeIni(QByteArray("[Data]\nAutoExport=1\nAutoDataBase=") + c.stored +
           "\n[Misc]\nUnattended=1\n[Colour]\nBackColour=0\n");
  SettingsHolder& h = start();
  EXPECT_EQ(h.loadSettings(), c.loads);
  // Outside the branches on purpose: this box is ticked before AutoDataBase is read, and a failing
  // load does not clear it again.
  EXPECT_TRUE(h.check(H::AutoExport));
  if (c.loads) {
    // The sign does not matter: -1 ticks the box as 1 does.
    EXPECT_EQ(h.check(H::AutoDataBase), c.value != 0);
    EXPECT_TRUE(h.check(H::Unattended));
    EXPECT_EQ(h.backColour(), 0);
  } else {
    // The boxes after the failing one and the colours keep their first state.
    EXPECT_EQ(t.errors.reports,
              std::vector<QString>{loadFailure("Overflow", "Data", "AutoDataBase", QString::fromLatin1(c.stored))});
    EXPECT_FALSE(h.check(H::AutoDataBase));
    EXPECT_FALSE(h.check(H::Unattended));
    EXPECT_EQ(h.backColour(), H::kWhite);
  }
}

INSTANTIATE_TEST_SUITE_P(Stored, CheckValueTest,
                         ::testing::Values(NumberCase{"1", true, 1}, NumberCase{"0", true, 0},
                                           NumberCase{"2.5", true, 2}, NumberCase{"0.5", true, 0},
                                           NumberCase{"1.5", true, 2}, NumberCase{"-0.4", true, 0},
                                           NumberCase{"-1", true, -1}, NumberCase{"yes", true, 0},
                                           NumberCase{"", true, 0}, NumberCase{" 1 ", true, 1},
                                           NumberCase{"70000", false, 0}, NumberCase{"1e999", false, 0}));

// A fixture type of its own although it shares NumberCase: values are attached to a suite by its
// fixture, and the two tables hold different limits.
class ColourTest : public SettingsHolderTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(ColourTest, StoredTextBecomesAColourNumber) {
  const NumberCase& c = GetParam();
  // FontColour, BackColour and FontColourExport are read in this order, so a failure in the middle
  // keeps 128 for the first and leaves the third at its initial yellow.
  writeIni(QByteArray("[Colour]\nFontColour=128\nBackColour=") + c.stored + "\nFontColourExport=255\n");
  SettingsHolder& h = start();
  EXPECT_EQ(h.loadSettings(), c.loads);
  EXPECT_EQ(h.fontColour(), 128);
  if (c.loads) {
    EXPECT_EQ(h.backColour(), c.value);
    EXPECT_EQ(h.fontColourExport(), 255);
  } else {
    EXPECT_EQ(t.errors.reports,
              std::vector<QString>{loadFailure("Overflow", "Colour", "BackColour", QString::fromLatin1(c.stored))});
    EXPECT_EQ(h.backColour(), H::kWhite);
    EXPECT_EQ(h.fontColourExport(), H::kYellow);
  }
}

// Colours take 65535 and 16777215, which need more than 16 bits, but 3000000000 is beyond
// 2147483647, the largest signed 32-bit number. Rounding is half to even here too: 2.5 gives 2 and
// 3.5 gives 4.
INSTANTIATE_TEST_SUITE_P(Stored, ColourTest,
                         ::testing::Values(NumberCase{"abc", true, 0}, NumberCase{"65535", true, 65535},
                                           NumberCase{"2.5", true, 2}, NumberCase{"3.5", true, 4},
                                           NumberCase{"16777215 white", true, 16777215},
                                           NumberCase{"", true, 0},
                                           NumberCase{"3000000000", false, 0}));

TEST_F(SettingsHolderTest, StoredPictureTickWithoutFolderComesUpClear) {
  writeIni("[Data]\nAutoRefresh=1\nAutoGraph=1\nAutoPicture=1\n");
  // Both file names are given, so the rules for AutoRefresh and AutoGraph pass and the missing
  // picture folder is the one thing left to complain about.
  SettingsHolder& h = start(QStringLiteral("/data/currdat.lst"), QStringLiteral("/data/History.txt"));
  int focusRequests = 0;
  // Connected before the load, because the rule runs during the load and a request made then would
  // be missed afterwards.
  QObject::connect(&h, &SettingsHolder::focusRequested, [&](int) { ++focusRequests; });
  ASSERT_TRUE(h.loadSettings());

  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Set the Graph Picture folder first"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Nephelon"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(t.ui.messages[0].buttons, MessageButtons::Ok);
  EXPECT_FALSE(h.check(H::AutoPicture));
  EXPECT_TRUE(h.check(H::AutoRefresh));
  EXPECT_TRUE(h.check(H::AutoGraph));
  EXPECT_EQ(focusRequests, 0);  // hidden at start-up
  // The store keeps the tick until the next OK.
  EXPECT_TRUE(fileText().contains("AutoPicture=1"));
  // The box was cleared in the holder alone. Clearing it in the store as well would lose the
  // user's choice before OK is pressed.
  EXPECT_EQ(store->read(QStringLiteral("Data"), QStringLiteral("AutoPicture"), QString()),
            QStringLiteral("1"));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SettingsHolderTest, StoredRefreshTicksNeedTheShownSourcesFiles) {
  // The picture folder is set and the two source files are not, the reverse of the test above.
  writeIni("[Data]\nGraphic=/srv/www/images\nAutoRefresh=1\nAutoGraph=1\nAutoPicture=1\n");
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());
  // The two messages come in the order in which the ticks are applied, AutoRefresh before
  // AutoGraph.
  EXPECT_EQ(messageTexts(), (QStringList{"Set the currdat.lst file first", "Set the History file first"}));
  EXPECT_FALSE(h.check(H::AutoRefresh));
  EXPECT_FALSE(h.check(H::AutoGraph));
  // chk(3) was set after both were cleared and its own rule is satisfied, but
  // the box is not usable.
  EXPECT_TRUE(h.check(H::AutoPicture));
  EXPECT_FALSE(h.pictureCheckEnabled());
}

TEST_F(SettingsHolderTest, TickRulesWhileTheDialogIsOpen) {
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());
  std::vector<int> focus;
  QObject::connect(&h, &SettingsHolder::focusRequested, [&](int index) { focus.push_back(index); });
  // Focus is requested while the dialog is shown, not while it is hidden, so without this call the
  // focus list would stay empty.
  h.setVisible(true);

  // field is the text that must be filled before the box may be ticked, and also the one that gets
  // the focus after a refusal.
  struct Case {
    int box;
    const char* message;
    int field;
  };
  const Case cases[] = {
      {H::AutoRefresh, "Set the currdat.lst file first", H::SourceFileName},
      {H::AutoGraph, "Set the History file first", H::ImportFileName},
      {H::AutoPicture, "Set the Graph Picture folder first", H::Graphic},
  };
  // The rounds build on one another: the texts and ticks of a finished round stay, so both refresh
  // boxes are ticked when the picture box has its turn.
  for (const Case& c : cases) {
    t.ui.messages.clear();
    focus.clear();
    // The tick is taken back within the call, so the caller sees a clear box as soon as setCheck
    // returns.
    h.setCheck(c.box, true);
    EXPECT_FALSE(h.check(c.box)) << c.message;
    EXPECT_EQ(messageTexts(), QStringList{QString::fromLatin1(c.message)});
    EXPECT_EQ(focus, std::vector<int>{c.field}) << c.message;

    // With the field filled in the tick stays, silently.
    t.ui.messages.clear();
    focus.clear();
    h.setText(c.field, QStringLiteral("filled"));
    h.setCheck(c.box, true);
    EXPECT_TRUE(h.check(c.box)) << c.message;
    EXPECT_TRUE(t.ui.messages.empty()) << c.message;
    EXPECT_TRUE(focus.empty());
  }
  // The other boxes have no rule.
  for (int box : {H::AutoExport, H::Unattended, H::AutoDataBase, H::ErrorMail}) {
    h.setCheck(box, true);
    EXPECT_TRUE(h.check(box));
  }
  // The list was last emptied in the final round above, so this covers the four boxes without a
  // rule.
  EXPECT_EQ(t.ui.messages.size(), 0u);
}

TEST_F(SettingsHolderTest, PictureBoxFollowsTheRefreshBoxes) {
  // With the folder stored, a clear or unusable picture box in this test comes from the refresh
  // boxes and not from the folder rule.
  writeIni("[Data]\nGraphic=/srv/www/images\n");
  SettingsHolder& h = start(QStringLiteral("/data/currdat.lst"), QStringLiteral("/data/History.txt"));
  ASSERT_TRUE(h.loadSettings());
  EXPECT_FALSE(h.pictureCheckEnabled());

  // AutoGraph alone makes it usable for this run ...
  h.setCheck(H::AutoGraph, true);
  // Ticking AutoGraph enables the picture box without asking for AutoRefresh, while the load
  // further down asks for both.
  EXPECT_TRUE(h.pictureCheckEnabled());
  h.setCheck(H::AutoPicture, true);
  EXPECT_TRUE(h.check(H::AutoPicture));
  ASSERT_TRUE(h.saveSettings());
  // ... but the next start asks for both.
  SettingsHolder& next = start(QStringLiteral("/data/currdat.lst"), QStringLiteral("/data/History.txt"));
  ASSERT_TRUE(next.loadSettings());
  // The stored tick is kept because its folder rule passes, though the box cannot be used:
  // AutoRefresh was not ticked when the settings were saved. Ticked and usable are separate
  // states.
  EXPECT_TRUE(next.check(H::AutoPicture));
  EXPECT_FALSE(next.pictureCheckEnabled());

  // AutoRefresh with AutoGraph: usable; clearing either clears the picture box.
  next.setCheck(H::AutoRefresh, true);
  EXPECT_TRUE(next.pictureCheckEnabled());
  next.setCheck(H::AutoRefresh, false);
  EXPECT_FALSE(next.pictureCheckEnabled());
  // Clearing a refresh box also clears the picture tick instead of just greying the box, so a tick
  // cannot linger behind a box the user can no longer change.
  EXPECT_FALSE(next.check(H::AutoPicture));

  // The picture tick was lost in the step before, so both are ticked again to try the same with
  // AutoGraph.
  next.setCheck(H::AutoRefresh, true);
  next.setCheck(H::AutoPicture, true);
  ASSERT_TRUE(next.check(H::AutoPicture));
  next.setCheck(H::AutoGraph, false);
  EXPECT_FALSE(next.pictureCheckEnabled());
  EXPECT_FALSE(next.check(H::AutoPicture));

  // A refused AutoRefresh tick clears the picture box too.
  next.setCheck(H::AutoGraph, true);
  next.setCheck(H::AutoPicture, true);
  next.setText(H::SourceFileName, QString());
  // The field was emptied after an earlier AutoRefresh tick had been accepted. The rule is tested
  // again at this call, so the tick is refused now and takes the picture tick with it.
  next.setCheck(H::AutoRefresh, true);
  EXPECT_FALSE(next.check(H::AutoRefresh));
  EXPECT_FALSE(next.check(H::AutoPicture));
}

TEST_F(SettingsHolderTest, PlainPasswordIsUsedAndProtectedAtTheNextSave) {
  // A password without the sodium: prefix is taken as plain text, so one typed into the file by
  // hand works at once.
  writeIni("[Misc]\nErrorPass=Plain-Pa55\n");
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());
  EXPECT_EQ(h.text(H::ErrorPass), QStringLiteral("Plain-Pa55"));
  ASSERT_TRUE(h.saveSettings());

  const QByteArray written = fileText();
  // Looks at the raw file, so a copy of the password left under another key would be found as
  // well.
  EXPECT_FALSE(written.contains("Plain-Pa55")) << written.toStdString();
  EXPECT_TRUE(written.contains("sodium:")) << written.toStdString();
  // The store hands out the sealed text as it stands; turning it back into the password is not its
  // job.
  EXPECT_TRUE(store->read(QStringLiteral("Misc"), QStringLiteral("ErrorPass"), QString())
                  .startsWith(QStringLiteral("sodium:")));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(keyPath()).constData(), &info), 0);
  // The mask keeps all permission bits and the special ones, so the key must be readable and
  // writable by its owner and have nothing else set.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  SettingsHolder& next = start();
  ASSERT_TRUE(next.loadSettings());
  EXPECT_EQ(next.text(H::ErrorPass), QStringLiteral("Plain-Pa55"));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SettingsHolderTest, UnreadablePasswordIsReportedOnceAndTheLoadGoesOn) {
  // The prefix marks the value as sealed, so the damaged rest is an error and must not be shown as
  // if it were a plain password.
  writeIni("[Misc]\nErrorPass=sodium:AAAA$$damaged\nErrorTo=me@example.org\nRSSFile=/srv/t.xml\n"
           "[Data]\nInterval=2\nAutoExport=1\n");
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());
  EXPECT_TRUE(h.text(H::ErrorPass).isEmpty());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(kLoadError)) << t.errors.reports[0].toStdString();
  // Asks that some reason follows the prefix without fixing its wording.
  EXPECT_GT(t.errors.reports[0].size(), kLoadError.size());
  // Unlike a bad interval or box value, an unreadable password does not end the load: loadSettings
  // returns true and the other keys are taken.
  EXPECT_EQ(h.text(H::ErrorTo), QStringLiteral("me@example.org"));
  EXPECT_EQ(h.text(H::RSSFile), QStringLiteral("/srv/t.xml"));
  EXPECT_EQ(h.getInterval(), 30);
  EXPECT_TRUE(h.check(H::AutoExport));
}

TEST_F(SettingsHolderTest, AKeyOthersMayReadCostsThePasswordOnlyUntilItIsMadePrivate) {
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());
  h.setText(H::ErrorPass, QStringLiteral("Secret-Pa55"));
  ASSERT_TRUE(h.saveSettings());
  const QByteArray key = QFile::encodeName(keyPath());
  // Gives group and others the right to read the key. The holder then declines to use it, though
  // the key itself is still the right one.
  ASSERT_EQ(::chmod(key.constData(), 0644), 0);

  SettingsHolder& open = start();
  ASSERT_TRUE(open.loadSettings());
  EXPECT_TRUE(open.text(H::ErrorPass).isEmpty());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  // The report names the command that puts the key right, with its full path, so the user can copy
  // it.
  EXPECT_TRUE(t.errors.reports[0].contains(QStringLiteral("chmod 600 ") + keyPath()))
      << t.errors.reports[0].toStdString();
  // The run goes on, and saving what else changed keeps the sealed password.
  open.setText(H::ErrorTo, QStringLiteral("new@example.org"));
  // The password field is empty here because it could not be read, not because the user cleared
  // it. The save has to keep those two cases apart, or the sealed password would be overwritten
  // with nothing.
  ASSERT_TRUE(open.saveSettings());
  EXPECT_EQ(t.errors.reports.size(), 1u);

  ASSERT_EQ(::chmod(key.constData(), 0600), 0);
  SettingsHolder& fixed = start();
  ASSERT_TRUE(fixed.loadSettings());
  EXPECT_EQ(fixed.text(H::ErrorPass), QStringLiteral("Secret-Pa55"));
  EXPECT_EQ(fixed.text(H::ErrorTo), QStringLiteral("new@example.org"));
  // Reports add up over all three runs, so 1 means that neither the save nor the start with the
  // private key added any.
  EXPECT_EQ(t.errors.reports.size(), 1u);
}

TEST_F(SettingsHolderTest, PasswordSealedWithAnotherKeyIsNeverShown) {
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());
  h.setText(H::ErrorPass, QStringLiteral("Secret-Pa55"));
  ASSERT_TRUE(h.saveSettings());
  // The key is lost: the settings were copied to another account, say.
  ASSERT_TRUE(QFile::remove(keyPath()));

  SettingsHolder& next = start();
  // Losing the key costs the password and nothing more: the load succeeds, with an empty field and
  // one report.
  ASSERT_TRUE(next.loadSettings());
  EXPECT_TRUE(next.text(H::ErrorPass).isEmpty());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_FALSE(t.errors.reports[0].contains(QStringLiteral("Secret")));
}

struct ValidationCase {
  // A label for the reader of the table; the test does not use it.
  const char* what;
  // Field and text pairs laid over the loaded defaults. A field that is not listed keeps its
  // default, so one wrong minimum is enough to make a bad pair.
  std::vector<std::pair<int, const char*>> texts;
  const char* message;  // empty: accepted
};

class CheckSettingsTest : public SettingsHolderTest,
                          public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(CheckSettingsTest, RefusesPairsTheWrongWayRound) {
  const ValidationCase& c = GetParam();
  SettingsHolder& h = start();
  // Loading from the empty store fills in the default limits that the cases rely on.
  ASSERT_TRUE(h.loadSettings());
  for (const auto& [index, value] : c.texts) h.setText(index, QString::fromUtf8(value));
  const QString expected = QString::fromLatin1(c.message);
  // One call answers for all pairs: the refusals are gathered into a single message, one line for
  // each pair, so the size check below expects 1 even with two bad pairs.
  EXPECT_EQ(h.checkSettings(), expected.isEmpty());
  if (expected.isEmpty()) {
    EXPECT_TRUE(t.ui.messages.empty());
  } else {
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, expected);
    EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Invalid settings"));
    EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(t.ui.messages[0].buttons, MessageButtons::Ok);
  }
}

// Limits are compared as numbers taken from the start of the text. 20 and 20.0 are therefore equal
// and refused, units after the number do no harm, and "cold" reads as 0, which is above -5. Lines
// follow the order barometer, temperature, humidity, wind, not the order in which the fields were
// set. A maximum of 1e999 is not taken as a very large limit: its pair is refused.
INSTANTIATE_TEST_SUITE_P(
    Pairs, CheckSettingsTest,
    ::testing::Values(
        ValidationCase{"defaults", {}, ""},
        ValidationCase{"barometer", {{H::MinBarometer, "1030"}, {H::MaxBarometer, "990"}},
                       "Barometer Minimum is greater than or equal to Maximum\r\n"},
        ValidationCase{"barometer and equal temperatures",
                       {{H::MinBarometer, "1030"}, {H::MaxBarometer, "990"},
                        {H::MinTemperature, "20"}, {H::MaxTemperature, "20.0"}},
                       "Barometer Minimum is greater than or equal to Maximum\r\n"
                       "Temperature Minimum is greater than or equal to Maximum\r\n"},
        ValidationCase{"humidity and wind, in order",
                       {{H::MinWindSpeed, "50"}, {H::MinHumidity, "100"}},
                       "Humidity Minimum is greater than or equal to Maximum\r\n"
                       "Wind Speed Minimum is greater than or equal to Maximum\r\n"},
        ValidationCase{"rainfall is not validated", {{H::MinRainfall, "50"}, {H::MaxRainfall, "10"}}, ""},
        ValidationCase{"units after the number",
                       {{H::MinBarometer, "990.0 hPa"}, {H::MaxBarometer, "1030.5 hPa"}}, ""},
        ValidationCase{"text reads as 0", {{H::MinTemperature, "cold"}, {H::MaxTemperature, "-5"}},
                       "Temperature Minimum is greater than or equal to Maximum\r\n"},
        ValidationCase{"a limit beyond any number",
                       {{H::MaxWindSpeed, "1e999"}},
                       "Wind Speed Minimum is greater than or equal to Maximum\r\n"}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return "case" + std::to_string(info.index); });

// typed is what the user leaves in the Graphic field, kept what checkSettings makes of it.
struct FolderCase {
  const char* typed;
  const char* kept;
};

class ExportFolderTest : public SettingsHolderTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ExportFolderTest, OneTrailingSeparatorIsRemoved) {
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());
  h.setText(H::Graphic, QString::fromLatin1(GetParam().typed));
  // Also when the pairs are refused.
  h.setText(H::MinBarometer, QStringLiteral("2000"));
  // 2000 is above the default maximum of 1030.0, so the answer is false, yet the folder is trimmed
  // all the same: checkSettings edits this field whatever it answers.
  EXPECT_FALSE(h.checkSettings());
  EXPECT_EQ(h.text(H::Graphic), QString::fromLatin1(GetParam().kept));
}

// One separator goes, not all of them: a double slash at the end becomes a single one. Backslashes
// count as separators too, and an empty text stays empty.
INSTANTIATE_TEST_SUITE_P(Typed, ExportFolderTest,
                         ::testing::Values(FolderCase{"/srv/www/images/", "/srv/www/images"},
                                           FolderCase{"/srv/www/images//", "/srv/www/images/"},
                                           FolderCase{"C:\\web\\images\\", "C:\\web\\images"},
                                           FolderCase{"C:\\web\\\\", "C:\\web\\"},
                                           FolderCase{"/srv/www/images", "/srv/www/images"},
                                           FolderCase{"", ""}));

TEST_F(SettingsHolderTest, AllGarbageStopsAtTheFirstStep) {
  // The FirstRun value is two characters outside Latin-1, so the expected report is built with
  // fromUtf8 and shows that the text reaches the report undamaged.
  writeIni("[Misc]\nFirstRun=\xe2\x98\x83\xe2\x98\x83\nErrorLog=#!?\n[Trace]\nMin0=%%%\n"
           "[Data]\nInterval=**\nAutoRefresh=??\n[Colour]\nFontColour=~~\n");
  SettingsHolder& h = start();
  EXPECT_FALSE(h.loadSettings());
  EXPECT_EQ(t.errors.reports, std::vector<QString>{loadFailure("Type mismatch", "Misc", "FirstRun",
                                                               QString::fromUtf8("\xe2\x98\x83\xe2\x98\x83"))});
  for (int i = 0; i < H::kTextCount; ++i) {
    // These two were set by start() and do not come from the settings file, so they say nothing
    // about how far the load got.
    if (i != H::SourceFileName && i != H::ImportFileName) {
      EXPECT_TRUE(h.text(i).isEmpty()) << i;
    }
  }
  EXPECT_EQ(h.getInterval(), 0);
  expectInitialChecksAndColours(h);
}

TEST_F(SettingsHolderTest, AFileThatCannotBeReadLoadsNothing) {
  // A folder where the file should be: no one, root included, reads it.
  ASSERT_TRUE(QDir().mkpath(confPath()));
  SettingsHolder& h = start();
  EXPECT_FALSE(h.loadSettings());
  // The failure comes before any key is looked up, so the report names the file and its trouble
  // instead of a section and a key.
  EXPECT_EQ(t.errors.reports,
            std::vector<QString>{kLoadError + QStringLiteral("cannot read the settings file %1: it is a folder")
                                                  .arg(confPath())});
  // An unreadable file is not treated like a missing one: no defaults are filled in, whereas a
  // first start gets all of them.
  EXPECT_TRUE(h.text(H::MinBarometer).isEmpty());
  EXPECT_TRUE(h.text(H::ErrorLog).isEmpty());
  EXPECT_EQ(h.getInterval(), 0);
  expectInitialChecksAndColours(h);
}

TEST_F(SettingsHolderTest, GarbageValuesLoadAsTextsAndZeros) {
  // FirstRun is valid here, so the load passes its strict first step. The numeric keys behind it
  // are lenient: x1, e5, #FFFF00 and &H0 do not begin with a number and count as 0. The line
  // without an equals sign is passed over without a report.
  writeIni("[Misc]\nFirstRun=False\nErrorLog=#!?\nErrorPass=p@ss,word\nUnattended=\xe2\x98\x83\n"
           "ErrorMail=@@\nnot a setting at all\n"
           "[Trace]\nMin0=%%%\nMax0=high\nMin4=\n"
           "[Data]\nGraphic=\x01\x02\nInterval=**\nAutoRefresh=??\nAutoGraph=x1\nAutoExport=.\n"
           "AutoPicture=-\nAutoDataBase=e5\n"
           "[Colour]\nFontColour=~~\nBackColour=red\nFontColourExport=#FFFF00\nBackColourExport=&H0\n");
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());
  EXPECT_TRUE(t.errors.reports.empty());
  // All ticks read as 0, so none of the tick rules is tested, though the picture folder and the
  // source files are not properly set.
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_FALSE(h.FirstTimeRun());
  EXPECT_EQ(h.text(H::MinBarometer), QStringLiteral("%%%"));
  EXPECT_EQ(h.text(H::MaxBarometer), QStringLiteral("high"));
  EXPECT_EQ(h.text(H::MinRainfall), QString());
  // Min4 is present but empty and stays empty; Max4 is missing and gets its default of 100. A
  // default replaces an absent key, not an empty value.
  EXPECT_EQ(h.text(H::MaxRainfall), QStringLiteral("100"));
  EXPECT_EQ(h.text(H::ErrorLog), QStringLiteral("#!?"));
  EXPECT_EQ(h.text(H::ErrorPass), QStringLiteral("p@ss,word"));
  // Two asterisks read as 0, which selects entry 0, or 10 minutes.
  EXPECT_EQ(h.getInterval(), 10);
  for (int i = 0; i < H::kCheckCount; ++i) EXPECT_FALSE(h.check(i)) << i;
  EXPECT_EQ(h.fontColour(), 0);
  EXPECT_EQ(h.backColour(), 0);
  EXPECT_EQ(h.fontColourExport(), 0);
  EXPECT_EQ(h.backColourExport(), 0);
}

TEST_F(SettingsHolderTest, RefusedWriteIsReportedAndTheFieldsStay) {
  // A file where the settings folder should be: the write cannot succeed.
  const QString blocker = t.writeFile(QStringLiteral("blocker"), "x");
  SettingsHolder& h = start(QString(), QString(), blocker + QStringLiteral("/Nephelon.conf"));
  // The settings file does not exist below the blocker, and a missing file loads as a first start.
  // The trouble begins with the save.
  ASSERT_TRUE(h.loadSettings());
  h.setText(H::ErrorTo, QStringLiteral("me@example.org"));
  h.setIntervalIndex(5);
  EXPECT_FALSE(h.saveSettings());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Save INI Settings Error: \r\n")));
  // 27 is the length of the prefix with its line break, so some reason must follow it.
  EXPECT_GT(t.errors.reports[0].size(), 27);
  // A failed save leaves the holder as the user filled it in, so nothing has to be typed again
  // before another try.
  EXPECT_TRUE(h.FirstTimeRun());
  EXPECT_EQ(h.text(H::ErrorTo), QStringLiteral("me@example.org"));
  EXPECT_EQ(h.getInterval(), 60);
}

TEST_F(SettingsHolderTest, UnusableKeyFileWritesNothing) {
  writeIni("[Misc]\nFirstRun=True\nErrorTo=old@example.org\n");
  t.writeFile(QStringLiteral("prefs/Nephelon.key"), "too short");
  SettingsHolder& h = start();
  // No password is stored, so the load has no need of the key and does not report it. The unusable
  // key matters once there is a password to seal.
  ASSERT_TRUE(h.loadSettings());
  h.setText(H::ErrorPass, QStringLiteral("Secret-Pa55"));
  h.setText(H::ErrorTo, QStringLiteral("new@example.org"));
  // The new password cannot be sealed, and the save then writes none of the other fields either.
  // Writing ErrorTo alone would leave half of the user's changes in the file.
  EXPECT_FALSE(h.saveSettings());
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Save INI Settings Error: \r\n")));
  EXPECT_FALSE(t.errors.reports[0].contains(QStringLiteral("Secret")));
  // Nothing pending either, so a later write by anyone cannot carry half a save.
  ASSERT_TRUE(store->sync());
  // Compared byte for byte: even FirstRun is still True, which a successful save would have
  // changed.
  EXPECT_EQ(fileText(), QByteArray("[Misc]\nFirstRun=True\nErrorTo=old@example.org\n"));
}

TEST_F(SettingsHolderTest, IntervalIndexStaysInTheList) {
  SettingsHolder& h = start();
  // -1 is a legal index and means that nothing is selected, with 0 minutes. The rest follow (index
  // + 1) * 10.
  const std::pair<int, int> cases[] = {{-1, 0}, {0, 10}, {1, 20}, {4, 50}, {5, 60}};
  for (const auto& [index, minutes] : cases) {
    h.setIntervalIndex(index);
    EXPECT_EQ(h.getInterval(), minutes) << index;
  }
  // Indexes outside -1 to 5 are ignored, not moved to the nearest legal one: -2 would otherwise
  // end at -1, but entry 5 stays selected.
  h.setIntervalIndex(6);
  h.setIntervalIndex(-2);
  EXPECT_EQ(h.intervalIndex(), 5);
}

TEST_F(SettingsHolderTest, ChangesAreSignalledOnlyWhenAFieldChanges) {
  SettingsHolder& h = start();
  int changes = 0;
  QObject::connect(&h, &SettingsHolder::changed, [&] { ++changes; });
  h.setText(H::ErrorTo, QStringLiteral("a@b"));
  EXPECT_EQ(changes, 1);
  h.setText(H::ErrorTo, QStringLiteral("a@b"));
  // The box is clear and the background white from the start, so neither this call nor the next
  // changes anything and the count stays at 1.
  h.setCheck(H::AutoExport, false);
  h.setBackColour(H::kWhite);
  EXPECT_EQ(changes, 1);
  h.setCheck(H::AutoExport, true);
  h.setBackColour(H::kBlack);
  h.setIntervalIndex(2);
  // One change from the text above and three from the box, the colour and the interval.
  EXPECT_EQ(changes, 4);
  // A refused tick leaves the box as it was: the dialog must still be told to
  // show it clear again, so a change is signalled.
  changes = 0;
  h.setCheck(H::AutoPicture, true);
  // At least one, since the tick and its removal may each be signalled; the exact number is left
  // open.
  EXPECT_GE(changes, 1);
  EXPECT_FALSE(h.check(H::AutoPicture));
}


// --- The sources editor and the exports list, on a real database ----------

class SourceEditorTest : public SettingsHolderTest {
 protected:
  void SetUp() override {
    // The override replaces the base version, so it is called by hand. Without it the data and
    // configuration folders would not be redirected.
    SettingsHolderTest::SetUp();
    dbPath = t.path(QStringLiteral("weather.db"));
    const Status made = createDatabase(dbPath);
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
  }

  // Changes the tables behind the holder's back, on a connection that is closed when the helper
  // returns. As in writeIni, a failed ASSERT ends this helper and not the test.
  void exec(const QString& sql) const {
    auto db = Database::open(dbPath);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    auto n = db.value().execute(sql);
    ASSERT_TRUE(n.ok()) << sql.toStdString() << ": " << n.error().toStdString();
  }

  // Every value follows from the id so that expectShows can work it out again: source 3 gets type
  // 1, DataID 103, LogMultiple 4 and the database /data/s3.db. An empty file or import name is
  // stored as NULL.
  void addSource(qint32 id, const QString& file = QStringLiteral("/data/currdat.lst"),
                 const QString& import = QStringLiteral("/data/History.txt")) {
    exec(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, SourceDatabase,"
                        " DataID, ImportFilename, ExportFilename, LogMultiple) VALUES (%1, 'Source %1', %2, %3,"
                        " '/data/s%1.db', %4, %5, '/srv/www/s%1.xml', %6)")
             .arg(id)
             .arg(id % 2)
             .arg(sqlTextOrNull(file))
             .arg(100 + id)
             .arg(sqlTextOrNull(import))
             .arg(id + 1));
  }

  // FavID is left to the table, so favourites are numbered in the order they are added: the second
  // one gets 2.
  void addFavourite(const char* name, bool exported) {
    exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange, Export) VALUES (%1, False, 7, %2)")
             .arg(sqlText(QString::fromUtf8(name)), sqlYesNo(exported)));
  }

  // Starts a run whose settings name the database.
  SettingsHolder& startOnDatabase(const QByteArray& moreIni = QByteArray()) {
    // moreIni follows directly, so its first lines belong to [Data] unless it opens a section of
    // its own.
    writeIni("[Data]\nDatabase=" + QFile::encodeName(dbPath) + "\n" + moreIni);
    SettingsHolder& h = start();
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(h.loadSettings());
    return h;
  }

  [[nodiscard]] std::vector<qint32> sourceKeys() const {
    std::vector<qint32> out;
    auto rs = Database::open(dbPath).value().query(QStringLiteral("SELECT SourceID FROM Sources ORDER BY SourceID"));
    // The result stands on its first row after the query, so a row is read before moveNext. An
    // empty table is at its end at once and gives an empty list.
    while (rs.ok() && !rs.value().atEnd()) {
      out.push_back(rs.value().integer(0).value());
      if (!rs.value().moveNext().ok()) break;
    }
    return out;
  }

  // Ordered by FavID, so that the positions match those in the holder's exports list.
  [[nodiscard]] std::vector<bool> exportColumn() const {
    std::vector<bool> out;
    auto rs = Database::open(dbPath).value().query(QStringLiteral("SELECT Export FROM Favorites ORDER BY FavID"));
    while (rs.ok() && !rs.value().atEnd()) {
      out.push_back(rs.value().yesNo(0).value());
      if (!rs.value().moveNext().ok()) break;
    }
    return out;
  }

  // Works out again what addSource stored for this id. The two file names are left out because
  // tests choose them freely. Save must be off, as a source just shown has no edits.
  void expectShows(const SettingsHolder& h, qint32 id) const {
    EXPECT_EQ(h.sourceCaption(), QStringLiteral("Source No.%1").arg(id));
    EXPECT_EQ(h.text(H::SourceName), QStringLiteral("Source %1").arg(id));
    EXPECT_EQ(h.text(H::SourceDatabase), QStringLiteral("/data/s%1.db").arg(id));
    EXPECT_EQ(h.text(H::DataID), QString::number(100 + id));
    EXPECT_EQ(h.text(H::ExportFileName), QStringLiteral("/srv/www/s%1.xml").arg(id));
    EXPECT_EQ(h.text(H::LogMultiple), QString::number(id + 1));
    EXPECT_EQ(h.sourceTypeOption(), id % 2);
    EXPECT_FALSE(h.sourceSaveEnabled());
  }

  QString dbPath;
};

TEST_F(SourceEditorTest, LoadShowsSourceZeroAndTheTickRulesTestItsFiles) {
  addSource(0, QStringLiteral("/data/currdat.lst"), QString());
  addSource(1);
  // The editor has to show source 0 before the two ticks are applied, or both would be tested
  // against empty fields and refused.
  SettingsHolder& h = startOnDatabase("AutoRefresh=1\nAutoGraph=1\n");
  expectShows(h, 0);
  EXPECT_EQ(h.text(H::SourceFileName), QStringLiteral("/data/currdat.lst"));
  EXPECT_TRUE(h.text(H::ImportFileName).isEmpty());
  // The tag holds the key of the shown source as text; the caption is worded for the user.
  EXPECT_EQ(h.sourceTag(), QStringLiteral("0"));
  EXPECT_FALSE(h.previousSourceEnabled());
  // Source 0 has a current-data file but no history file.
  EXPECT_TRUE(h.check(H::AutoRefresh));
  EXPECT_FALSE(h.check(H::AutoGraph));
  EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Set the History file first")});
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SourceEditorTest, StoredAutoRefreshNeedsSourceZerosFile) {
  addSource(0, QString(), QStringLiteral("/data/History.txt"));
  SettingsHolder& h = startOnDatabase("AutoRefresh=1\nAutoGraph=1\n");
  EXPECT_FALSE(h.check(H::AutoRefresh));
  EXPECT_TRUE(h.check(H::AutoGraph));
  EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Set the currdat.lst file first")});
}

TEST_F(SourceEditorTest, WithoutSourceZeroTheEditorKeepsItsContents) {
  addSource(1);
  writeIni("[Data]\nDatabase=" + QFile::encodeName(dbPath) + "\nAutoRefresh=1\n");
  SettingsHolder& h = start(QStringLiteral("/typed/currdat.lst"));
  ASSERT_TRUE(h.loadSettings());
  // The caption as it stands before any source was shown. A missing source 0 is no error, and the
  // typed file name remains and even satisfies the AutoRefresh rule.
  EXPECT_EQ(h.sourceCaption(), QStringLiteral("Source Name"));
  EXPECT_EQ(h.text(H::SourceFileName), QStringLiteral("/typed/currdat.lst"));
  EXPECT_TRUE(h.check(H::AutoRefresh));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SourceEditorTest, PreviousAndNextWalkTheSourcesAndStopAtTheEnds) {
  for (qint32 id : {0, 1, 2, 4}) addSource(id);
  SettingsHolder& h = startOnDatabase();
  struct Step {
    bool next;
    qint32 shown;
    bool previousEnabled;
  };
  // The steps run one after another on the same holder, so each starts from the source the one
  // before it left on show.
  const Step steps[] = {
      {false, 0, false},  // "<" on 0: nothing before it
      {true, 1, true},   {true, 2, true},
      {true, 2, true},   // no 3: the editor stays on 2 (4 is not reached)
      {false, 1, true},  {false, 0, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.shown);
    s.next ? h.nextSource() : h.previousSource();
    EXPECT_EQ(h.sourceTag(), QString::number(s.shown));
    expectShows(h, s.shown);
    EXPECT_EQ(h.previousSourceEnabled(), s.previousEnabled);
  }
  // Walking past either end is silent: no message and no report, the editor just stays.
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SourceEditorTest, NextOnTheLastSourceKeepsItsUnsavedEdits) {
  addSource(0);
  SettingsHolder& h = startOnDatabase();
  h.setText(H::SourceName, QStringLiteral("typed"));
  // setText alone does not count as an edit. The dialog passes on key presses separately, and
  // those enable Save.
  h.sourceKeyPressed(H::SourceName);
  // There is no source 1, so the editor is not refilled. Showing source 0 again instead would
  // throw away the typed name and switch Save off.
  h.nextSource();
  EXPECT_EQ(h.sourceTag(), QStringLiteral("0"));
  EXPECT_EQ(h.text(H::SourceName), QStringLiteral("typed"));
  EXPECT_TRUE(h.sourceSaveEnabled());
}

TEST_F(SourceEditorTest, NewProposesTheFirstFreeNumberFromTheShownOne) {
  for (qint32 id : {0, 1, 2, 3, 4, 6}) addSource(id);
  SettingsHolder& h = startOnDatabase();
  // Three steps lead from source 0 to source 3, where the search for a free number is to begin.
  for (int i = 0; i < 3; ++i) h.nextSource();
  ASSERT_EQ(h.sourceTag(), QStringLiteral("3"));

  h.newSource();
  // 4 is taken and 5 is the first gap after 3. The search does not go to the end of the table,
  // where 7 would follow 6.
  EXPECT_EQ(h.sourceTag(), QStringLiteral("5"));
  EXPECT_EQ(h.sourceCaption(), QStringLiteral("Source No.5"));
  EXPECT_EQ(h.text(H::DataID), QStringLiteral("5"));
  for (int field : {H::SourceName, H::SourceFileName, H::SourceDatabase, H::ImportFileName, H::ExportFileName}) {
    EXPECT_TRUE(h.text(field).isEmpty()) << field;
  }
  // The log multiplier and the type stay as source 3 had them.
  EXPECT_EQ(h.text(H::LogMultiple), QStringLiteral("4"));
  EXPECT_EQ(h.sourceTypeOption(), 1);
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Enter the Source details and press Save"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("New Source"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Information);
  // The number is a proposal: no row is added until Save, so the table still has its six sources.
  EXPECT_EQ(sourceKeys().size(), 6u);
}

TEST_F(SourceEditorTest, NewWithoutAPrimaryDatabaseDoesNothing) {
  SettingsHolder& h = start(QStringLiteral("/typed/currdat.lst"));
  ASSERT_TRUE(h.loadSettings());
  // Without a database there is nowhere to look for a free number, so the call returns before it
  // clears the fields or shows a message.
  h.newSource();
  EXPECT_EQ(h.text(H::SourceFileName), QStringLiteral("/typed/currdat.lst"));
  EXPECT_EQ(h.sourceCaption(), QStringLiteral("Source Name"));
  EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(SourceEditorTest, SaveWithoutANameIsRefused) {
  addSource(0);
  SettingsHolder& h = startOnDatabase();
  std::vector<int> focus;
  QObject::connect(&h, &SettingsHolder::focusRequested, [&](int index) { focus.push_back(index); });
  // The refusal asks for the focus, which is passed on while the dialog is visible.
  h.setVisible(true);
  h.setText(H::SourceName, QString());
  h.setText(H::LogMultiple, QStringLiteral("9"));
  EXPECT_FALSE(h.saveShownSource());
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Fill in all fields first"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Saving new source"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(focus, std::vector<int>{H::SourceName});
  // Nothing written.
  SettingsHolder& again = startOnDatabase();
  // A fresh holder reads the row from the database. 1 is the multiplier addSource gave source 0,
  // so the 9 typed above was not written.
  EXPECT_EQ(again.text(H::LogMultiple), QStringLiteral("1"));
}

TEST_F(SourceEditorTest, SaveWithoutASourceFileWarnsAndSaves) {
  addSource(0);
  SettingsHolder& h = startOnDatabase();
  std::vector<int> focus;
  QObject::connect(&h, &SettingsHolder::focusRequested, [&](int index) { focus.push_back(index); });
  h.setVisible(true);
  // The apostrophes have to survive being placed in an SQL text.
  h.setText(H::SourceName, QStringLiteral("O'Brien's roof"));
  h.setText(H::SourceFileName, QString());
  // The number at the start of the text is used and rounded half to even, so 12.5 is stored as 12.
  h.setText(H::DataID, QStringLiteral("12.5 (own rows)"));
  h.setText(H::LogMultiple, QStringLiteral("3"));
  h.setSourceTypeOption(1);
  // A missing file name is a warning and not a refusal: the row is written, the answer is true,
  // and the focus still moves to the empty field.
  EXPECT_TRUE(h.saveShownSource());
  EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Warning, you have not set the input source")});
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Saving new source"));
  EXPECT_EQ(focus, std::vector<int>{H::SourceFileName});

  // Read back from the database and not from the holder, whose fields still show the text as
  // typed.
  const std::optional<Source> backRow = loadSource(t.env, dbPath, 0);
  ASSERT_TRUE(backRow.has_value());
  const Source back = backRow.value_or(Source());
  EXPECT_EQ(back.sourceName, QStringLiteral("O'Brien's roof"));
  EXPECT_TRUE(back.sourceFileName.isEmpty());
  EXPECT_EQ(back.dataID, 12);  // half to even
  EXPECT_EQ(back.logMultiple, 3);
  EXPECT_EQ(back.sourceType, 1);
  EXPECT_EQ(sourceKeys(), std::vector<qint32>{0});
}

// The new row takes the next free key, not the number proposed: the editor
// moves to it, so a second Save updates the row instead of adding another.
TEST_F(SourceEditorTest, SavingANewSourceTwiceAddsItOnce) {
  for (qint32 id : {0, 1, 2, 3, 4, 6}) addSource(id);
  SettingsHolder& h = startOnDatabase();
  for (int i = 0; i < 3; ++i) h.nextSource();
  h.newSource();
  h.setText(H::SourceName, QStringLiteral("Garden"));
  h.setText(H::SourceFileName, QStringLiteral("/garden/currdat.lst"));
  h.sourceKeyPressed(H::SourceFileName);
  ASSERT_TRUE(h.saveShownSource());
  // 7 is one above the highest key, 6. The proposed 5 was free but is not used as the key.
  EXPECT_EQ(h.sourceTag(), QStringLiteral("7"));
  EXPECT_EQ(h.sourceCaption(), QStringLiteral("Source No.7"));
  // The Save button keeps its state.
  EXPECT_TRUE(h.sourceSaveEnabled());
  h.setText(H::SourceName, QStringLiteral("Garden, renamed"));
  // The tag now names a row that exists, so this save updates it. The list of keys below would
  // otherwise have an 8 as well.
  ASSERT_TRUE(h.saveShownSource());
  EXPECT_EQ(sourceKeys(), (std::vector<qint32>{0, 1, 2, 3, 4, 6, 7}));
  const std::optional<Source> backRow = loadSource(t.env, dbPath, 7);
  ASSERT_TRUE(backRow.has_value());
  const Source back = backRow.value_or(Source());
  EXPECT_EQ(back.sourceName, QStringLiteral("Garden, renamed"));
  EXPECT_EQ(back.dataID, 5);  // the proposed number, as typed into Data Source ID
  // The messages also include the one shown by newSource, so the test counts this single text. It
  // appears for the insert and not for the update.
  const QStringList texts = messageTexts();
  EXPECT_EQ(texts.count(QStringLiteral("Source Garden has been added. When you have completed adding Sources, "
                                       "restart the application")),
            1);
}

TEST_F(SourceEditorTest, NumbersTooLargeForTheTableAreRefused) {
  addSource(0);
  SettingsHolder& h = startOnDatabase();
  // Larger than 2147483647, so it does not fit the signed 32-bit DataID. The row keeps 100, the
  // value addSource gave it, instead of a number cut to size.
  h.setText(H::DataID, QStringLiteral("3000000000"));
  EXPECT_FALSE(h.saveShownSource());
  EXPECT_EQ(t.ui.messages.size(), 1u);
  const std::optional<Source> backRow = loadSource(t.env, dbPath, 0);
  ASSERT_TRUE(backRow.has_value());
  const Source back = backRow.value_or(Source());
  EXPECT_EQ(back.dataID, 100);
}

TEST_F(SourceEditorTest, KeysInTheSourceFieldsEnableSave) {
  addSource(0);
  SettingsHolder& h = startOnDatabase();
  for (int index = 0; index < H::kTextCount; ++index) {
    // Showing the source again switches Save off, so each field is tried from the same state.
    ASSERT_TRUE(h.showSource(0));
    ASSERT_FALSE(h.sourceSaveEnabled());
    h.sourceKeyPressed(index);
    // The range works because the source fields that count as edits are numbered without a gap
    // from SourceDatabase to ExportFileName. A new text index placed among them would count as a
    // source field.
    const bool sourceField = index >= H::SourceDatabase && index <= H::ExportFileName;
    EXPECT_EQ(h.sourceSaveEnabled(), sourceField) << index;
  }
  // Neither the type nor the data source ID counts as an edit.
  ASSERT_TRUE(h.showSource(0));
  h.setSourceTypeOption(1);
  h.setText(H::DataID, QStringLiteral("77"));
  EXPECT_FALSE(h.sourceSaveEnabled());
}

TEST_F(SourceEditorTest, UnreadableSourceLeavesTheEditorAsItWas) {
  addSource(0);
  addSource(1);
  // Source 1 has all its other values, so the read fails on the last one checked by expectShows.
  exec(QStringLiteral("UPDATE Sources SET LogMultiple = NULL WHERE SourceID = 1"));
  SettingsHolder& h = startOnDatabase();
  h.nextSource();
  // All fields still belong to source 0: the new row has to be read completely before any of it is
  // put into the editor, or the user would see a mix of two sources.
  expectShows(h, 0);
  EXPECT_EQ(h.sourceTag(), QStringLiteral("0"));
  EXPECT_EQ(t.errors.reports, std::vector<QString>{QStringLiteral("Database Read Error: \r\nInvalid use of Null (") + dbPath + u')'});
}

TEST_F(SourceEditorTest, ExportsListTheFavouritesAndUntickingWritesAtOnce) {
  addFavourite("Today", true);
  addFavourite("O'Brien's week", false);
  addFavourite("Month", true);
  SettingsHolder& h = startOnDatabase();
  ASSERT_TRUE(h.loadExports());
  ASSERT_EQ(h.exports().size(), 3u);
  EXPECT_EQ(h.exports()[0].text, QStringLiteral("Today"));
  EXPECT_EQ(h.exports()[1].text, QStringLiteral("O'Brien's week"));
  // data carries the FavID of the entry, while text is what the list shows.
  EXPECT_EQ(h.exports()[1].data, 2);
  EXPECT_EQ((std::vector<bool>{h.exports()[0].ticked, h.exports()[1].ticked, h.exports()[2].ticked}),
            (std::vector<bool>{true, false, true}));

  // Hidden (as at creation): the list changes, the database does not.
  h.setExportTicked(2, false);
  // Ticks are set on the list while it is being filled too, so a hidden dialog must not write, or
  // loading would update every row it reads.
  EXPECT_EQ(exportColumn(), (std::vector<bool>{true, false, true}));

  h.setVisible(true);
  // The argument is the position in the list, not the FavID: position 1 is the favourite with
  // FavID 2.
  h.setExportTicked(0, false);
  h.setExportTicked(1, true);
  EXPECT_EQ(exportColumn(), (std::vector<bool>{false, true, true}));
  // Cancel hides the dialog and reverts nothing.
  h.setVisible(false);
  EXPECT_EQ(exportColumn(), (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(t.errors.reports.empty());
  // Each busy state begun by the load or the updates has been ended again.
  EXPECT_EQ(t.ui.busyDepth, 0);
}

TEST_F(SourceEditorTest, CreationLoadsTheSettingsThenTheExports) {
  addFavourite("Today", true);
  addFavourite("Week", false);
  addSource(0);
  writeIni("[Data]\nDatabase=" + QFile::encodeName(dbPath) + "\nAutoRefresh=1\nAutoGraph=1\n");
  SettingsHolder& h = start();
  // The settings have to come first, since they name the database from which the exports are read.
  ASSERT_TRUE(h.loadAtCreation());
  ASSERT_EQ(h.exports().size(), 2u);
  EXPECT_EQ(h.exports()[0].text, QStringLiteral("Today"));
  EXPECT_TRUE(h.exports()[0].ticked);
  EXPECT_FALSE(h.exports()[1].ticked);
  EXPECT_TRUE(h.pictureCheckEnabled());
  // Filling the list at creation left the stored Export values as they were.
  EXPECT_EQ(exportColumn(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(t.errors.reports.empty());

  // A load that fails still fills the list, from the database it got to.
  writeIni("[Data]\nDatabase=" + QFile::encodeName(dbPath) + "\nInterval=9\n");
  SettingsHolder& failed = start();
  // Entry 9 is outside the list and ends the load, but the database name was read before the
  // interval, so the exports can still be found.
  EXPECT_FALSE(failed.loadAtCreation());
  EXPECT_EQ(failed.exports().size(), 2u);
}

TEST_F(SourceEditorTest, ExportsWithoutAPrimaryDatabaseStayEmpty) {
  SettingsHolder& h = start();
  ASSERT_TRUE(h.loadSettings());
  // The answer is false but nothing is reported: having no database yet is an ordinary state and
  // not an error.
  EXPECT_FALSE(h.loadExports());
  EXPECT_TRUE(h.exports().empty());
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SourceEditorTest, ExportFailuresAreReportedWithTheirTitles) {
  addFavourite("Today", true);
  addFavourite("Broken", false);
  // Too large for a 32-bit key, so this row cannot be read. Its high FavID also sorts it last,
  // after the good one.
  exec(QStringLiteral("UPDATE Favorites SET FavID = 5000000000 WHERE FavName = 'Broken'"));
  SettingsHolder& h = startOnDatabase();
  EXPECT_FALSE(h.loadExports());
  // The entries read before the failure stay.
  ASSERT_EQ(h.exports().size(), 1u);
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Load Favs Error: \r\n")));

  // The trigger makes any later UPDATE on Favorites fail with the text "locked". It has to be
  // created after the UPDATE above, which it would refuse as well.
  exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Favorites BEGIN SELECT RAISE(ABORT, 'locked'); END"));
  h.setVisible(true);
  h.setExportTicked(0, false);
  // The tick stays off although the database refused the change. The list shows what the user did,
  // and the report tells that it was not stored.
  EXPECT_FALSE(h.exports()[0].ticked);
  // The first report is still the one from the load, so the newest is taken from the end.
  EXPECT_EQ(t.errors.reports.back(), QStringLiteral("Update Favs Error: \r\nlocked (") + dbPath + u')');
}

// --- The dialog's buttons ---------------------------------------------------

TEST(SettingsHolderButtons, AnExtensionIsAddedUnlessTheNameEndsWithIt) {
  struct Case {
    const char* name;
    const char* extension;
    const char* result;
  };
  // The ending is compared without regard to case and an existing one is left as typed. A
  // different extension is not replaced but followed by the wanted one, so weather.mdb becomes
  // weather.mdb.db. An added extension is put in lower case, and an empty name gives the bare
  // extension.
  const Case cases[] = {
      {"report.TXT", ".txt", "report.TXT"}, {"report.log", ".txt", "report.log.txt"},
      {"weather.Db", ".db", "weather.Db"},   {"weather.mdb", ".db", "weather.mdb.db"},
      {"x", ".GIF", "x.gif"},                {"", ".txt", ".txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(H::withExtension(QString::fromLatin1(c.name), QString::fromLatin1(c.extension)),
              QString::fromLatin1(c.result))
        << c.name;
  }
}

TEST_F(SettingsHolderTest, APrimaryDatabaseThatCannotBeMadeIsReportedAndNotTaken) {
  SettingsHolder& h = start();
  h.setText(H::Database, QStringLiteral("/data/old.db"));
  // The holder asks before it makes a database; Yes leads on to the creation, which then fails
  // because the parent folders are missing.
  t.ui.nextAnswer = MessageAnswer::Yes;
  const QString inMissingFolder = t.path(QStringLiteral("no/such/folder/weather"));
  EXPECT_FALSE(h.takeChosenPrimaryDatabase(inMissingFolder));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Create Database Error: \r\n")))
      << t.errors.reports[0].toStdString();
  // The new path is taken after the database has been made, so a failure leaves the old one in
  // place.
  EXPECT_EQ(h.PrimaryDB(), QStringLiteral("/data/old.db"));
  // An empty name returns before the question is asked, so the number of messages does not grow.
  EXPECT_FALSE(h.takeChosenPrimaryDatabase(QString()));  // cancelled
  EXPECT_EQ(t.ui.messages.size(), 1u);                   // only the question, once
}

TEST_F(SettingsHolderTest, TheTestMailSaysOnlyWhenItWentOut) {
  SettingsHolder& h = start();
  QString subject;
  QString body;
  // The sender is passed in and keeps what it was given, so no mail leaves the test. Its false
  // answer stands for a mail that did not go out.
  EXPECT_FALSE(h.sendTestMail([&](const QString& s, const QString& m) {
    subject = s;
    body = m;
    return false;
  }));
  // The full time can be compared because the clock comes from the test environment and stands
  // still.
  EXPECT_EQ(subject, QStringLiteral("Nephelon Test Message 2026-12-18 12:00:00"));
  EXPECT_EQ(body, QStringLiteral("test from Nephelon"));
  // After a failure sendTestMail shows nothing itself; it just answers false.
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(h.sendTestMail([](const QString&, const QString&) { return true; }));
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("No errors were encounted"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Nephelon"));
}

}  // namespace
}  // namespace nephelon

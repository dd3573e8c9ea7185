// The preferences' state and rules without a widget: the load as start-up
// runs it (the tick rules and the first source), the tick rules while the
// dialog is open, the check run by OK, the sources editor and the exports
// list on a real database, and the dialog's buttons.

#include "prefs/PreferencesPresenter.h"
#include "sources/SourceTable.h"

#include "PreferencesFixture.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlText.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using Field = PreferencesPresenter::Field;
using SourceFields = PreferencesPresenter::SourceFields;
using P = PreferencesPresenter;

// Adds a record of focus requests to the fixture. The tests read the fixture's settings directly,
// because the presenter works on that same object by reference. start() destroys the presenter
// made before it, so a reference from an earlier start() must not be used after the next one.
class PreferencesPresenterTest : public testing::PreferencesFixture {
 protected:
  // Records the fields p asks the focus for, in focus.
  void watchFocus(PreferencesPresenter& p) {
    // The connection belongs to the sender p and ends when start() replaces that presenter, so a
    // test that restarts has to call this again on the new one. The vector itself is not cleared
    // by a restart.
    QObject::connect(&p, &PreferencesPresenter::focusRequested, [this](Field f) { focus.push_back(f); });
  }
  // Takes a pointer to member, so one helper serves all the source's text fields. It goes through
  // editSource, as the dialog's typing would, so that the presenter notices the edit and can
  // enable Save or signal a change.
  void typeIn(PreferencesPresenter& p, QString SourceFields::*field, const QString& text) {
    p.editSource([&](SourceFields& f) { f.*field = text; });
  }

  // Requests in the order they arrive. They pile up over a whole test, so a test that checks
  // single steps clears the vector between them.
  std::vector<Field> focus;
};

// No settings file is written here, so this is the load with nothing stored: it must succeed, stay
// silent and leave the picture box unusable, since neither the refresh box nor the graph box is
// ticked.
TEST_F(PreferencesPresenterTest, AFirstStartLoadsWithoutAWordAndThePictureBoxGreyed) {
  PreferencesPresenter& p = start();
  ASSERT_TRUE(p.loadSettings());
  EXPECT_TRUE(p.hasLoaded());
  EXPECT_FALSE(p.autoPictureAvailable());
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(PreferencesPresenterTest, BoxesTickedThroughTheRulesComeBackAtTheNextStart) {
  // The two file names satisfy the rules of the refresh and graph boxes, and the folder set below
  // satisfies the picture box. Without them those three ticks would be refused with a message and
  // the loop further down would fail.
  PreferencesPresenter& first = start(QStringLiteral("/data/currdat.lst"), QStringLiteral("/data/History.txt"));
  ASSERT_TRUE(first.loadSettings());
  first.editSettings([](Settings& s) { s.data().graphic = QStringLiteral("/srv/www/images"); });
  // The ticks go through the presenter's setters and not straight into the settings, so the rules
  // run for them. The picture box comes after refresh and graph, which have then made it usable.
  for (auto tick : {&P::setAutoRefresh, &P::setAutoGraph, &P::setAutoExport, &P::setAutoPicture, &P::setUnattended,
                    &P::setAutoDatabase, &P::setErrorMail}) {
    (first.*tick)(true);
  }
  for (bool* box : settingsBoxes(settings)) EXPECT_TRUE(*box);
  ASSERT_TRUE(first.saveSettings());

  // start() blanks the settings before it builds the new presenter, so ticks found after this load
  // can only have come from the file. The source's file names are not part of what was saved in
  // this test and have to be handed in again.
  PreferencesPresenter& next = start(QStringLiteral("/data/currdat.lst"), QStringLiteral("/data/History.txt"));
  ASSERT_TRUE(next.loadSettings());
  for (bool* box : settingsBoxes(settings)) EXPECT_TRUE(*box);
  EXPECT_TRUE(next.autoPictureAvailable());
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(PreferencesPresenterTest, StoredPictureTickWithoutFolderComesUpClear) {
  // There is no Graphic key, while start() supplies both source files. The picture rule is
  // therefore the one rule that fails, which is why exactly one message is expected.
  writeIni("[Data]\nAutoRefresh=1\nAutoGraph=1\nAutoPicture=1\n");
  PreferencesPresenter& p = start(QStringLiteral("/data/currdat.lst"), QStringLiteral("/data/History.txt"));
  watchFocus(p);
  ASSERT_TRUE(p.loadSettings());

  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Set the Graph Picture folder first"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Nephelon"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(t.ui.messages[0].buttons, MessageButtons::Ok);
  EXPECT_FALSE(settings.data().autoPicture);
  EXPECT_TRUE(settings.data().autoRefresh);
  EXPECT_TRUE(settings.data().autoGraph);
  EXPECT_TRUE(focus.empty());  // hidden at start-up
  // The store keeps the tick until the next OK.
  EXPECT_TRUE(fileText().contains("AutoPicture=1"));
  // The default passed is an empty text, so a tick dropped from the store would show as a
  // difference from "1". Clearing the box during the load changes the settings in memory and must
  // not write back.
  EXPECT_EQ(store->read(QStringLiteral("Data"), QStringLiteral("AutoPicture"), QString()), QStringLiteral("1"));
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(PreferencesPresenterTest, StoredRefreshTicksNeedTheShownSourcesFiles) {
  writeIni("[Data]\nGraphic=/srv/www/images\nAutoRefresh=1\nAutoGraph=1\nAutoPicture=1\n");
  // The reverse of the test with the missing folder: the folder is stored, but start() gets no
  // file names and there is no database to supply a source. Both refresh rules fail, in the order
  // in which the load reads the boxes.
  PreferencesPresenter& p = start();
  ASSERT_TRUE(p.loadSettings());
  EXPECT_EQ(messageTexts(), (QStringList{"Set the currdat.lst file first", "Set the History file first"}));
  EXPECT_FALSE(settings.data().autoRefresh);
  EXPECT_FALSE(settings.data().autoGraph);
  // AutoPicture was read after both were cleared and its own rule is
  // satisfied, but the box is not usable.
  EXPECT_TRUE(settings.data().autoPicture);
  EXPECT_FALSE(p.autoPictureAvailable());
}

TEST_F(PreferencesPresenterTest, TickRulesWhileTheDialogIsOpen) {
  PreferencesPresenter& p = start();
  ASSERT_TRUE(p.loadSettings());
  watchFocus(p);
  // Focus requests are made while the dialog is visible; the start-up tests, which leave it
  // hidden, expect none. The presenter is shown after the load, so the load itself cannot add
  // entries to focus.
  p.setVisible(true);

  // One box with a rule: the setter to call, the box it governs, the message and the field that a
  // refusal must lead to, and the action that satisfies the rule.
  struct Case {
    void (PreferencesPresenter::*tick)(bool);
    bool DataSettings::*box;
    const char* message;
    Field field;
    std::function<void()> fill;
  };
  // All cases run on one presenter, and a case leaves its field filled and its box ticked. The
  // picture case stands last, when refresh and graph are already ticked, so that its refusal can
  // be due to the missing folder alone.
  const Case cases[] = {
      {&P::setAutoRefresh, &DataSettings::autoRefresh, "Set the currdat.lst file first", Field::CurrentDataFile,
       [&] { typeIn(p, &SourceFields::currentDataFile, QStringLiteral("filled")); }},
      {&P::setAutoGraph, &DataSettings::autoGraph, "Set the History file first", Field::HistoryFile,
       [&] { typeIn(p, &SourceFields::historyFile, QStringLiteral("filled")); }},
      {&P::setAutoPicture, &DataSettings::autoPicture, "Set the Graph Picture folder first", Field::PictureFolder,
       [&] { p.editSettings([](Settings& s) { s.data().graphic = QStringLiteral("filled"); }); }},
  };
  for (const Case& c : cases) {
    t.ui.messages.clear();
    focus.clear();
    (p.*c.tick)(true);
    // A refusal has three effects that must go together: the box stays clear, one message tells
    // why, and the focus goes to the field that has to be filled.
    EXPECT_FALSE(settings.data().*c.box) << c.message;
    EXPECT_EQ(messageTexts(), QStringList{QString::fromLatin1(c.message)});
    EXPECT_EQ(focus, std::vector<Field>{c.field}) << c.message;

    // With the field filled in the tick stays, silently.
    t.ui.messages.clear();
    focus.clear();
    // Filling the field does not tick the box by itself in this test; the setter is called again,
    // and this time the rule must let it through without a message or a focus request.
    c.fill();
    (p.*c.tick)(true);
    EXPECT_TRUE(settings.data().*c.box) << c.message;
    EXPECT_TRUE(t.ui.messages.empty()) << c.message;
    EXPECT_TRUE(focus.empty());
  }
  // The other boxes have no rule.
  p.setAutoExport(true);
  p.setUnattended(true);
  p.setAutoDatabase(true);
  p.setErrorMail(true);
  EXPECT_TRUE(settings.data().autoExport);
  EXPECT_TRUE(settings.misc().unattended);
  EXPECT_TRUE(settings.data().autoDatabase);
  EXPECT_TRUE(settings.mail().enabled);
  // The messages were last cleared before the accepted picture tick, so a count of zero covers
  // that tick and the four boxes after it.
  EXPECT_EQ(t.ui.messages.size(), 0u);
}

TEST_F(PreferencesPresenterTest, PictureBoxFollowsTheRefreshBoxes) {
  // With the folder stored and both file names given to start(), none of the three rules can
  // refuse a tick. What the test sees up to the last step is therefore the coupling between the
  // boxes alone.
  writeIni("[Data]\nGraphic=/srv/www/images\n");
  PreferencesPresenter& p = start(QStringLiteral("/data/currdat.lst"), QStringLiteral("/data/History.txt"));
  ASSERT_TRUE(p.loadSettings());
  EXPECT_FALSE(p.autoPictureAvailable());

  // AutoGraph alone makes it usable for this run ...
  p.setAutoGraph(true);
  // Whether the picture box is usable is state of its own, apart from its tick: ticking AutoGraph
  // sets it here although AutoRefresh is clear.
  EXPECT_TRUE(p.autoPictureAvailable());
  p.setAutoPicture(true);
  EXPECT_TRUE(settings.data().autoPicture);
  ASSERT_TRUE(p.saveSettings());
  // ... but the next start asks for both.
  PreferencesPresenter& next = start(QStringLiteral("/data/currdat.lst"), QStringLiteral("/data/History.txt"));
  ASSERT_TRUE(next.loadSettings());
  // The file now holds AutoGraph and AutoPicture ticked and AutoRefresh clear. The load keeps the
  // picture tick, because its own rule asks only for the folder, yet leaves the box unusable.
  // Callers must not take one value for the other.
  EXPECT_TRUE(settings.data().autoPicture);
  EXPECT_FALSE(next.autoPictureAvailable());

  // AutoRefresh with AutoGraph: usable; clearing either clears the picture box.
  next.setAutoRefresh(true);
  EXPECT_TRUE(next.autoPictureAvailable());
  // AutoGraph is still ticked from the file at this point. Clearing one refresh box is enough to
  // take the picture box away, even though a graph tick alone was enough to offer it in the first
  // run.
  next.setAutoRefresh(false);
  EXPECT_FALSE(next.autoPictureAvailable());
  EXPECT_FALSE(settings.data().autoPicture);

  // The picture box lost its tick in the step before and does not get it back when AutoRefresh
  // returns, so it is ticked again here before the same is tried with AutoGraph.
  next.setAutoRefresh(true);
  next.setAutoPicture(true);
  ASSERT_TRUE(settings.data().autoPicture);
  next.setAutoGraph(false);
  EXPECT_FALSE(next.autoPictureAvailable());
  EXPECT_FALSE(settings.data().autoPicture);

  // A refused AutoRefresh tick clears the picture box too.
  next.setAutoGraph(true);
  next.setAutoPicture(true);
  // The file name is emptied after the picture box has been ticked. The rule is tested by the
  // setter, so setting AutoRefresh again brings the refusal, which clears the refresh box and
  // takes the picture tick with it.
  typeIn(next, &SourceFields::currentDataFile, QString());
  next.setAutoRefresh(true);
  EXPECT_FALSE(settings.data().autoRefresh);
  EXPECT_FALSE(settings.data().autoPicture);
}

// The limits of the trace bands, as a test names them.
using Limit = QString& (*)(Settings&);
// These accessors return a reference into the given Settings, so a case table can hold plain
// function pointers and assign through them. They share one signature, which is what Limit names.
QString& minBarometer(Settings& s) { return s.trace().barometer.min; }
QString& maxBarometer(Settings& s) { return s.trace().barometer.max; }
QString& minTemperature(Settings& s) { return s.trace().temperature.min; }
QString& maxTemperature(Settings& s) { return s.trace().temperature.max; }
QString& minHumidity(Settings& s) { return s.trace().humidity.min; }
QString& minWindSpeed(Settings& s) { return s.trace().windSpeed.min; }
QString& maxWindSpeed(Settings& s) { return s.trace().windSpeed.max; }
QString& minRainfall(Settings& s) { return s.trace().rainfall.min; }
QString& maxRainfall(Settings& s) { return s.trace().rainfall.max; }

// The limits are laid over the loaded defaults, and pairs not named keep those defaults. The
// message is the full text of a single box: if several pairs fail, their lines stand together in
// it.
struct ValidationCase {
  const char* what;
  std::vector<std::pair<Limit, const char*>> limits;
  const char* message;  // empty: accepted
};

// Combining the fixture with the parameter interface gives each case a fresh environment, so
// limits set by one case cannot reach another.
class CheckSettingsTest : public PreferencesPresenterTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(CheckSettingsTest, RefusesPairsTheWrongWayRound) {
  const ValidationCase& c = GetParam();
  PreferencesPresenter& p = start();
  ASSERT_TRUE(p.loadSettings());
  for (const auto& [limit, value] : c.limits) {
    // The init captures are needed because a lambda cannot capture structured bindings directly
    // before C++20. The settings are changed through editSettings, the same way the dialog does
    // it.
    p.editSettings([&, limit = limit, value = value](Settings& s) { limit(s) = QString::fromUtf8(value); });
  }
  const QString expected = QString::fromLatin1(c.message);
  // An empty expected message means the settings are accepted, so the return value and the message
  // are tied together: true with no box shown, or false with exactly one.
  EXPECT_EQ(p.checkSettings(), expected.isEmpty());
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

// The pairs are compared as numbers: "20" and "20.0" are equal and so refused, and "cold" reads as
// 0, which is above -5. Text after a number is ignored, so 990.0 hPa stays below 1030.5 hPa.
// "1e999" does not count as a huge maximum. In the humidity and wind case the wind is set first
// but reported second, so the lines follow the order of the bands. Tests are named by index
// because gtest allows no spaces or commas in a name.
INSTANTIATE_TEST_SUITE_P(
    Pairs, CheckSettingsTest,
    ::testing::Values(
        ValidationCase{"defaults", {}, ""},
        ValidationCase{"barometer",
                       {{minBarometer, "1030"}, {maxBarometer, "990"}},
                       "Barometer Minimum is greater than or equal to Maximum\r\n"},
        ValidationCase{
            "barometer and equal temperatures",
            {{minBarometer, "1030"}, {maxBarometer, "990"}, {minTemperature, "20"}, {maxTemperature, "20.0"}},
            "Barometer Minimum is greater than or equal to Maximum\r\n"
            "Temperature Minimum is greater than or equal to Maximum\r\n"},
        ValidationCase{"humidity and wind, in order",
                       {{minWindSpeed, "50"}, {minHumidity, "100"}},
                       "Humidity Minimum is greater than or equal to Maximum\r\n"
                       "Wind Speed Minimum is greater than or equal to Maximum\r\n"},
        ValidationCase{"rainfall is not validated", {{minRainfall, "50"}, {maxRainfall, "10"}}, ""},
        ValidationCase{"units after the number", {{minBarometer, "990.0 hPa"}, {maxBarometer, "1030.5 hPa"}}, ""},
        ValidationCase{"text reads as 0",
                       {{minTemperature, "cold"}, {maxTemperature, "-5"}},
                       "Temperature Minimum is greater than or equal to Maximum\r\n"},
        ValidationCase{"a limit beyond any number",
                       {{maxWindSpeed, "1e999"}},
                       "Wind Speed Minimum is greater than or equal to Maximum\r\n"}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return "case" + std::to_string(info.index); });

// A folder as typed and as it must stand in the settings after the check.
struct FolderCase {
  const char* typed;
  const char* kept;
};

class PictureFolderTest : public PreferencesPresenterTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(PictureFolderTest, OneTrailingSeparatorIsRemoved) {
  PreferencesPresenter& p = start();
  ASSERT_TRUE(p.loadSettings());
  // A barometer minimum of 2000 lies above the loaded maximum, so the check has to fail. This
  // shows that the folder is tidied whether or not the pairs are accepted.
  p.editSettings([](Settings& s) {
    s.data().graphic = QString::fromLatin1(GetParam().typed);
    // Also when the pairs are refused.
    s.trace().barometer.min = QStringLiteral("2000");
  });
  EXPECT_FALSE(p.checkSettings());
  // The check changes the settings themselves and not a copy, so the shortened folder is found
  // here straight after the call.
  EXPECT_EQ(settings.data().graphic, QString::fromLatin1(GetParam().kept));
}

// One separator goes, not all of them: "/srv/www/images//" keeps one slash. Both the slash and the
// backslash count as separators, and an empty folder stays empty, so the code that removes the
// last character must cope with having none.
INSTANTIATE_TEST_SUITE_P(Typed, PictureFolderTest,
                         ::testing::Values(FolderCase{"/srv/www/images/", "/srv/www/images"},
                                           FolderCase{"/srv/www/images//", "/srv/www/images/"},
                                           FolderCase{"C:\\web\\images\\", "C:\\web\\images"},
                                           FolderCase{"C:\\web\\\\", "C:\\web\\"},
                                           FolderCase{"/srv/www/images", "/srv/www/images"}, FolderCase{"", ""}));

TEST_F(PreferencesPresenterTest, AllGarbageStopsAtTheFirstStep) {
  // The garbage in FirstRun is enough to end the load, since that key is read first and has to be
  // a yes or no. The bad values after it are there to show that they are never reached: one report
  // appears, not several.
  writeIni(
      "[Misc]\nFirstRun=\xe2\x98\x83\xe2\x98\x83\nErrorLog=#!?\n[Trace]\nMin0=%%%\n"
      "[Data]\nInterval=**\nAutoRefresh=??\n[Colour]\nFontColour=~~\n");
  PreferencesPresenter& p = start();
  EXPECT_FALSE(p.loadSettings());
  EXPECT_EQ(t.errors.reports, std::vector<QString>{loadFailure("Type mismatch", "Misc", "FirstRun",
                                                               QString::fromUtf8("\xe2\x98\x83\xe2\x98\x83"))});
  // The texts are empty and not at their defaults. Defaults are filled in as the load reads each
  // key, so a load that stops at the first key has supplied none.
  for (const QString* text : settingsTexts(settings)) EXPECT_TRUE(text->isEmpty()) << text->toStdString();
  // Nor was a source shown.
  const SourceFields& f = p.sourceFields();
  for (const QString* text : {&f.name, &f.database, &f.rssFile, &f.dataSourceId, &f.logMultiplier}) {
    EXPECT_TRUE(text->isEmpty()) << text->toStdString();
  }
  // Zero minutes is what interval index -1 stands for, so no interval is chosen. A load that gets
  // past a garbage interval gives 10 instead, as the next test shows.
  EXPECT_EQ(settings.data().intervalMinutes(), 0);
  expectInitialBoxesAndColours();
}

// The boxes hold their clear values in every spelling: garbage in a box ends
// the load (SettingsMapperTest).
TEST_F(PreferencesPresenterTest, GarbageValuesLoadAsTextsAndZeros) {
  // The boxes are given as False, no, OFF, false, Off, 0, an empty value and 2, and all of them
  // load as clear. The line without an equals sign is passed over and does not end the load.
  writeIni(
      "[Misc]\nFirstRun=False\nErrorLog=#!?\nErrorPass=p@ss,word\nUnattended=no\n"
      "ErrorMail=OFF\nnot a setting at all\n"
      "[Trace]\nMin0=%%%\nMax0=high\nMin4=\n"
      "[Data]\nGraphic=\x01\x02\nInterval=**\nAutoRefresh=\nAutoGraph=2\nAutoExport=false\n"
      "AutoPicture=0\nAutoDataBase=Off\n"
      "[Colour]\nFontColour=~~\nBackColour=red\nFontColourExport=#FFFF00\nBackColourExport=&H0\n");
  PreferencesPresenter& p = start();
  ASSERT_TRUE(p.loadSettings());
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_FALSE(settings.misc().firstRun);
  EXPECT_EQ(settings.trace().barometer.min, QStringLiteral("%%%"));
  EXPECT_EQ(settings.trace().barometer.max, QStringLiteral("high"));
  // Min4 is present but empty and stays empty, while Max4 is absent and gets its default of 100.
  // An empty key and a missing key are different things to the load.
  EXPECT_EQ(settings.trace().rainfall.min, QString());
  EXPECT_EQ(settings.trace().rainfall.max, QStringLiteral("100"));
  EXPECT_EQ(settings.misc().errorLog, QStringLiteral("#!?"));
  // The comma belongs to the text: the password must come back whole and not be split into a list
  // of two values.
  EXPECT_EQ(settings.mail().password, QStringLiteral("p@ss,word"));
  // An interval that is no number falls back to the first entry of the list, index 0, which is 10
  // minutes.
  EXPECT_EQ(settings.data().intervalMinutes(), 10);
  for (bool* box : settingsBoxes(settings)) EXPECT_FALSE(*box);
  // A colour that cannot be read becomes 0 and does not keep its first value. The form "#FFFF00"
  // counts as unreadable too, so the picture text ends at 0 here.
  EXPECT_EQ(settings.colour().screenText, 0);
  EXPECT_EQ(settings.colour().screenBack, 0);
  EXPECT_EQ(settings.colour().pictureText, 0);
  EXPECT_EQ(settings.colour().pictureBack, 0);
}

TEST_F(PreferencesPresenterTest, IntervalIndexStaysInTheList) {
  PreferencesPresenter& p = start();
  // The minutes are ten times the index plus one: index 1 gives 20 and index 5 gives 60, while -1
  // gives 0 and means that nothing is chosen.
  const std::pair<int, int> cases[] = {{-1, 0}, {0, 10}, {1, 20}, {4, 50}, {5, 60}};
  for (const auto& [index, minutes] : cases) {
    p.setIntervalIndex(index);
    EXPECT_EQ(settings.data().intervalMinutes(), minutes) << index;
  }
  // Indexes outside -1 to 5 are ignored, not clamped. With clamping, the call with -2 would have
  // left -1, but the index must still be 5 from the last valid call.
  p.setIntervalIndex(6);
  p.setIntervalIndex(-2);
  EXPECT_EQ(settings.data().intervalIndex, 5);
}

TEST_F(PreferencesPresenterTest, ChangesAreSignalledOnlyWhenAFieldChanges) {
  PreferencesPresenter& p = start();
  int changes = 0;
  // Connected after start(), whose own edit of the source fields would otherwise be counted.
  QObject::connect(&p, &PreferencesPresenter::changed, [&] { ++changes; });
  p.editSettings([](Settings& s) { s.mail().to = QStringLiteral("a@b"); });
  EXPECT_EQ(changes, 1);
  p.editSettings([](Settings& s) { s.mail().to = QStringLiteral("a@b"); });
  // This and the next edit set what a fresh Settings already holds, a clear box and a white
  // background. Together with the repeated address they make three edits that change nothing, so
  // the count must stay at 1.
  p.setAutoExport(false);
  p.editSettings([](Settings& s) { s.colour().screenBack = ColourSettings::kWhite; });
  EXPECT_EQ(changes, 1);
  p.setAutoExport(true);
  p.editSettings([](Settings& s) { s.colour().screenBack = ColourSettings::kBlack; });
  p.setIntervalIndex(2);
  // One change from before plus the box, the colour and the interval make 4.
  EXPECT_EQ(changes, 4);
  // A refused tick leaves the box as it was: the dialog must still be told to
  // show it clear again, so a change is signalled.
  changes = 0;
  p.setAutoPicture(true);
  // Without a Graph Picture folder the tick is refused. How many signals that takes is left open;
  // the dialog needs at least one to redraw its box.
  EXPECT_GE(changes, 1);
  EXPECT_FALSE(settings.data().autoPicture);
}

// --- The sources editor and the exports list, on a real database ----------

class SourceEditorTest : public PreferencesPresenterTest {
 protected:
  void SetUp() override {
    PreferencesPresenterTest::SetUp();
    dbPath = t.path(QStringLiteral("weather.db"));
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on the
    // tables being there. They start empty, without a source 0.
    const Status made = createDatabase(dbPath);
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
  }

  // ASSERT_TRUE needs a function returning void and leaves only this helper when it fails. The
  // calling test is marked as failed but goes on running.
  void exec(const QString& sql) const {
    auto db = Database::open(dbPath);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    auto n = db.value().execute(sql);
    ASSERT_TRUE(n.ok()) << sql.toStdString() << ": " << n.error().toStdString();
  }

  // Everything but the two file names follows from the number, so a row can be recognised by its
  // contents. Source 3 has type 1, data ID 103 and log multiplier 4.
  void addSource(qint32 id, const QString& file = QStringLiteral("/data/currdat.lst"),
                 const QString& import = QStringLiteral("/data/History.txt")) {
    // One arg() call replaces all places with the lowest marker number, so the first one fills the
    // key, the name, the database and the export file together. The calls after it must follow the
    // order of the markers.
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

  // FavID is left to the database, which numbers the rows as they are added: the second favourite
  // gets 2. Both texts go into a single arg() call, so a percent sign with a digit in the name is
  // not taken for another marker.
  void addFavourite(const char* name, bool exported) {
    exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange, Export) VALUES (%1, False, 7, %2)")
             .arg(sqlText(QString::fromUtf8(name)), sqlYesNo(exported)));
  }

  // Starts a run whose settings name the database.
  PreferencesPresenter& startOnDatabase(const QByteArray& moreIni = QByteArray()) {
    // moreIni is appended directly below the [Data] line, so plain keys such as AutoRefresh=1 land
    // in that section. The file is written anew on each call, so settings saved by an earlier run
    // are lost while the database stays as it is.
    writeIni("[Data]\nDatabase=" + QFile::encodeName(dbPath) + "\n" + moreIni);
    PreferencesPresenter& p = start();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(p.loadSettings());
    return p;
  }

  // Reads the keys over a fresh connection. An error ends the loop and gives a short or empty
  // list, which then fails the caller's comparison.
  [[nodiscard]] std::vector<qint32> sourceKeys() const {
    std::vector<qint32> out;
    auto rs = Database::open(dbPath).value().query(QStringLiteral("SELECT SourceID FROM Sources ORDER BY SourceID"));
    while (rs.ok() && !rs.value().atEnd()) {
      out.push_back(rs.value().integer(0).value());
      if (!rs.value().moveNext().ok()) break;
    }
    return out;
  }

  // Ordered by FavID, so that the positions match those of the presenter's list and of
  // setExported.
  [[nodiscard]] std::vector<bool> exportColumn() const {
    std::vector<bool> out;
    auto rs = Database::open(dbPath).value().query(QStringLiteral("SELECT Export FROM Favorites ORDER BY FavID"));
    while (rs.ok() && !rs.value().atEnd()) {
      out.push_back(rs.value().yesNo(0).value());
      if (!rs.value().moveNext().ok()) break;
    }
    return out;
  }

  // The ticks as the presenter holds them in memory. They can differ from exportColumn(), and the
  // tests use the two side by side to tell a change in the list from a write to the database.
  [[nodiscard]] static std::vector<bool> ticks(const PreferencesPresenter& p) {
    std::vector<bool> out;
    for (const auto& e : p.exports().entries()) out.push_back(e.exported);
    return out;
  }

  // Fits rows made by addSource whose columns have not been changed since. It also requires Save
  // to be disabled, so it holds after a load or a move but not once something has been typed. The
  // two file names are left out because tests choose them freely.
  void expectShows(const PreferencesPresenter& p, qint32 id) const {
    const SourceFields& f = p.sourceFields();
    EXPECT_EQ(p.sourceCaption(), QStringLiteral("Source No.%1").arg(id));
    EXPECT_EQ(f.name, QStringLiteral("Source %1").arg(id));
    EXPECT_EQ(f.database, QStringLiteral("/data/s%1.db").arg(id));
    EXPECT_EQ(f.dataSourceId, QString::number(100 + id));
    EXPECT_EQ(f.rssFile, QStringLiteral("/srv/www/s%1.xml").arg(id));
    EXPECT_EQ(f.logMultiplier, QString::number(id + 1));
    EXPECT_EQ(p.sourceType(), id % 2);
    EXPECT_FALSE(p.sourceSaveEnabled());
  }

  QString dbPath;
};

TEST_F(SourceEditorTest, LoadShowsSourceZeroAndTheTickRulesTestItsFiles) {
  addSource(0, QStringLiteral("/data/currdat.lst"), QString());
  addSource(1);
  // start() passes no file names here, so the ones found by the tick rules must come from source
  // 0. The load therefore has to show that source before it tests the refresh boxes.
  PreferencesPresenter& p = startOnDatabase("AutoRefresh=1\nAutoGraph=1\n");
  expectShows(p, 0);
  EXPECT_EQ(p.sourceFields().currentDataFile, QStringLiteral("/data/currdat.lst"));
  EXPECT_TRUE(p.sourceFields().historyFile.isEmpty());
  EXPECT_EQ(p.shownSourceNumber(), 0);
  EXPECT_FALSE(p.previousSourceEnabled());
  // Source 0 has a current-data file but no history file.
  EXPECT_TRUE(settings.data().autoRefresh);
  EXPECT_FALSE(settings.data().autoGraph);
  EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Set the History file first")});
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SourceEditorTest, StoredAutoRefreshNeedsSourceZerosFile) {
  // The opposite gap: a history file without a current-data file. Each box has to be tested
  // against its own field, so now only AutoRefresh is cleared.
  addSource(0, QString(), QStringLiteral("/data/History.txt"));
  startOnDatabase("AutoRefresh=1\nAutoGraph=1\n");
  EXPECT_FALSE(settings.data().autoRefresh);
  EXPECT_TRUE(settings.data().autoGraph);
  EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Set the currdat.lst file first")});
}

TEST_F(SourceEditorTest, WithoutSourceZeroTheEditorKeepsItsContents) {
  addSource(1);
  writeIni("[Data]\nDatabase=" + QFile::encodeName(dbPath) + "\nAutoRefresh=1\n");
  // The typed name is the only thing that can satisfy the AutoRefresh rule, as source 1 is not
  // tried in place of the missing source 0. The missing row is not an error either, so nothing is
  // reported.
  PreferencesPresenter& p = start(QStringLiteral("/typed/currdat.lst"));
  ASSERT_TRUE(p.loadSettings());
  EXPECT_EQ(p.sourceCaption(), QStringLiteral("Source Name"));
  EXPECT_EQ(p.sourceFields().currentDataFile, QStringLiteral("/typed/currdat.lst"));
  EXPECT_TRUE(settings.data().autoRefresh);
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SourceEditorTest, PreviousAndNextWalkTheSourcesAndStopAtTheEnds) {
  for (qint32 id : {0, 1, 2, 4}) addSource(id);
  PreferencesPresenter& p = startOnDatabase();
  struct Step {
    bool next;
    qint32 shown;
    bool previousEnabled;
  };
  const Step steps[] = {
      {false, 0, false},                                      // "<" on 0: nothing before it
      {true, 1, true},   {true, 2, true},   {true, 2, true},  // no 3: the editor stays on 2 (4 is not reached)
      {false, 1, true},  {false, 0, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.shown);
    s.next ? p.nextSource() : p.previousSource();
    EXPECT_EQ(p.shownSourceNumber(), s.shown);
    // Checked after the steps that do not move as well. A refused move must leave the fields, the
    // caption and the disabled Save button as they were.
    expectShows(p, s.shown);
    EXPECT_EQ(p.previousSourceEnabled(), s.previousEnabled);
  }
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SourceEditorTest, NextOnTheLastSourceKeepsItsUnsavedEdits) {
  addSource(0);
  PreferencesPresenter& p = startOnDatabase();
  typeIn(p, &SourceFields::name, QStringLiteral("typed"));
  // There is no source 1, so the move fails. Had the editor read source 0 again, the typed name
  // would be gone and Save disabled.
  p.nextSource();
  EXPECT_EQ(p.shownSourceNumber(), 0);
  EXPECT_EQ(p.sourceFields().name, QStringLiteral("typed"));
  EXPECT_TRUE(p.sourceSaveEnabled());
}

TEST_F(SourceEditorTest, NewProposesTheFirstFreeNumberFromTheShownOne) {
  for (qint32 id : {0, 1, 2, 3, 4, 6}) addSource(id);
  PreferencesPresenter& p = startOnDatabase();
  // The load shows source 0, and three steps lead to source 3. The search for a free number starts
  // from there: 4 is taken, so 5 is proposed although 6 exists.
  for (int i = 0; i < 3; ++i) p.nextSource();
  ASSERT_EQ(p.shownSourceNumber(), 3);

  p.newSource();
  EXPECT_EQ(p.shownSourceNumber(), 5);
  EXPECT_EQ(p.sourceCaption(), QStringLiteral("Source No.5"));
  const SourceFields& f = p.sourceFields();
  EXPECT_EQ(f.dataSourceId, QStringLiteral("5"));
  for (const QString* field : {&f.name, &f.currentDataFile, &f.database, &f.historyFile, &f.rssFile}) {
    EXPECT_TRUE(field->isEmpty()) << field->toStdString();
  }
  // The log multiplier and the type stay as source 3 had them.
  EXPECT_EQ(f.logMultiplier, QStringLiteral("4"));
  // Source 3 was written with type 3 % 2 = 1 and multiplier 3 + 1 = 4. Both survive because New
  // clears the texts but leaves these two alone.
  EXPECT_EQ(p.sourceType(), Source::kRss);
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Enter the Source details and press Save"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("New Source"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Information);
  // Six rows as before: the new number is only a proposal in the editor until Save.
  EXPECT_EQ(sourceKeys().size(), 6u);
}

TEST_F(SourceEditorTest, NewWithoutAPrimaryDatabaseDoesNothing) {
  PreferencesPresenter& p = start(QStringLiteral("/typed/currdat.lst"));
  // The load succeeds without a database, so New is refused for want of a place to look for
  // numbers. It must not clear what has been typed and must not ask for details that could not be
  // saved.
  ASSERT_TRUE(p.loadSettings());
  p.newSource();
  EXPECT_EQ(p.sourceFields().currentDataFile, QStringLiteral("/typed/currdat.lst"));
  EXPECT_EQ(p.sourceCaption(), QStringLiteral("Source Name"));
  EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(SourceEditorTest, SaveWithoutANameIsRefused) {
  addSource(0);
  PreferencesPresenter& p = startOnDatabase();
  watchFocus(p);
  p.setVisible(true);
  typeIn(p, &SourceFields::name, QString());
  // The 9 is a marker. Row 0 holds multiplier 1, so a partial write despite the refusal would show
  // up at the restart below.
  typeIn(p, &SourceFields::logMultiplier, QStringLiteral("9"));
  EXPECT_FALSE(p.saveShownSource());
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Fill in all fields first"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Saving new source"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(focus, std::vector<Field>{Field::SourceName});
  // Nothing written.
  PreferencesPresenter& again = startOnDatabase();
  EXPECT_EQ(again.sourceFields().logMultiplier, QStringLiteral("1"));
}

TEST_F(SourceEditorTest, SaveWithANameTheRemoteProtocolCannotCarryIsRefused) {
  addSource(0);
  PreferencesPresenter& p = startOnDatabase();
  watchFocus(p);
  p.setVisible(true);
  // The name is not empty, so it passes the test for missing fields and is refused for the tab
  // alone. The message box and the focus are the same as for an empty name; just the text differs.
  typeIn(p, &SourceFields::name, QStringLiteral("Gar\tden"));
  typeIn(p, &SourceFields::logMultiplier, QStringLiteral("9"));
  EXPECT_FALSE(p.saveShownSource());
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("A source name may not hold a tab, a line end or \"[END]\""));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Saving new source"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(focus, std::vector<Field>{Field::SourceName});
  // Nothing written.
  PreferencesPresenter& again = startOnDatabase();
  EXPECT_EQ(again.sourceFields().logMultiplier, QStringLiteral("1"));
  EXPECT_EQ(again.sourceFields().name, QStringLiteral("Source 0"));
}

TEST_F(SourceEditorTest, SaveWithoutASourceFileWarnsAndSaves) {
  addSource(0);
  PreferencesPresenter& p = startOnDatabase();
  watchFocus(p);
  p.setVisible(true);
  p.editSource([](SourceFields& f) {
    // The apostrophes have to survive being put into SQL text; unescaped, the first one would end
    // the string and break the statement.
    f.name = QStringLiteral("O'Brien's roof");
    f.currentDataFile = QString();
    // The leading number is read and the rest dropped, giving 12.5. A half goes to the even
    // neighbour, so 12 is stored; rounding up would store 13.
    f.dataSourceId = QStringLiteral("12.5 (own rows)");
    f.logMultiplier = QStringLiteral("3");
  });
  p.setSourceType(Source::kRss);
  EXPECT_TRUE(p.saveShownSource());
  EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Warning, you have not set the input source")});
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Saving new source"));
  // A missing input file is only a warning: the save goes through, and the focus still moves to
  // the empty field.
  EXPECT_EQ(focus, std::vector<Field>{Field::CurrentDataFile});

  // Read through loadSource and not through the presenter, whose fields would show the typed
  // values even if nothing had been written.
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
  PreferencesPresenter& p = startOnDatabase();
  for (int i = 0; i < 3; ++i) p.nextSource();
  p.newSource();
  typeIn(p, &SourceFields::name, QStringLiteral("Garden"));
  typeIn(p, &SourceFields::currentDataFile, QStringLiteral("/garden/currdat.lst"));
  // The editor had proposed 5, the first gap after source 3, but the row is added after the
  // highest key 6 and so becomes 7.
  ASSERT_TRUE(p.saveShownSource());
  EXPECT_EQ(p.shownSourceNumber(), 7);
  EXPECT_EQ(p.sourceCaption(), QStringLiteral("Source No.7"));
  // The Save button keeps its state.
  EXPECT_TRUE(p.sourceSaveEnabled());
  typeIn(p, &SourceFields::name, QStringLiteral("Garden, renamed"));
  ASSERT_TRUE(p.saveShownSource());
  // Key 5 is still unused, and there is one new row, not two: the second Save found row 7 and
  // updated it.
  EXPECT_EQ(sourceKeys(), (std::vector<qint32>{0, 1, 2, 3, 4, 6, 7}));
  const std::optional<Source> backRow = loadSource(t.env, dbPath, 7);
  ASSERT_TRUE(backRow.has_value());
  const Source back = backRow.value_or(Source());
  EXPECT_EQ(back.sourceName, QStringLiteral("Garden, renamed"));
  EXPECT_EQ(back.dataID, 5);  // the proposed number, as typed into Data Source ID
  const QStringList texts = messageTexts();
  // Counted by its exact text because other messages, such as the one shown by New, are in the
  // list too. The old name "Garden" fits since the second Save adds nothing and so announces
  // nothing.
  EXPECT_EQ(texts.count(QStringLiteral("Source Garden has been added. When you have completed adding Sources, "
                                       "restart the application")),
            1);
}

TEST_F(SourceEditorTest, NumbersTooLargeForTheTableAreRefused) {
  addSource(0);
  PreferencesPresenter& p = startOnDatabase();
  // A signed 32-bit number ends at 2147483647, so 3000000000 does not fit. The save must fail with
  // a message and not store a wrapped value; the row keeps its 100.
  typeIn(p, &SourceFields::dataSourceId, QStringLiteral("3000000000"));
  EXPECT_FALSE(p.saveShownSource());
  EXPECT_EQ(t.ui.messages.size(), 1u);
  const std::optional<Source> backRow = loadSource(t.env, dbPath, 0);
  ASSERT_TRUE(backRow.has_value());
  const Source back = backRow.value_or(Source());
  EXPECT_EQ(back.dataID, 100);
}

TEST_F(SourceEditorTest, TypingInTheSourceFieldsEnablesSave) {
  addSource(0);
  PreferencesPresenter& p = startOnDatabase();
  // One thing to type, and whether it counts as an edit of the shown source.
  struct Edit {
    const char* what;
    std::function<void()> type;
    bool enablesSave;
  };
  std::vector<Edit> edits;
  for (auto [what, field] :
       {std::pair{"database", &SourceFields::database}, std::pair{"log multiplier", &SourceFields::logMultiplier},
        std::pair{"current-data file", &SourceFields::currentDataFile}, std::pair{"name", &SourceFields::name},
        std::pair{"history file", &SourceFields::historyFile}, std::pair{"RSS file", &SourceFields::rssFile}}) {
    // The pointer to member is copied into the lambda, which runs long after this loop has ended.
    // p is captured by reference and stays valid because the test does not restart.
    edits.push_back(
        {what, [&p, field = field] { p.editSource([&](SourceFields& f) { f.*field = QStringLiteral("typed"); }); },
         true});
  }
  // Typing in a field of the settings is no edit of the source (each is put
  // back afterwards: the editor reads its sources from the primary database).
  const Settings loaded = settings;
  // Goes by index instead of keeping the pointers. The position is looked up again in the Settings
  // that editSettings hands over, so the edit reaches the object the presenter works on.
  for (size_t i = 0; i < settingsTexts(settings).size(); ++i) {
    edits.push_back({"a settings text",
                     [&p, i] { p.editSettings([&](Settings& s) { *settingsTexts(s)[i] = QStringLiteral("typed"); }); },
                     false});
  }
  for (const Edit& e : edits) {
    // Showing the source again discards the edit of the round before and disables Save, so each
    // round starts from the same state.
    ASSERT_TRUE(p.showSource(0));
    ASSERT_FALSE(p.sourceSaveEnabled());
    e.type();
    EXPECT_EQ(p.sourceSaveEnabled(), e.enablesSave) << e.what;
    // Needed before the next showSource: one of the texts is the path of the primary database, and
    // with "typed" in its place source 0 could not be found.
    p.editSettings([&](Settings& s) { s = loaded; });
  }
  // Neither the type nor the data source ID counts as an edit.
  ASSERT_TRUE(p.showSource(0));
  p.setSourceType(Source::kRss);
  typeIn(p, &SourceFields::dataSourceId, QStringLiteral("77"));
  EXPECT_FALSE(p.sourceSaveEnabled());
}

TEST_F(SourceEditorTest, UnreadableSourceLeavesTheEditorAsItWas) {
  addSource(0);
  addSource(1);
  // Makes row 1 exist but be unreadable, unlike a missing row, which ends the walk silently.
  exec(QStringLiteral("UPDATE Sources SET LogMultiple = NULL WHERE SourceID = 1"));
  PreferencesPresenter& p = startOnDatabase();
  p.nextSource();
  expectShows(p, 0);
  EXPECT_EQ(p.shownSourceNumber(), 0);
  // The editor stays on source 0 as a whole; the columns of row 1 that could be read are not shown
  // either. The single report names the cause and the database file.
  EXPECT_EQ(t.errors.reports,
            std::vector<QString>{QStringLiteral("Database Read Error: \r\nInvalid use of Null (") + dbPath + u')'});
}

TEST_F(SourceEditorTest, ExportsListTheFavouritesAndUntickingWritesAtOnce) {
  addFavourite("Today", true);
  addFavourite("O'Brien's week", false);
  addFavourite("Month", true);
  PreferencesPresenter& p = startOnDatabase();
  ASSERT_TRUE(p.loadExports());
  const auto& entries = p.exports().entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, QStringLiteral("Today"));
  EXPECT_EQ(entries[1].name, QStringLiteral("O'Brien's week"));
  // The entry at position 1 has the key 2. setExported takes the position in the list, so the two
  // numbers must not be mixed up.
  EXPECT_EQ(entries[1].favouriteId, 2);
  EXPECT_EQ(ticks(p), (std::vector<bool>{true, false, true}));

  // Hidden (as at creation): the list changes, the database does not.
  p.setExported(2, false);
  EXPECT_EQ(exportColumn(), (std::vector<bool>{true, false, true}));

  p.setVisible(true);
  // Now each tick is written at once. The entry changed while hidden is not caught up, so its
  // column is still true while the list has it clear.
  p.setExported(0, false);
  p.setExported(1, true);
  EXPECT_EQ(exportColumn(), (std::vector<bool>{false, true, true}));
  // Cancel hides the dialog and reverts nothing.
  p.setVisible(false);
  EXPECT_EQ(exportColumn(), (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(t.errors.reports.empty());
  // Each step that showed the busy cursor has also ended it; a depth above zero would leave it on.
  EXPECT_EQ(t.ui.busyDepth, 0);
}

TEST_F(SourceEditorTest, CreationLoadsTheSettingsThenTheExports) {
  addFavourite("Today", true);
  addFavourite("Week", false);
  addSource(0);
  writeIni("[Data]\nDatabase=" + QFile::encodeName(dbPath) + "\nAutoRefresh=1\nAutoGraph=1\n");
  PreferencesPresenter& p = start();
  ASSERT_TRUE(p.loadAtCreation());
  ASSERT_EQ(p.exports().entries().size(), 2u);
  EXPECT_EQ(p.exports().entries()[0].name, QStringLiteral("Today"));
  EXPECT_EQ(ticks(p), (std::vector<bool>{true, false}));
  // Source 0 has both files, so both stored ticks are accepted, and together they make the picture
  // box usable.
  EXPECT_TRUE(p.autoPictureAvailable());
  // Filling the list sets ticks as well, and that must not be taken for a user's change and
  // written.
  EXPECT_EQ(exportColumn(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(t.errors.reports.empty());

  // A load that fails still fills the list, from the database it got to.
  writeIni("[Data]\nDatabase=" + QFile::encodeName(dbPath) + "\nInterval=9\n");
  PreferencesPresenter& failed = start();
  EXPECT_FALSE(failed.loadAtCreation());
  EXPECT_EQ(failed.exports().entries().size(), 2u);
}

TEST_F(SourceEditorTest, ExportsWithoutAPrimaryDatabaseStayEmpty) {
  PreferencesPresenter& p = start();
  ASSERT_TRUE(p.loadSettings());
  // Having no database counts as a failure to the caller, but it is an ordinary state at a first
  // start, so nothing is reported.
  EXPECT_FALSE(p.loadExports());
  EXPECT_TRUE(p.exports().entries().empty());
  EXPECT_TRUE(t.errors.reports.empty());
}

TEST_F(SourceEditorTest, ExportFailuresAreReportedWithTheirTitles) {
  addFavourite("Today", true);
  addFavourite("Broken", false);
  // The key is beyond the 32-bit range and cannot be read as an entry. "Today" comes before it in
  // the list, so the load gets one entry before it fails.
  exec(QStringLiteral("UPDATE Favorites SET FavID = 5000000000 WHERE FavName = 'Broken'"));
  PreferencesPresenter& p = startOnDatabase();
  EXPECT_FALSE(p.loadExports());
  // The entries read before the failure stay.
  ASSERT_EQ(p.exports().entries().size(), 1u);
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Load Favs Error: \r\n")));

  // The trigger makes every update of the table fail with the text "locked", which must turn up in
  // the report. It is set after the load, which only reads.
  exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Favorites BEGIN SELECT RAISE(ABORT, 'locked'); END"));
  p.setVisible(true);
  p.setExported(0, false);
  // The list takes the change before the write is tried and does not go back when the write fails,
  // so here it differs from the database until the next load.
  EXPECT_FALSE(p.exports().entries()[0].exported);
  EXPECT_EQ(t.errors.reports.back(), QStringLiteral("Update Favs Error: \r\nlocked (") + dbPath + u')');
}

// --- The dialog's buttons ---------------------------------------------------

TEST(PreferencesPresenterButtons, AnExtensionIsAddedUnlessTheNameEndsWithIt) {
  struct Case {
    const char* name;
    const char* extension;
    const char* result;
  };
  const Case cases[] = {
      {"report.TXT", ".txt", "report.TXT"},
      {"report.log", ".txt", "report.log.txt"},
      {"weather.Db", ".db", "weather.Db"},
      {"weather.mdb", ".db", "weather.mdb.db"},
      {"x", ".GIF", "x.gif"},
      {"", ".txt", ".txt"},
  };
  // The ending is compared without regard to case, and a name that already has it keeps its
  // spelling. Otherwise the extension is added in lower case, so "x" with ".GIF" becomes "x.gif".
  // A different extension is not replaced: "weather.mdb" becomes "weather.mdb.db". An empty name
  // gives the extension alone.
  for (const Case& c : cases) {
    EXPECT_EQ(P::withExtension(QString::fromLatin1(c.name), QString::fromLatin1(c.extension)),
              QString::fromLatin1(c.result))
        << c.name;
  }
}

TEST_F(PreferencesPresenterTest, APrimaryDatabaseThatCannotBeMadeIsReportedAndNotTaken) {
  PreferencesPresenter& p = start();
  p.editSettings([](Settings& s) { s.data().database = QStringLiteral("/data/old.db"); });
  // Answers the question asked about the missing file with Yes, so that the failure comes from
  // making the database in a folder that does not exist.
  t.ui.nextAnswer = MessageAnswer::Yes;
  const QString inMissingFolder = t.path(QStringLiteral("no/such/folder/weather"));
  EXPECT_FALSE(p.takeChosenPrimaryDatabase(inMissingFolder));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Create Database Error: \r\n")))
      << t.errors.reports[0].toStdString();
  // The new path is taken into the settings only after the database has been made, so a failure
  // leaves the old path in force.
  EXPECT_EQ(settings.data().database, QStringLiteral("/data/old.db"));
  EXPECT_FALSE(p.takeChosenPrimaryDatabase(QString()));  // cancelled
  EXPECT_EQ(t.ui.messages.size(), 1u);                   // only the question, once
}

TEST_F(PreferencesPresenterTest, TheTestMailSaysOnlyWhenItWentOut) {
  PreferencesPresenter& p = start();
  QString subject;
  QString body;
  // The sender is handed in as a function, so no mail leaves the test. Its return value says
  // whether the mail went out; on false the presenter stays silent itself.
  EXPECT_FALSE(p.sendTestMail([&](const QString& s, const QString& m) {
    subject = s;
    body = m;
    return false;
  }));
  // The time can be compared exactly because the test environment supplies a fixed clock.
  EXPECT_EQ(subject, QStringLiteral("Nephelon Test Message 2026-12-18 12:00:00"));
  EXPECT_EQ(body, QStringLiteral("test from Nephelon"));
  EXPECT_TRUE(t.ui.messages.empty());
  EXPECT_TRUE(p.sendTestMail([](const QString&, const QString&) { return true; }));
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("No errors were encounted"));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Nephelon"));
}

}  // namespace
}  // namespace nephelon

namespace nephelon {
namespace {

// The band limits are shown and typed in the units of [Units] and stored in
// the stored units; with the stored units they are the stored texts.
TEST_F(PreferencesPresenterTest, BandLimitsAreShownAndTypedInTheChosenUnits) {
  writeIni(
      "[Trace]\nMin0=990.0\nMax0=1030.0\nMin1=0\nMax1=45\nMax3=40\n"
      "[Units]\nTemperature=F\nPressure=inHg\n");
  PreferencesPresenter& p = testing::PreferencesFixture::start();
  ASSERT_TRUE(p.loadSettings());
  // The groups count as the numbers in the file's keys do: 0 is the barometer, 1 the temperature,
  // 3 the wind speed. 990 hPa is 29.23 inHg and 45 °C is 113 °F. The wind has no entry under
  // [Units], so its 40 appears unchanged.
  const struct {
    int group;
    bool maximum;
    const char* shown;
  } shown[] = {{0, false, "29.23"}, {0, true, "30.42"}, {1, false, "32"}, {1, true, "113"}, {3, true, "40"}};
  for (const auto& c : shown) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(p.bandLimit(c.group, c.maximum), QString::fromLatin1(c.shown));
  }

  EXPECT_EQ(p.bandUnit(1), QStringLiteral("°F"));
  EXPECT_EQ(p.bandUnit(3), QString());
  // Converted on the way in: (104 - 32) × 5 / 9 = 40, which is stored without needless decimals.
  p.setBandLimit(1, true, QStringLiteral("104"));
  EXPECT_EQ(p.settings().trace().temperature.max, QStringLiteral("40"));
  // What was typed stays in the field, even where its stored text is rounded.
  p.setBandLimit(0, false, QStringLiteral("29.5"));
  EXPECT_EQ(p.bandLimit(0, false), QStringLiteral("29.5"));
  // 29.5 inHg is stored in hPa with four decimals. Shown again from this text the limit might look
  // different, so the typed text is kept apart from the stored one.
  EXPECT_EQ(p.settings().trace().barometer.min, QStringLiteral("998.9847"));
  // The wind speed is shown in knots, as stored: its text is taken as typed.
  p.setBandLimit(3, true, QStringLiteral("35 kn"));
  EXPECT_EQ(p.settings().trace().windSpeed.max, QStringLiteral("35 kn"));
  EXPECT_TRUE(p.checkSettings());
  // 105 °F is about 40.56 °C and lies above the maximum of 40 set earlier. The check thus compares
  // the stored values, not the texts shown.
  p.setBandLimit(1, false, QStringLiteral("105"));
  EXPECT_FALSE(p.checkSettings());
}

}  // namespace
}  // namespace nephelon

namespace nephelon {
namespace {

// --- The alarm rules -----------------------------------------------------

// The rules and keys of [Alarms] as the Alarms tab edits them, saved and
// loaded again at the next start: removing leaves the other numbers (and an
// empty key), adding takes the number after the highest, editing keeps it.
TEST_F(PreferencesPresenterTest, AlarmRulesAndKeysAreSavedAndComeBackAtTheNextStart) {
  // A file to start from, an edit, and what must be found afterwards both in the next run's rules
  // and in the file's text.
  struct Case {
    const char* name;
    QByteArray ini;
    std::function<void(PreferencesPresenter&)> edit;
    QStringList rules;  // AlarmN=RULE, as the next start loads them
    QByteArray lines;   // in the file
  };
  const QByteArray three = "[Alarms]\nAlarm1=Windspeed above 30\nAlarm2=Barometer below 990\nAlarm3=Rain 1hr above 5\n";
  // The ASSERT leaves only this lambda. A refused rule marks the test as failed, but the edit goes
  // on.
  const auto ok = [](const Status& s) { ASSERT_TRUE(s.ok()) << s.error().toStdString(); };
  const Case cases[] = {
      {"first rules",
       "",
       [&](P& p) {
         // The spaces around the rule are there to be trimmed; neither the stored line nor the
         // loaded rule has them.
         ok(p.addAlarmRule(QStringLiteral(" Temperature Out above 30 clear at 28 for Garden ")));
         ok(p.addAlarmRule(QStringLiteral("windspeed above 30")));
       },
       {QStringLiteral("Alarm1=Temperature Out above 30 clear at 28 for Garden"),
        QStringLiteral("Alarm2=windspeed above 30")},
       "Alarm1=Temperature Out above 30 clear at 28 for Garden\nAlarm2=windspeed above 30\n"},
      {"remove the middle one, then add",
       three,
       [&](P& p) {
         // The 2 is the rule's number, not its position. Alarm1 and Alarm3 keep their numbers, and
         // the added rule becomes 3 + 1 = 4 and does not fill the gap. The emptied Alarm2 key must
         // not load as a rule.
         p.removeAlarmRule(2);
         ok(p.addAlarmRule(QStringLiteral("Temperature Out below 0")));
       },
       {QStringLiteral("Alarm1=Windspeed above 30"), QStringLiteral("Alarm3=Rain 1hr above 5"),
        QStringLiteral("Alarm4=Temperature Out below 0")},
       "Alarm2=\n"},
      {"edit keeps the number",
       three,
       [&](P& p) { ok(p.editAlarmRule(2, QStringLiteral("Barometer below 985 clear at 990"))); },
       {QStringLiteral("Alarm1=Windspeed above 30"), QStringLiteral("Alarm2=Barometer below 985 clear at 990"),
        QStringLiteral("Alarm3=Rain 1hr above 5")},
       "Alarm2=Barometer below 985 clear at 990\n"},
      {"the channels' keys",
       "",
       [](P& p) {
         p.editSettings([](Settings& s) {
           s.alarms().silent = false;
           s.alarms().log = QStringLiteral("/var/log/alarms.txt");
           s.alarms().mail = true;
           s.alarms().to = QStringLiteral("me@home; you@home");
         });
       },
       {},
       "Silent=0\nAlarmLog=/var/log/alarms.txt\nAlarmMail=1\nAlarmTo=me@home; you@home\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeIni(c.ini);
    PreferencesPresenter& p = start();
    ASSERT_TRUE(p.loadSettings());
    c.edit(p);
    ASSERT_TRUE(p.saveSettings());
    // Looks for the lines within the file, since the save writes other sections and keys too.
    EXPECT_TRUE(fileText().contains(c.lines)) << fileText().toStdString();

    // Replaces the run and blanks the settings, so the rules below are read from the file. p is no
    // longer valid after this.
    ASSERT_TRUE(start().loadSettings());
    QStringList loaded;
    for (const AlarmRule& r : settings.alarms().rules)
      loaded << QStringLiteral("Alarm%1=%2").arg(r.number).arg(r.written);
    EXPECT_EQ(loaded, c.rules) << loaded.join(u'|').toStdString();
    // Only the case about the channels expects no rules, so this condition also picks out the case
    // whose keys are to be checked.
    if (c.rules.empty()) {
      EXPECT_FALSE(settings.alarms().silent);
      EXPECT_EQ(settings.alarms().log, QStringLiteral("/var/log/alarms.txt"));
      EXPECT_TRUE(settings.alarms().mail);
      EXPECT_EQ(settings.alarms().to, QStringLiteral("me@home; you@home"));
    }
  }
}

// A rule that does not parse is refused with the parser's reason, by add
// and by edit, and the rules stay as they were.
TEST_F(PreferencesPresenterTest, ARuleThatDoesNotParseIsRefusedWithItsReason) {
  writeIni("[Alarms]\nAlarm1=Windspeed above 30\n");
  PreferencesPresenter& p = start();
  ASSERT_TRUE(p.loadSettings());
  const AlarmSettings before = settings.alarms();
  // In turn: a misspelt value, an unknown comparison, a clear level on the wrong side of the limit
  // (35 for "above 30"), a direction compared with a number, and a limit that is no number.
  for (const char* text : {"Temprature Out above 30", "Windspeed over 30", "Windspeed above 30 clear at 35",
                           "Wind Direction above 3", "Windspeed above lots"}) {
    SCOPED_TRACE(text);
    const QString rule = QString::fromLatin1(text);
    const Status added = p.addAlarmRule(rule);
    // Rule 1 exists, so the refusal has to come from the text and not from an unknown number.
    const Status edited = p.editAlarmRule(1, rule);
    ASSERT_FALSE(added.ok());
    ASSERT_FALSE(edited.ok());
    EXPECT_EQ(added.error(), parseAlarmRule(rule).error());
    EXPECT_EQ(edited.error(), parseAlarmRule(rule).error());
    EXPECT_TRUE(settings.alarms() == before);
  }
}

// The test alarm's answers: told, failed with why, and those still to come;
// a late answer of an earlier test is dropped.
TEST_F(PreferencesPresenterTest, TheAlarmTestSaysWhichChannelsWereToldAndWhichFailed) {
  PreferencesPresenter& p = start();
  EXPECT_EQ(p.alarmTestText(), QString());
  P::AlarmTestAnswer late;
  // The function starts the channels and returns the names of those it will hear from. Answers may
  // arrive before that list is returned, as the first two do here, and must not be lost or listed
  // as waiting.
  p.testAlarms([&](const P::AlarmTestAnswer& answer) {
    answer(QStringLiteral("alarm log"), success());
    answer(QStringLiteral("mail"), Error(ErrorKind::Io, QStringLiteral("server away")));
    late = answer;
    return QStringList{QStringLiteral("alarm log"), QStringLiteral("mail"), QStringLiteral("desktop")};
  });
  EXPECT_EQ(p.alarmTestText(), QStringLiteral("Told: alarm log\nFailed: mail (server away)\nWaiting for: desktop"));
  // The last awaited channel moves to those told, and the line for waiting disappears instead of
  // staying empty.
  late(QStringLiteral("desktop"), success());
  EXPECT_EQ(p.alarmTestText(), QStringLiteral("Told: alarm log, desktop\nFailed: mail (server away)"));

  p.testAlarms([](const P::AlarmTestAnswer&) { return QStringList{QStringLiteral("alarm log")}; });
  // This callback belongs to the first test, though it names a channel the second one is waiting
  // for. The name alone must not decide; otherwise an old answer would pass as a result of the new
  // test.
  late(QStringLiteral("alarm log"), success());
  EXPECT_EQ(p.alarmTestText(), QStringLiteral("Waiting for: alarm log"));
}

}  // namespace
}  // namespace nephelon

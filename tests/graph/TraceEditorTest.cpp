/*
 * Runs a TraceEditor without a window against a real database, with the test environment recording
 * its messages and answering its colour dialog. The order is load, clearForm, a proposed colour
 * where one matters, then the setters and add. What came of it is read from add's return value,
 * result(), cancelled() and the recorded messages. The editor is a member of the fixture, so a
 * second opened() in a case is a second use of the same editor, with whatever it kept from the
 * first.
 */
#include "graph/TraceEditor.h"

#include "db/DbFixture.h"
#include "graph/Palette.h"

#include <gtest/gtest.h>

namespace nephelon::testing {
namespace {

// The list holds Garden (SourceID 3) at index 0 and Hill (7) at index 1. The cases rely on these
// positions, so another seeded source with a lower ID would shift them.
class TraceEditorTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // Keys out of name order: the list follows SourceID.
    exec(
        QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, LogMultiple)"
                       " VALUES (7, 'Hill', 0, 'h.lst', 1), (3, 'Garden', 0, 'g.lst', 1)"));
  }

  // The editor as "Add New Trace" finds it on its first use for trace n.
  TraceEditor& opened(int n = 1) {
    // Only the first load of an editor reads the lists; repeated calls leave lists and selections
    // as they are.
    editor.load(dbPath);
    editor.clearForm();
    // n counts from 1: trace 1 gets cyan, 2 green, 3 red and 15 white.
    editor.proposeTraceColour(n);
    return editor;
  }

  TraceEditor editor{t.env};
};

TEST_F(TraceEditorTest, FirstUseListsTheSourcesAndTheTypesAndProposesTheFirstSourceOnly) {
  opened();
  ASSERT_EQ(editor.sources().items.size(), 2u);
  EXPECT_EQ(editor.sources().items[0].text, QStringLiteral("Garden"));
  EXPECT_EQ(editor.sources().items[0].itemData, 3);
  EXPECT_EQ(editor.sources().items[1].text, QStringLiteral("Hill"));
  EXPECT_EQ(editor.sourceIndex(), 0);
  ASSERT_EQ(editor.dataTypes().items.size(), 12u);
  EXPECT_EQ(editor.dataTypes().items[0].text, QStringLiteral("Barometer"));
  EXPECT_EQ(editor.dataTypes().items[11].text, QStringLiteral("Wind Direction"));
  // The source is proposed but the type is not, so an add straight after opening is refused for
  // want of a type.
  EXPECT_EQ(editor.dataTypeIndex(), -1);
  // The form counts as cancelled until an add succeeds.
  EXPECT_TRUE(editor.cancelled());
  EXPECT_EQ(editor.sampleColour(), colourNumber(0, 255, 255));
}

TEST_F(TraceEditorTest, AddRefusesAMissingSourceOrTypeWithItsMessage) {
  struct Case {
    bool withDatabase;
    int type;
    TraceEditor::AddOutcome outcome;
    const char* message;
  };
  // Each row lacks exactly one thing: with the database a source is already proposed and only the
  // type is missing; without it type 2 is chosen but there is no source to propose.
  const Case cases[] = {
      {true, -1, TraceEditor::AddOutcome::NoType, "Unable to add trace without type"},
      {false, 2, TraceEditor::AddOutcome::NoSource, "Unable to add trace without source"},
  };
  for (const Case& c : cases) {
    // A fresh environment and editor for each row: a shared editor would keep its lists and
    // selections, and a shared message list would spoil the count of one.
    TestEnv local;
    TraceEditor e(local.env);
    e.load(c.withDatabase ? dbPath : QString());
    e.clearForm();
    e.setDataTypeIndex(c.type);
    EXPECT_EQ(e.add(), c.outcome) << c.message;
    ASSERT_EQ(local.ui.messages.size(), 1u) << c.message;
    EXPECT_EQ(local.ui.messages[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(local.ui.messages[0].title, QStringLiteral("Nephelon"));
    EXPECT_EQ(local.ui.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(local.ui.messages[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(e.cancelled());
    EXPECT_FALSE(e.result().has_value());
  }
}

TEST_F(TraceEditorTest, AddBuildsTheTraceFromEveryField) {
  opened(3);
  editor.setSourceIndex(1);
  editor.setDataTypeIndex(1);
  editor.setShowNotes(true);
  editor.setOffsetText(QStringLiteral("-2"));
  ASSERT_EQ(editor.add(), TraceEditor::AddOutcome::Added);
  const auto trace = editor.result();
  ASSERT_TRUE(trace.has_value());
  // The trace carries the SourceID, 7, and not the list index, 1.
  EXPECT_EQ(trace->sourceID, 7);
  EXPECT_EQ(trace->sourceName, QStringLiteral("Hill"));
  EXPECT_EQ(trace->dataType, 1);
  EXPECT_EQ(trace->dataTypeName, QStringLiteral("Temperature Out"));
  // Red is the colour proposed for trace 3; nothing in this case picks another.
  EXPECT_EQ(trace->colour, colourNumber(255, 0, 0));
  EXPECT_TRUE(trace->showNotes);
  EXPECT_EQ(trace->offset, -2);
  EXPECT_FALSE(editor.cancelled());
  EXPECT_TRUE(t.ui.messages.empty());

  // Cancelling after a successful add withdraws the trace that was just built.
  editor.cancel();
  EXPECT_FALSE(editor.result().has_value());
}

TEST_F(TraceEditorTest, TheOffsetIsRoundedToTheEvenNeighbourAndRefusedBeyondSixteenBits) {
  struct Case {
    const char* typed;
    std::optional<qint16> offset;  // nothing: refused
  };
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Text counts as far as it
  // reads as a number: " 7 days" is 7 and "abc" is 0. The pairs around 32767 and -32768 are the
  // last values that fit a qint16 and the first that do not; 1e400 is too large even for a double.
  const Case cases[] = {
      {"2.5", 2},
      {"3.5", 4},
      {"-0.5", 0},
      {"abc", 0},
      {" 7 days", 7},
      {"32767", 32767},
      {"-32768", -32768},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"1e400", std::nullopt},
  };
  for (const Case& c : cases) {
    // The rows share one environment, and a refused row expects exactly one message.
    t.ui.messages.clear();
    opened();
    editor.setDataTypeIndex(0);
    editor.setOffsetText(QString::fromUtf8(c.typed));
    const TraceEditor::AddOutcome outcome = editor.add();
    if (c.offset) {
      // This has to be an ASSERT: the next line dereferences the result, which is empty unless the
      // add succeeded.
      ASSERT_EQ(outcome, TraceEditor::AddOutcome::Added) << c.typed;
      EXPECT_EQ(editor.result()->offset, *c.offset) << c.typed;
    } else {
      EXPECT_EQ(outcome, TraceEditor::AddOutcome::OffsetOutOfRange) << c.typed;
      EXPECT_FALSE(editor.result().has_value()) << c.typed;
      ASSERT_EQ(t.ui.messages.size(), 1u) << c.typed;
      EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("The day offset must be a whole number from -32768 to 32767"));
    }
  }
}

TEST_F(TraceEditorTest, TheDayButtonsStepTheTypedOffset) {
  struct Case {
    const char* typed;
    int days;
    const char* shown;
  };
  // Stepping keeps the fraction, 1.5 to 2.5; rounding is left to add. Text that is no number steps
  // from 0, so "abc" goes to -1.
  const Case cases[] = {
      {"0", -1, "-1"},   {"1.5", 1, "2.5"}, {"2", -1, "1"},
      {"abc", -1, "-1"}, {"-1", 1, "0"},    {"1e400", 1, "1e400"},  // too large to step: left for the user to correct
  };
  opened();
  for (const Case& c : cases) {
    editor.setOffsetText(QString::fromUtf8(c.typed));
    editor.stepOffset(c.days);
    EXPECT_EQ(editor.offsetText(), QString::fromUtf8(c.shown)) << c.typed << " " << c.days;
  }
}

TEST_F(TraceEditorTest, ANewUseKeepsSelectionsAndSampleButClearsNotesAndOffset) {
  opened(15);
  EXPECT_EQ(editor.sampleColour(), colourNumber(255, 255, 255));
  // The colour the dialog will return when pickTraceColour opens it.
  t.ui.nextColour = colourNumber(1, 2, 3);
  editor.pickTraceColour();
  editor.setSourceIndex(1);
  editor.setDataTypeIndex(5);
  editor.setShowNotes(true);
  editor.setOffsetText(QStringLiteral("4"));
  ASSERT_EQ(editor.add(), TraceEditor::AddOutcome::Added);

  // The sixteenth trace has no colour of its own: the sample stays.
  opened(16);
  EXPECT_EQ(editor.sourceIndex(), 1);
  EXPECT_EQ(editor.dataTypeIndex(), 5);
  EXPECT_FALSE(editor.showNotes());
  EXPECT_EQ(editor.offsetText(), QStringLiteral("0"));
  EXPECT_TRUE(editor.cancelled());
  EXPECT_EQ(editor.sampleColour(), colourNumber(1, 2, 3));

  // The lists are read at the first use only.
  exec(
      QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, LogMultiple)"
                     " VALUES (9, 'Roof', 0, 'r.lst', 1)"));
  opened(2);
  // Still two, though the table now holds three sources.
  EXPECT_EQ(editor.sources().items.size(), 2u);
  // Trace 2 has a colour of its own, so green replaces the picked sample that trace 16 had left
  // standing.
  EXPECT_EQ(editor.sampleColour(), colourNumber(0, 255, 0));
}

TEST_F(TraceEditorTest, ACancelledColourDialogKeepsTheSample) {
  opened(2);
  // An empty answer stands for a dialog closed without a choice.
  t.ui.nextColour.reset();
  editor.pickTraceColour();
  EXPECT_EQ(editor.sampleColour(), colourNumber(0, 255, 0));
}

// 40000 fits the database column but not a qint16, which ends at 32767. The row must be inserted
// before opened(), because the list is read only once.
TEST_F(TraceEditorTest, ASourceNumberBeyondSixteenBitsIsRefused) {
  exec(
      QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, LogMultiple)"
                     " VALUES (40000, 'Far', 0, 'f.lst', 1)"));
  opened();
  // In SourceID order 3, 7, 40000, the new source is at index 2.
  editor.setSourceIndex(2);
  editor.setDataTypeIndex(0);
  EXPECT_EQ(editor.add(), TraceEditor::AddOutcome::SourceOutOfRange);
  EXPECT_FALSE(editor.result().has_value());
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_TRUE(t.ui.messages[0].text.contains(QStringLiteral("Far"))) << t.ui.messages[0].text.toStdString();
}

}  // namespace
}  // namespace nephelon::testing

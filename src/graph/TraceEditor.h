#pragma once
// The trace editor without its widgets: the two lists, the typed day offset,
// the notes flag and the colour sample, the checks of "Add" and the trace it
// builds. The dialog shows this state, forwards every edit here and hides
// itself when add() or cancel() says so.
//
// The editor is loaded once, at its first use, and keeps its state between
// uses: the lists keep their selections and the sample its colour; only
// clearForm and proposeTraceColour reset what they name. It touches neither the
// trace list nor the database beyond filling the source list at load.
//
// Messages go through the Env's user interface, titled "Nephelon", OK
// button, no icon.

#include "core/Env.h"
#include "core/ListControl.h"
#include "graph/HistoryGraph.h"

#include <QString>
#include <optional>

namespace nephelon {

class TraceEditor {
 public:
  // What "Add" found; anything but Added keeps the dialog open with the
  // focus on the field named.
  enum class AddOutcome { Added, NoSource, SourceOutOfRange, NoType, OffsetOutOfRange };

  explicit TraceEditor(const Env& env) : env_(env) {}

  // The first use: the sources of the primary database (names, source
  // numbers as item data; the first one selected when there is one) and the
  // twelve data types in index order, none selected. Later calls do nothing.
  void load(const QString& primaryDatabase);
  [[nodiscard]] bool loaded() const { return loaded_; }

  // Ready for a new trace: notes off, offset "0", cancelled.
  void clearForm();
  // Proposes the default colour of trace n; n outside 1..15 keeps the sample.
  void proposeTraceColour(int n);

  // The typed day offset moved by days ("<<" -1, ">>" +1), read by the
  // leading-number rule and written in its shortest form.
  void stepOffset(int days);
  // "Trace Colour": the colour dialog over the sample; cancel keeps it.
  void pickTraceColour();
  // "Add": the checks, then the result. "Cancel": nothing.
  [[nodiscard]] AddOutcome add();
  void cancel() { cancelled_ = true; }

  // --- The fields the dialog shows and edits --------------------------
  [[nodiscard]] const ItemList& sources() const { return sources_; }
  [[nodiscard]] const ItemList& dataTypes() const { return dataTypes_; }
  // -1: nothing selected.
  [[nodiscard]] int sourceIndex() const { return sourceIndex_; }
  void setSourceIndex(int index);
  [[nodiscard]] int dataTypeIndex() const { return dataTypeIndex_; }
  void setDataTypeIndex(int index);
  [[nodiscard]] const QString& offsetText() const { return offsetText_; }
  void setOffsetText(const QString& text) { offsetText_ = text; }
  [[nodiscard]] bool showNotes() const { return showNotes_; }
  void setShowNotes(bool on) { showNotes_ = on; }
  // The colour sample's back colour.
  [[nodiscard]] qint32 sampleColour() const { return sampleColour_; }

  // --- Results --------------------------------------------------------
  // Whether the last use ended without a trace.
  [[nodiscard]] bool cancelled() const { return cancelled_; }
  // The trace of the last successful "Add"; nothing after Cancel.
  [[nodiscard]] std::optional<TraceChoice> result() const;

  static constexpr qint32 kWhite = 16777215;

 private:
  void message(const QString& text) const;

  const Env& env_;
  bool loaded_ = false;
  ItemList sources_;
  ItemList dataTypes_;
  int sourceIndex_ = -1;
  int dataTypeIndex_ = -1;
  QString offsetText_ = QStringLiteral("0");
  bool showNotes_ = false;
  qint32 sampleColour_ = kWhite;
  bool cancelled_ = true;
  TraceChoice chosen_;
};

}  // namespace nephelon

#include "graph/TraceEditor.h"

#include "core/DataTypes.h"
#include "core/Numbers.h"
#include "graph/Palette.h"
#include "sources/SourceTable.h"

namespace nephelon {

namespace {

bool within(int index, const ItemList& list) { return index >= 0 && index < static_cast<int>(list.items.size()); }

}  // namespace

void TraceEditor::load(const QString& primaryDatabase) {
  if (loaded_) return;
  loaded_ = true;
  cancelled_ = true;
  // A failure has been reported; the editor opens with no sources, and
  // "Add" says so.
  (void)fillSourceCombo(env_, primaryDatabase, sources_, QStringLiteral("sources"), QString());
  sourceIndex_ = sources_.items.empty() ? -1 : 0;
  fillDataTypeList(dataTypes_);
  dataTypeIndex_ = -1;
}

void TraceEditor::clearForm() {
  showNotes_ = false;
  offsetText_ = QStringLiteral("0");
  cancelled_ = true;
}

void TraceEditor::proposeTraceColour(int n) {
  if (const auto colour = defaultTraceColour(n)) sampleColour_ = *colour;
}

void TraceEditor::setSourceIndex(int index) { sourceIndex_ = within(index, sources_) ? index : -1; }

void TraceEditor::setDataTypeIndex(int index) { dataTypeIndex_ = within(index, dataTypes_) ? index : -1; }

void TraceEditor::stepOffset(int days) {
  const auto offset = leadingNumber(offsetText_);
  // A number too large to read has no neighbour to step to; the text stays
  // for the user to correct, and "Add" refuses it.
  if (!offset) return;
  offsetText_ = generalNumber(offset.value() + days);
}

void TraceEditor::pickTraceColour() { sampleColour_ = env_.ui().pickColour(sampleColour_); }

TraceEditor::AddOutcome TraceEditor::add() {
  if (!within(sourceIndex_, sources_)) {
    message(QStringLiteral("Unable to add trace without source"));
    return AddOutcome::NoSource;
  }
  const ItemList::Item& source = sources_.items[static_cast<std::size_t>(sourceIndex_)];
  const auto sourceID = toInt16(source.itemData);
  if (!sourceID) {
    message(QStringLiteral("Unable to add trace: the number of source %1 (%2) is beyond %3")
                .arg(source.text)
                .arg(source.itemData)
                .arg(32767));
    return AddOutcome::SourceOutOfRange;
  }
  if (!within(dataTypeIndex_, dataTypes_)) {
    message(QStringLiteral("Unable to add trace without type"));
    return AddOutcome::NoType;
  }
  // A trace's offset is a 16-bit whole number of days; anything beyond
  // would wrap into another day, so it is refused here rather than stored.
  const auto offset = leadingInt16(offsetText_);
  if (!offset) {
    message(QStringLiteral("The day offset must be a whole number from -32768 to 32767"));
    return AddOutcome::OffsetOutOfRange;
  }
  chosen_.sourceID = sourceID.value();
  chosen_.sourceName = source.text;
  chosen_.dataType = static_cast<qint16>(dataTypeIndex_);
  chosen_.dataTypeName = dataTypes_.items[static_cast<std::size_t>(dataTypeIndex_)].text;
  chosen_.colour = sampleColour_;
  chosen_.showNotes = showNotes_;
  chosen_.offset = offset.value();
  cancelled_ = false;
  return AddOutcome::Added;
}

std::optional<TraceChoice> TraceEditor::result() const {
  if (cancelled_) return std::nullopt;
  return chosen_;
}

void TraceEditor::message(const QString& text) const {
  env_.ui().messageBox(text, QStringLiteral("Nephelon"), MessageIcon::None, MessageButtons::Ok);
}

}  // namespace nephelon

/*
 * Runs the form in which a trace is put together, while the TraceEditor object holds its state and
 * decides what is accepted. Input in the widgets goes straight to the editor; changes the editor
 * makes itself, such as a stepped offset or a picked colour, are brought back by showState(). A
 * call of edit() loads the lists if needed, clears the form, proposes a colour, and waits until
 * the dialog is accepted or rejected.
 */
#include "views/TraceEditorDialog.h"

#include "prefs/Settings.h"
#include "ui_TraceEditorDialog.h"

#include <QCloseEvent>
#include <QSignalBlocker>

namespace nephelon {

namespace {

QColor qtColour(qint32 colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

void fill(QComboBox& box, const ItemList& list) {
  // Clearing and filling a box changes its current index, and unblocked signals would pass that to
  // the editor as a choice.
  const QSignalBlocker quiet(box);
  box.clear();
  for (const ItemList::Item& item : list.items) box.addItem(item.text, item.itemData);
}

}  // namespace

TraceEditorDialog::TraceEditorDialog(const Env& env, const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), editor_(env), ui_(std::make_unique<Ui::TraceEditorDialog>()) {
  ui_->setupUi(this);
  connect(ui_->cbo_0, &QComboBox::currentIndexChanged, this, [this](int i) { editor_.setSourceIndex(i); });
  connect(ui_->cbo_1, &QComboBox::currentIndexChanged, this, [this](int i) { editor_.setDataTypeIndex(i); });
  connect(ui_->txtOffset, &QLineEdit::textChanged, this, [this](const QString& t) { editor_.setOffsetText(t); });
  connect(ui_->chk, &QCheckBox::toggled, this, [this](bool on) { editor_.setShowNotes(on); });
  connect(ui_->cmdDate3_0, &QPushButton::clicked, this, [this] {
    editor_.stepOffset(-1);
    showState();
  });
  connect(ui_->cmdDate3_1, &QPushButton::clicked, this, [this] {
    editor_.stepOffset(1);
    showState();
  });
  connect(ui_->cmd_2, &QPushButton::clicked, this, [this] {
    editor_.pickTraceColour();
    showState();
  });
  connect(ui_->cmd_1, &QPushButton::clicked, this, &TraceEditorDialog::add);
  connect(ui_->cmd_0, &QPushButton::clicked, this, &TraceEditorDialog::reject);
}

TraceEditorDialog::~TraceEditorDialog() = default;

std::optional<TraceChoice> TraceEditorDialog::edit(int nextTraceNumber) {
  // Lists already loaded are kept, so later uses skip the database.
  if (!editor_.loaded()) {
    editor_.load(settings_.data().database);
    fillLists();
  }
  editor_.clearForm();
  editor_.proposeTraceColour(nextTraceNumber);
  showState();
  ui_->cbo_0->setFocus();
  exec();
  // The result comes from the editor, not from exec()'s return code, so add() and reject() must
  // have settled it before the dialog ends.
  return editor_.result();
}

void TraceEditorDialog::fillLists() {
  fill(*ui_->cbo_0, editor_.sources());
  fill(*ui_->cbo_1, editor_.dataTypes());
}

void TraceEditorDialog::showState() {
  {
    // Blocked so that writing the state into the widgets does not call the editor's setters
    // halfway, with some widgets still showing old values. The inner block ends the silence before
    // the colour is set.
    const QSignalBlocker a(ui_->cbo_0);
    const QSignalBlocker b(ui_->cbo_1);
    const QSignalBlocker c(ui_->txtOffset);
    const QSignalBlocker d(ui_->chk);
    ui_->cbo_0->setCurrentIndex(editor_.sourceIndex());
    ui_->cbo_1->setCurrentIndex(editor_.dataTypeIndex());
    ui_->txtOffset->setText(editor_.offsetText());
    ui_->chk->setChecked(editor_.showNotes());
  }
  QPalette palette = ui_->lblTrace->palette();
  palette.setColor(QPalette::Window, qtColour(editor_.sampleColour()));
  ui_->lblTrace->setPalette(palette);
}

// Only Added closes the dialog. Any other outcome leaves it open with the focus on the field to
// correct, and an offset out of range is also selected, so typing replaces it.
void TraceEditorDialog::add() {
  switch (editor_.add()) {
    case TraceEditor::AddOutcome::Added:
      accept();
      return;
    case TraceEditor::AddOutcome::NoSource:
    case TraceEditor::AddOutcome::SourceOutOfRange:
      ui_->cbo_0->setFocus();
      return;
    case TraceEditor::AddOutcome::NoType:
      ui_->cbo_1->setFocus();
      return;
    case TraceEditor::AddOutcome::OffsetOutOfRange:
      ui_->txtOffset->setFocus();
      ui_->txtOffset->selectAll();
      return;
  }
}

void TraceEditorDialog::reject() {
  // Comes first, so that the editor has dropped the choice by the time edit() reads the result.
  // Escape takes this way too, since QDialog calls reject() for it.
  editor_.cancel();
  QDialog::reject();
}

void TraceEditorDialog::closeEvent(QCloseEvent* event) {
  // The close box leaves the choice to "Add" and "Cancel". The dialog goes
  // with its parent, the window, at shutdown.
  event->ignore();
}

}  // namespace nephelon

/*
 * Connects the diary dialog's widgets to a DayDiary, which holds the state. Most edits go one way
 * round: a handler changes the diary, then showEntry copies the diary back into the widgets, so
 * Save follows the dirty flag. Writes made by showEntry must not return as user edits, which its
 * signal blockers ensure.
 */
#include "diary/DayDiaryWindow.h"

#include "ui_DayDiaryWindow.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace nephelon {

namespace {

QDate toQDate(DateTime day) {
  const DateTime::Civil c = day.civil();
  return QDate(c.year, c.month, c.day);
}

}  // namespace

DayDiaryWindow::DayDiaryWindow(const Env& env, std::function<QString()> primaryDb, QWidget* parent)
    : QDialog(parent), env_(env), diary_(env, std::move(primaryDb)), ui_(std::make_unique<Ui::DayDiaryWindow>()) {
  ui_->setupUi(this);
  // The order matches DayDiary::Event, since the index is passed on as the event number.
  QCheckBox* const ticks[DayDiary::kEventCount] = {ui_->chk_0, ui_->chk_1, ui_->chk_2, ui_->chk_3};
  for (int i = 0; i < DayDiary::kEventCount; ++i) {
    // clicked: only what the user does; a tick set by a load is no change.
    connect(ticks[i], &QCheckBox::clicked, this, [this, i](bool on) {
      diary_.setTick(i, on);
      showEntry();
    });
  }
  connect(ui_->Txt, &QPlainTextEdit::textChanged, this, [this] {
    diary_.setRemark(ui_->Txt->toPlainText());
    showEntry();
  });
  ui_->Txt->installEventFilter(this);
  connect(ui_->DPick, &QDateEdit::dateChanged, this, [this](QDate d) {
    // A date that cannot be converted leaves the diary's day as it was.
    if (auto day = DateTime::fromCivil(d.year(), d.month(), d.day())) diary_.pickDate(*day);
  });
  connect(ui_->cmdDate4_0, &QPushButton::clicked, this, [this] {
    diary_.stepDay(-1);
    showEntry();
  });
  connect(ui_->cmdDate4_1, &QPushButton::clicked, this, [this] {
    diary_.stepDay(1);
    showEntry();
  });
  connect(ui_->cmd_0, &QPushButton::clicked, this, [this] {
    diary_.save();
    showEntry();
  });
  connect(ui_->cmd_1, &QPushButton::clicked, this, &DayDiaryWindow::closePressed);
  openDay(env_.clock().now().date());
}

// Defined here, where Ui::DayDiaryWindow is complete, because the unique_ptr deletes it.
DayDiaryWindow::~DayDiaryWindow() = default;

void DayDiaryWindow::openDay(DateTime day) {
  diary_.openDay(day);
  showEntry();
}

int DayDiaryWindow::openForToday() {
  openDay(env_.clock().now().date());
  return exec();
}

void DayDiaryWindow::showEntry() {
  {
    const QSignalBlocker block(ui_->DPick);
    ui_->DPick->setDate(toQDate(diary_.day()));
  }
  // Rewriting equal text would reset the cursor and the undo history at each keystroke, as typing
  // itself leads here.
  if (ui_->Txt->toPlainText() != diary_.remark()) {
    // Unblocked, a loaded remark would come back through textChanged as an edit and mark the entry
    // dirty.
    const QSignalBlocker block(ui_->Txt);
    ui_->Txt->setPlainText(diary_.remark());
  }
  QCheckBox* const ticks[DayDiary::kEventCount] = {ui_->chk_0, ui_->chk_1, ui_->chk_2, ui_->chk_3};
  // setChecked does not emit clicked, so no blocker is needed.
  for (int i = 0; i < DayDiary::kEventCount; ++i) ticks[i]->setChecked(diary_.tick(i));
  ui_->cmd_0->setEnabled(diary_.saveEnabled());
}

void DayDiaryWindow::closePressed() {
  if (diary_.confirmClose()) accept();
}

void DayDiaryWindow::keyPressEvent(QKeyEvent* event) {
  // Esc is the Close button, question included; QDialog's own Esc would
  // close without it.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    ui_->cmd_1->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool DayDiaryWindow::eventFilter(QObject* watched, QEvent* event) {
  // A key that types into the remark marks the entry dirty even when the
  // text ends up the same (a letter typed over itself).
  if (watched == ui_->Txt && event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->text().isEmpty()) {
    diary_.remarkKeyPressed();
    ui_->cmd_0->setEnabled(diary_.saveEnabled());
  }
  // The key still goes on to the editor, which changes the text after this mark.
  return QDialog::eventFilter(watched, event);
}

}  // namespace nephelon

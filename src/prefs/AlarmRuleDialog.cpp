/*
 * Shows the form and leaves the judging of its text to keep_, so the dialog knows no rule syntax
 * of its own.
 */
#include "prefs/AlarmRuleDialog.h"

#include "ui_AlarmRuleDialog.h"

namespace nephelon {

AlarmRuleDialog::AlarmRuleDialog(const QString& title, const QString& text, Keep keep, QWidget* parent)
    : QDialog(parent), keep_(std::move(keep)), ui_(std::make_unique<Ui::AlarmRuleDialog>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  ui_->txtRule->setText(text);
  ui_->lblRuleRefused->hide();
  connect(ui_->cmdRuleOk, &QPushButton::clicked, this, &AlarmRuleDialog::pressOk);
  connect(ui_->cmdRuleCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the Ui class is complete, as unique_ptr needs that to delete it.
AlarmRuleDialog::~AlarmRuleDialog() = default;

void AlarmRuleDialog::pressOk() {
  const Status kept = keep_(ui_->txtRule->text());
  if (kept) {
    accept();
    return;
  }
  // The text stays as typed, ready to be corrected.
  ui_->lblRuleRefused->setText(QStringLiteral("Invalid alarm rule (%1)").arg(kept.error()));
  ui_->lblRuleRefused->show();
  ui_->txtRule->setFocus(Qt::OtherFocusReason);
}

}  // namespace nephelon

#pragma once
// The small dialog of the Alarms tab's Add… and Edit…: one rule's text.
// OK hands the text to keep (the presenter's add or edit), and stays open,
// showing why, when keep refuses it; Cancel and Esc keep nothing. The
// rules themselves are the presenter's.

#include "core/Result.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

namespace Ui {
class AlarmRuleDialog;
}

namespace nephelon {

class AlarmRuleDialog : public QDialog {
  Q_OBJECT

 public:
  using Keep = std::function<Status(const QString& text)>;

  AlarmRuleDialog(const QString& title, const QString& text, Keep keep, QWidget* parent = nullptr);
  ~AlarmRuleDialog() override;

 private:
  void pressOk();

  Keep keep_;
  std::unique_ptr<Ui::AlarmRuleDialog> ui_;
};

}  // namespace nephelon

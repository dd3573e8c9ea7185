#pragma once
// The day diary's window: shows a DayDiary and forwards every
// edit to it; Save is enabled exactly while the diary has unsaved changes.
// Close (and Esc) asks first when there are unsaved changes; closing by the
// title bar does not ask. The day buttons drop unsaved changes; a date
// picked in the picker keeps the fields, which Save then writes under it.
//
//   DayDiaryWindow diary(env, [&] { return settings.data().database; }, mainWindow);
//   diary.openForToday();  // "Make Day Log Entry"

#include "core/Env.h"
#include "diary/DayDiary.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class DayDiaryWindow;
}

namespace nephelon {

class DayDiaryWindow : public QDialog {
  Q_OBJECT

 public:
  DayDiaryWindow(const Env& env, std::function<QString()> primaryDb, QWidget* parent = nullptr);
  ~DayDiaryWindow() override;

  // Shows that day, loaded from the database.
  void openDay(DateTime day);
  // Today (the clock's date), then modal until closed.
  int openForToday();

  [[nodiscard]] DayDiary& diary() { return diary_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showEntry();
  void closePressed();

  const Env& env_;
  DayDiary diary_;
  std::unique_ptr<Ui::DayDiaryWindow> ui_;
};

}  // namespace nephelon

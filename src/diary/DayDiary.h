#pragma once
// One day of the day diary: a remark and four event ticks (Rain, Storm,
// Hail, Frost), kept as one DayDiary row of the primary database. This is
// the diary window's state without the window: the window shows these
// fields, forwards its edits here and enables Save from saveEnabled().
//
// The dirty flag is the only record of unsaved changes: any change of the
// remark or of a tick, and any key pressed in the remark, sets it; loading a
// day and a successful save clear it.
//
// The ticks are written as -1 (ticked) and 0; any non-zero value reads as
// ticked. Saving replaces the day's rows inside one transaction: if any
// statement fails, the day keeps the row it had.
//
// The primary database path is asked for at each operation, so an edit in
// the preferences takes effect at once. Single-threaded.

#include "core/DateTime.h"
#include "core/Env.h"
#include "core/Result.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace nephelon {

class Database;

// One stored day of the diary, as reload reads it.
struct DiaryEntry {
  DateTime day;
  QString remark;
  std::array<bool, 4> ticks{};  // Rain, Storm, Hail, Frost
};

class DayDiary {
 public:
  enum Event : int { Rain = 0, Storm = 1, Hail = 2, Frost = 3 };
  static constexpr int kEventCount = 4;

  DayDiary(const Env& env, std::function<QString()> primaryDb);

  // The day shown (midnight).
  [[nodiscard]] DateTime day() const { return date_; }
  // Shows the day of value and loads it.
  void openDay(DateTime value);
  // A date typed or picked in the date field: the fields keep what they
  // show, and Save writes them under the new date.
  void pickDate(DateTime value) { date_ = value.date(); }
  // The day buttons: -1 one day back, +1 one day forward; the day is loaded
  // and unsaved changes are dropped.
  void stepDay(int days);

  [[nodiscard]] const QString& remark() const { return remark_; }
  void setRemark(const QString& text);
  // A key pressed in the remark marks the entry dirty even if the text
  // stays the same.
  void remarkKeyPressed() { dirty_ = true; }
  [[nodiscard]] bool tick(int event) const;
  void setTick(int event, bool ticked);

  // Whether Save is enabled: there are unsaved changes.
  [[nodiscard]] bool saveEnabled() const { return dirty_; }

  // Empties the remark and clears the four ticks.
  void clearEntry();
  // Loads the shown day. With no primary database the fields stay empty.
  // A failure is reported as "Database Read Error: "; what was loaded
  // before it stays and the entry stays dirty.
  void reload();
  // Replaces the day's row with the fields (an entry with no remark and no
  // tick removes it). False for no primary database (nothing reported) or
  // after a failure, reported as "Database Error: " and rolled back.
  [[nodiscard]] bool saveEntry();
  // The Save button: Save stays enabled exactly when the save failed.
  void save() { dirty_ = !saveEntry(); }
  // The Close button: true when the window may close; with unsaved changes
  // the user is asked first.
  [[nodiscard]] bool confirmClose();

  // The days from the day of from to the day of to that have a row, in
  // date order, read on db; several rows of one day read as reload reads
  // them (the last one wins).
  [[nodiscard]] static Result<std::vector<DiaryEntry>> readDays(const Database& db, DateTime from, DateTime to);

 private:
  [[nodiscard]] QString dateLiteral() const;

  const Env& env_;
  std::function<QString()> primaryDb_;
  DateTime date_;
  QString remark_;
  std::array<bool, kEventCount> ticks_{};
  bool dirty_ = false;
};

}  // namespace nephelon

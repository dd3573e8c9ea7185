#pragma once
// What the summary, records and report commands share: the sources as
// start-up loads them (without the timer or a window), and the progress of
// a daily summary being made, said on standard error.

#include "app/Main.h"
#include "app/MainExtensions.h"
#include "core/Result.h"
#include "prefs/FavouriteExports.h"

#include <functional>

namespace nephelon {

class RunContext;

class SummarySources {
 public:
  explicit SummarySources(RunContext& context);
  SummarySources(const SummarySources&) = delete;
  SummarySources& operator=(const SummarySources&) = delete;

  [[nodiscard]] const SourceCollection& sources() const { return main_.sources(); }

 private:
  FavouriteExports noPictures_;  // a summary writes none of the cycle's pictures
  NoGraph graph_;
  NoTray tray_;
  Main main_;
};

// "nephelon COMMAND: WHY" and the command's usage line on standard error;
// the usage status.
[[nodiscard]] int summaryUsage(const QString& command, const QString& why, const QString& synopsis);

// "Building the daily summary of History: N% of M days" every tenth of the
// way, for a database made before the summary, which takes a while on
// years of readings.
[[nodiscard]] std::function<void(int, int)> dailySummaryProgress();

}  // namespace nephelon

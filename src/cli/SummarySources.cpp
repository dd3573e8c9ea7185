/*
 * Gives the summary-style commands their loaded sources, their usage error and a progress printer,
 * with all messages on standard error so that standard output carries only results.
 */
#include "cli/SummarySources.h"

#include "cli/Console.h"
#include "cli/RunContext.h"

namespace nephelon {

SummarySources::SummarySources(RunContext& context)
    : noPictures_(context.env()), main_(context.env(), context.settings(), noPictures_, graph_, tray_) {
  (void)main_.loadConfiguration();  // a failure is reported; what loaded is used
}

int summaryUsage(const QString& command, const QString& why, const QString& synopsis) {
  printLine(stderr, QStringLiteral("nephelon %1: %2").arg(command, why));
  printLine(stderr, QStringLiteral("usage: nephelon ") + synopsis);
  return kExitUsage;
}

std::function<void(int, int)> dailySummaryProgress() {
  // Starting at -10 lets 0% print, since -10 / 10 differs from 0 / 10; after 20%, nothing more
  // appears until 30% or above.
  return [shown = -10](int done, int total) mutable {
    const int percent = total > 0 ? done * 100 / total : 100;
    if (percent / 10 == shown / 10) return;
    shown = percent;
    printLine(stderr, QStringLiteral("Building the daily summary of History: %1% of %2 days").arg(percent).arg(total));
  };
}

}  // namespace nephelon

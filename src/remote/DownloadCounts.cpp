/*
 * Sorts each reading's store outcome into one running count and words the counts as a single line;
 * refusals for another day are not kept here, so the caller passes their number in.
 */
#include "remote/DownloadCounts.h"

namespace nephelon {

void DownloadCounts::add(StoreOutcome outcome) {
  switch (outcome) {
    case StoreOutcome::Stored:
      ++stored;
      break;
    case StoreOutcome::AlreadyPresent:
      ++present;
      break;
    case StoreOutcome::Skipped:
      ++malformed;
      break;
    case StoreOutcome::NoLocalSource:
      ++noLocalSource;
      break;
    case StoreOutcome::Failed:
      ++failed;
      break;
  }
}

// With 2 malformed and otherDays 3, the line ends in ", 3 of other days skipped, 2 malformed
// skipped".
QString DownloadCounts::line(int otherDays) const {
  QString text = QStringLiteral("%1: %2 readings stored, %3 already present").arg(name).arg(stored).arg(present);
  if (otherDays > 0) text += QStringLiteral(", %1 of other days skipped").arg(otherDays);
  if (malformed > 0) text += QStringLiteral(", %1 malformed skipped").arg(malformed);
  if (noLocalSource > 0) text += QStringLiteral(", %1 with no local source of that name skipped").arg(noLocalSource);
  if (failed > 0) text += QStringLiteral(", %1 could not be stored").arg(failed);
  return text;
}

}  // namespace nephelon

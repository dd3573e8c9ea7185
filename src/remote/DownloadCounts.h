#pragma once
// What became of the readings of one source in a download: the client
// counts them as their batches are committed, and the window and the fetch
// command tell the same counts in the same words.

#include "remote/RecordStore.h"

#include <QString>

namespace nephelon {

struct DownloadCounts {
  QString name;  // the server's name of the source, which the local one has too
  qint32 remoteId = 0;
  int stored = 0;
  int present = 0;
  int malformed = 0;  // no valid date and time, or a value that does not fit
  int noLocalSource = 0;
  int failed = 0;  // reported as a database error

  void add(StoreOutcome outcome);
  // "Garden: 144 readings stored, 0 already present", then each count of
  // readings not stored that is not 0; otherDays are those a fetch refused
  // for their day.
  [[nodiscard]] QString line(int otherDays = 0) const;
};

}  // namespace nephelon

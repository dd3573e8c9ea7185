#pragma once
// Reads a source's current-data file into its latest reading, the way the
// panel, the cycle and the RSS export do: under the busy pointer, a failure
// reported once as "Current Data Read Error: "; and whether a file read is
// fresh enough to log.

#include "core/Env.h"
#include "core/Reading.h"
#include "sources/Source.h"
#include "sources/SourceCollection.h"

namespace nephelon {

// True when the file yielded a reading; false for no file name, a file with
// nothing to read, or after a reported failure. What the file stored stays in
// latest in every case (see core/CurrentDataReader.h).
[[nodiscard]] bool refreshSource(const Env& env, const Source& source, Reading& latest);

// False while the source's current-data file is stale: last modified more
// than staleMinutes before env's clock says it is now (0: never stale). An
// RSS file carries its own time and is never stale here, nor is a file whose
// time cannot be read (its read reports that). The first stale answer is
// reported, and so is the first fresh one after it; loaded.staleReported
// remembers which was last said.
[[nodiscard]] bool isFreshEnoughToLog(const Env& env, LoadedSource& loaded, int staleMinutes);

// What tells a rewrite of the source's current-data file, without reading
// it: its modification time and size, or "none" when there is no file. For
// the watchers of the file (the web page's feed, the MQTT publisher).
[[nodiscard]] QByteArray currentFileMark(const Source& source);

}  // namespace nephelon

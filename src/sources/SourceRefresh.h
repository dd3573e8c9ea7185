#pragma once
// Reads a source's current-data file into its latest reading, the way the
// panel, the cycle and the RSS export do: under the busy pointer, a failure
// reported once as "Current Data Read Error: ".

#include "core/Env.h"
#include "core/Reading.h"
#include "sources/Source.h"

namespace nephelon {

// True when the file yielded a reading; false for no file name, a file with
// nothing to read, or after a reported failure. What the file stored stays in
// latest in every case (see core/CurrentDataReader.h).
[[nodiscard]] bool refreshSource(const Env& env, const Source& source, Reading& latest);

}  // namespace nephelon

#pragma once
// Reads a station's current-data file, in the sectioned format or the RSS
// format, into a reading.
//
// A reading is never cleared: a value keeps what was last stored into it
// until a later read stores a new one, so a file that gives only some values
// leaves the others as they were. The read therefore works on the caller's
// reading in place, and what it stored stays there even when it then fails
// or finds no reading.
//
// Nothing is reported here; the caller reports a failure once, under
// currentDataReadErrorTitle(), and shows the busy pointer while it reads.

#include "core/Clock.h"
#include "core/Reading.h"
#include "core/Result.h"

#include <QString>

namespace nephelon {

enum class CurrentDataFormat { Sectioned, Rss };

// The title a failed read is reported under.
inline QString currentDataReadErrorTitle() { return QStringLiteral("Current Data Read Error: "); }

// Reads path into reading. True when the file yielded a reading (see the
// .cpp); false for an empty path or a file with nothing to read; an error
// for a file that cannot be read or is no whole station file. The RSS
// format asks clock for today's date and the time of day.
//
// A file that cannot be a whole station file is an error, not a reading
// of zeros: a sectioned file that lacks any of the sections the station
// writes (the error names them) or whose last line has no line end (it is
// being rewritten); an RSS file that gave a time but never a date.
[[nodiscard]] Result<bool> readCurrentData(const QString& path, CurrentDataFormat format, Reading& reading,
                                           const Clock& clock);

// The coded states from the code text as the file gives it. The code is
// that text's leading number as a 16-bit integer (an overflow fails); the
// display text is picked by comparing the whole code text, and is the
// previous state's text for a code the table does not know.
[[nodiscard]] Result<CodedState> stabilityState(const QString& codeText, const CodedState& previous);
[[nodiscard]] Result<CodedState> trendState(const QString& codeText, const CodedState& previous);
[[nodiscard]] Result<CodedState> stormWarningState(const QString& codeText, const CodedState& previous);

// The wind direction of the sectioned format: the text with every
// double-quote character removed.
[[nodiscard]] QString windDirectionText(const QString& text);

}  // namespace nephelon

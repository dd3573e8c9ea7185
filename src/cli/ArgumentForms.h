#pragma once
// The forms values take on the command line, read the same way by every
// command: a day as dd/mm/yyyy, a month as mm/yyyy, a source by its name or
// its key. Each gives nothing for a text not in its form; the command says
// what it wanted.

#include "core/DateTime.h"
#include "core/Units.h"

#include <QString>
#include <optional>

namespace nephelon {

class Settings;
class SourceCollection;
class Source;

// dd/mm/yyyy (one or two digits for day and month): that day at midnight.
[[nodiscard]] std::optional<DateTime> dayArgument(const QString& text);
// mm/yyyy: the first day of that month.
[[nodiscard]] std::optional<DateTime> monthArgument(const QString& text);
// A year as yyyy (from 0001); nothing for any other text.
[[nodiscard]] std::optional<int> yearArgument(const QString& text);
// The loaded source of that name, without regard to letter case (an exact
// match first), else the one whose key the text is.
[[nodiscard]] const Source* sourceArgument(const SourceCollection& sources, const QString& text);

// --units: absent, the stored units (what other programs read); "settings",
// the units of the settings file's [Units], which must be loaded.
[[nodiscard]] std::optional<ShownUnits> unitsArgument(bool given, const QString& text, const Settings& settings);

}  // namespace nephelon

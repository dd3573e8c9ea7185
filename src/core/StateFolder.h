#pragma once
// Where the program keeps what it must remember between runs but what is
// neither a setting nor data: $XDG_STATE_HOME/Nephelon, or
// ~/.local/state/Nephelon when that is unset or not absolute; and the one
// name of a settings file that what is kept for it goes by.

#include <QString>

namespace nephelon {

[[nodiscard]] QString stateFolder();

// The file's path with links resolved, also for a file that does not exist
// yet (its nearest existing folder is resolved): one name however the file
// is reached.
[[nodiscard]] QString canonicalSettingsPath(const QString& path);

}  // namespace nephelon

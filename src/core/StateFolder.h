#pragma once
// Where the program keeps what it must remember between runs but what is
// neither a setting nor data: $XDG_STATE_HOME/Nephelon, or
// ~/.local/state/Nephelon when that is unset or not absolute.

#include <QString>

namespace nephelon {

[[nodiscard]] QString stateFolder();

}  // namespace nephelon

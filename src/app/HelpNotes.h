#pragma once
// The text of Help > Notes: where to get help. The address is a setting
// (Misc/HelpAddress); without one the text points to the installed README.

#include <QString>

namespace nephelon {

[[nodiscard]] QString notesMessage(const QString& helpAddress);
// Where the install puts the README (the build's documentation folder).
[[nodiscard]] QString installedReadme();

}  // namespace nephelon

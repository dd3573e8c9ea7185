#pragma once
// Whether the window is to be dark: the Appearance setting when it forces
// one, else the desktop's preference. The desktop is asked in this order:
// the appearance portal's color-scheme (1 prefers dark, 2 prefers light, 0
// or no answer says nothing), then the GTK theme named by GTK_THEME or, when
// that is unset, by gtk-theme-name in $XDG_CONFIG_HOME/gtk-3.0/settings.ini;
// a theme whose name ends in "-dark" (or GTK_THEME's ":dark" variant) is
// dark.
//
// The decision is a pure function of those answers; desktopPrefersDark
// gathers them, and asks the portal (through the caller, which owns the bus
// and its timeout) only when the setting is auto.

#include "prefs/Settings.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace nephelon {

[[nodiscard]] bool prefersDark(Appearance setting, std::optional<quint32> portalColourScheme, const QString& gtkTheme,
                               const QString& gtkSettingsText);

// The GTK 3 settings file: $XDG_CONFIG_HOME/gtk-3.0/settings.ini, else
// ~/.config/gtk-3.0/settings.ini.
[[nodiscard]] QString gtkSettingsFile();

// prefersDark with the environment and the settings file read here, and
// the portal's answer from askPortal.
[[nodiscard]] bool desktopPrefersDark(Appearance setting, const std::function<std::optional<quint32>()>& askPortal);

}  // namespace nephelon

#include "app/DesktopAppearance.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace nephelon {

namespace {

// The portal's color-scheme values.
constexpr quint32 kPrefersDark = 1;
constexpr quint32 kPrefersLight = 2;

bool darkThemeName(QString name) {
  name = name.trimmed();
  // GTK_THEME may name a variant after a colon: Adwaita:dark.
  return name.endsWith(QLatin1String("-dark"), Qt::CaseInsensitive) ||
         name.endsWith(QLatin1String(":dark"), Qt::CaseInsensitive);
}

// gtk-theme-name of the [Settings] group of a GTK key file, quotes removed;
// empty when there is none.
QString gtkThemeName(const QString& settingsText) {
  bool inSettings = false;
  QString name;
  for (const QString& raw : settingsText.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      inSettings = line == QLatin1String("[Settings]");
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (!inSettings || equals < 0 || line.left(equals).trimmed() != QLatin1String("gtk-theme-name")) continue;
    name = line.mid(equals + 1).trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
      name = name.mid(1, name.size() - 2);
    }
  }
  return name;  // the last one counts, as GTK reads it
}

}  // namespace

bool prefersDark(Appearance setting, std::optional<quint32> portalColourScheme, const QString& gtkTheme,
                 const QString& gtkSettingsText) {
  switch (setting) {
    case Appearance::Dark:
      return true;
    case Appearance::Light:
      return false;
    case Appearance::Auto:
      break;
  }
  if (portalColourScheme == kPrefersDark) return true;
  if (portalColourScheme == kPrefersLight) return false;
  if (!gtkTheme.trimmed().isEmpty()) return darkThemeName(gtkTheme);
  return darkThemeName(gtkThemeName(gtkSettingsText));
}

QString gtkSettingsFile() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/gtk-3.0/settings.ini");
}

bool desktopPrefersDark(Appearance setting, const std::function<std::optional<quint32>()>& askPortal) {
  if (setting != Appearance::Auto) return prefersDark(setting, std::nullopt, QString(), QString());
  const std::optional<quint32> portal = askPortal();
  const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
  QString settingsText;
  // Read only when it can decide: a missing or unreadable file says nothing.
  if (portal != kPrefersDark && portal != kPrefersLight && gtkTheme.trimmed().isEmpty()) {
    QFile file(gtkSettingsFile());
    if (file.open(QIODevice::ReadOnly)) settingsText = QString::fromUtf8(file.readAll());
  }
  return prefersDark(setting, portal, gtkTheme, settingsText);
}

}  // namespace nephelon

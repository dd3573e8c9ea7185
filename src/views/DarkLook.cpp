/*
 * Builds a dark palette and applies it to the whole application when the setting or the desktop
 * calls for it. useDesktopLook leaves the decision to desktopPrefersDark and calls useDarkLook on
 * a yes. On a no, style and palette stay as they are, so a dark look applied earlier is not
 * undone.
 */
#include "views/DarkLook.h"

#include "app/DesktopAppearance.h"
#include "views/ColourSchemePortal.h"

#include <QApplication>
#include <QStyleFactory>

namespace nephelon {

QPalette darkPalette() {
  const QColor text(232, 232, 232);
  const QColor muted(128, 128, 128);
  const QColor window(53, 53, 53);
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, QColor(38, 38, 38));
  palette.setColor(QPalette::AlternateBase, QColor(48, 48, 48));
  palette.setColor(QPalette::ToolTipBase, window);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, muted);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, QColor(60, 60, 60));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, QColor(255, 96, 96));
  // Fusion draws frames, bevels and the grid of a chart with these.
  palette.setColor(QPalette::Light, QColor(80, 80, 80));
  palette.setColor(QPalette::Midlight, QColor(68, 68, 68));
  palette.setColor(QPalette::Mid, QColor(96, 96, 96));
  palette.setColor(QPalette::Dark, QColor(32, 32, 32));
  palette.setColor(QPalette::Shadow, QColor(16, 16, 16));
  palette.setColor(QPalette::Highlight, QColor(47, 127, 208));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, QColor(96, 170, 240));
  palette.setColor(QPalette::LinkVisited, QColor(176, 138, 224));
  // These follow the general colours because setColor without a group writes every group, disabled
  // included, and would overwrite them if it ran later.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, muted);
  }
  palette.setColor(QPalette::Disabled, QPalette::Light, window);
  return palette;
}

void useDarkLook() {
  // Fusion takes its colours from the palette, which a native style may ignore. If it cannot be
  // created, the palette is still set on the current style. QApplication takes ownership of the
  // new style.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setPalette(darkPalette());
}

bool useDesktopLook(Appearance setting, std::chrono::milliseconds portalTimeout) {
  // The portal call is wrapped in a function, so its wait of up to portalTimeout arises only if
  // desktopPrefersDark calls it.
  const bool dark = desktopPrefersDark(setting, [portalTimeout] { return askColourSchemePortal(portalTimeout); });
  if (dark) useDarkLook();
  return dark;
}

}  // namespace nephelon

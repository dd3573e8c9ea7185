#pragma once
// Where the window was when it was last closed: its size and position (as
// shown when not maximised), whether it was maximised, and the tab it
// showed. Kept in a state file of its own, $XDG_STATE_HOME/Nephelon/window.ini
// (else ~/.local/state/Nephelon/window.ini), not in the settings file, which
// is the user's to write.
//
// A missing or unreadable state file is a first run: nothing is restored. A
// saved place that lies off every screen (a monitor since unplugged) is not
// used; the window opens where the desktop puts it, at the saved size as far
// as the screen holds it.

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

class QMainWindow;
class QTabWidget;

namespace nephelon {

struct WindowPlacement {
  QRect geometry;
  bool maximized = false;
  int tab = 0;
};

[[nodiscard]] QString windowStateFile();
[[nodiscard]] std::optional<WindowPlacement> readWindowPlacement(const QString& path);
// False when the file could not be written.
[[nodiscard]] bool writeWindowPlacement(const QString& path, const WindowPlacement& placement);

// The saved geometry as it may be shown on these screens (their available
// areas): as saved when a good part of it lies on one of them; otherwise
// none, and only the size is kept (fitted to the first screen).
struct ScreenPlace {
  std::optional<QPoint> position;
  QSize size;
};
[[nodiscard]] ScreenPlace placeOnScreens(const QRect& saved, const QList<QRect>& screens);

// The place of window and tabs now, and the place restored to them.
[[nodiscard]] WindowPlacement placementOf(const QMainWindow& window, const QTabWidget& tabs);
void restorePlacement(QMainWindow& window, QTabWidget& tabs, const WindowPlacement& placement);

}  // namespace nephelon

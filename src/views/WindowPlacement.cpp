/*
 * Keeps the window's place in an INI file between runs and puts it back within the screens now
 * connected. placementOf takes the place from the window, and it is written and read as six values
 * in the "Window" group. restorePlacement then has placeOnScreens judge the saved position before
 * it changes the window.
 */
#include "views/WindowPlacement.h"

#include "core/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>

namespace nephelon {

namespace {

// So much of the title bar's height and width must lie on a screen for the
// window to be grabbed and moved there.
constexpr int kMinimumOnScreen = 48;

}  // namespace

QString windowStateFile() { return stateFolder() + QStringLiteral("/window.ini"); }

std::optional<WindowPlacement> readWindowPlacement(const QString& path) {
  if (!QFile::exists(path)) return std::nullopt;
  QSettings file(path, QSettings::IniFormat);
  if (file.status() != QSettings::NoError) return std::nullopt;
  file.beginGroup(QStringLiteral("Window"));
  bool ok[5] = {};
  const int x = file.value(QStringLiteral("X")).toInt(&ok[0]);
  const int y = file.value(QStringLiteral("Y")).toInt(&ok[1]);
  const int width = file.value(QStringLiteral("Width")).toInt(&ok[2]);
  const int height = file.value(QStringLiteral("Height")).toInt(&ok[3]);
  const int tab = file.value(QStringLiteral("Tab")).toInt(&ok[4]);
  // A missing or non-numeric key leaves its flag false, so an incomplete file is refused whole
  // instead of mixing saved values with zeros. X and Y may be negative, as on a screen left of the
  // main one.
  for (const bool good : ok) {
    if (!good) return std::nullopt;
  }
  if (width <= 0 || height <= 0) return std::nullopt;
  WindowPlacement placement;
  placement.geometry = QRect(x, y, width, height);
  placement.maximized = file.value(QStringLiteral("Maximized")).toBool();
  placement.tab = tab;
  return placement;
}

bool writeWindowPlacement(const QString& path, const WindowPlacement& placement) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSettings file(path, QSettings::IniFormat);
  file.beginGroup(QStringLiteral("Window"));
  file.setValue(QStringLiteral("X"), placement.geometry.x());
  file.setValue(QStringLiteral("Y"), placement.geometry.y());
  file.setValue(QStringLiteral("Width"), placement.geometry.width());
  file.setValue(QStringLiteral("Height"), placement.geometry.height());
  file.setValue(QStringLiteral("Maximized"), placement.maximized);
  file.setValue(QStringLiteral("Tab"), placement.tab);
  file.endGroup();
  // QSettings writes lazily; sync() forces the write now, so that status() can report its failure.
  file.sync();
  return file.status() == QSettings::NoError;
}

ScreenPlace placeOnScreens(const QRect& saved, const QList<QRect>& screens) {
  ScreenPlace place{std::nullopt, saved.size()};
  // The top strip, where the title bar is: enough of it must be reachable.
  const QRect titleStrip(saved.topLeft(), QSize(saved.width(), kMinimumOnScreen));
  for (const QRect& screen : screens) {
    const QRect common = screen.intersected(titleStrip);
    // On a 1920 by 1080 screen at 0,0, a window saved at y 1056 shows 24 rows of its strip and
    // keeps its place; at y 1057 it shows 23 and loses it. Each screen is judged alone, so parts
    // on two screens are not added up.
    if (common.width() >= kMinimumOnScreen && common.height() >= kMinimumOnScreen / 2) {
      place.position = saved.topLeft();
      place.size = place.size.boundedTo(screen.size());
      return place;
    }
  }
  // With no screens at all, the saved size stands as it is.
  if (!screens.isEmpty()) place.size = place.size.boundedTo(screens.front().size());
  return place;
}

WindowPlacement placementOf(const QMainWindow& window, const QTabWidget& tabs) {
  return {window.normalGeometry(), window.isMaximized(), tabs.currentIndex()};
}

void restorePlacement(QMainWindow& window, QTabWidget& tabs, const WindowPlacement& placement) {
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  const ScreenPlace place = placeOnScreens(placement.geometry, screens);
  // The geometry without the frame, as normalGeometry() gave it.
  if (place.position) {
    window.setGeometry(QRect(*place.position, place.size));
  } else {
    window.resize(place.size);
  }
  // The normal geometry is set before this, so that leaving the maximised state returns the window
  // to it.
  if (placement.maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
  // The saved tab may be -1, from a tab widget without tabs, or past the end if there are now
  // fewer; either leaves the current tab alone.
  if (placement.tab >= 0 && placement.tab < tabs.count()) tabs.setCurrentIndex(placement.tab);
}

}  // namespace nephelon

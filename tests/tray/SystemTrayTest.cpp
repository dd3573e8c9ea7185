/*
 * Checks the tray object through its menu, its signals and a counter of picture changes. Items are
 * triggered and icon activations emitted from code, so no test needs a real click on the desktop.
 * The constructor's first argument decides whether a tray counts as available; the icon exists
 * only between install() and remove(), while the menu works without it.
 */
#include "tray/SystemTray.h"

#include "support/WidgetApplication.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

class SystemTrayTest : public ::testing::Test {
 protected:
  // QMenu is a widget, so a QApplication has to exist before a test constructs its tray.
  void SetUp() override { nephelon::testing::widgetApplication(); }
};

// Separators count too, so About... is 3 and Exit is 5. An index past the end gives null, which
// the callers don't check.
QAction* item(const SystemTray& tray, int index) { return tray.menu()->actions().value(index); }

TEST_F(SystemTrayTest, TheMenuHoldsItsItemsInOrderWithShowAsDefault) {
  SystemTray tray(true, nullptr);
  const QList<QAction*> items = tray.menu()->actions();
  ASSERT_EQ(items.size(), 6);
  const char* captions[] = {"Show Nephelon", "Pause", "", "About...", "", "Exit"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(items[i]->text(), QString::fromUtf8(captions[i])) << i;
    EXPECT_EQ(items[i]->isSeparator(), i == 2 || i == 4) << i;
  }
  EXPECT_EQ(tray.menu()->defaultAction(), items[0]);
  EXPECT_TRUE(items[1]->isCheckable());
  EXPECT_FALSE(items[1]->isChecked());
}

TEST_F(SystemTrayTest, EachItemEmitsItsSignalAndPauseTogglesItsMark) {
  SystemTray tray(true, nullptr);
  tray.install();
  QSignalSpy show(&tray, &SystemTray::showRequested);
  QSignalSpy pause(&tray, &SystemTray::pauseToggled);
  QSignalSpy about(&tray, &SystemTray::aboutRequested);
  QSignalSpy exit(&tray, &SystemTray::exitRequested);

  item(tray, 0)->trigger();
  // The tests below read at(0), so a missing signal has to stop the test here.
  ASSERT_EQ(show.size(), 1);
  EXPECT_TRUE(show.at(0).at(0).toBool());  // maximized

  item(tray, 1)->trigger();
  EXPECT_TRUE(tray.paused());
  item(tray, 1)->trigger();
  EXPECT_FALSE(tray.paused());
  ASSERT_EQ(pause.size(), 2);
  EXPECT_TRUE(pause.at(0).at(0).toBool());
  EXPECT_FALSE(pause.at(1).at(0).toBool());

  item(tray, 3)->trigger();
  item(tray, 5)->trigger();
  EXPECT_EQ(about.size(), 1);
  EXPECT_EQ(exit.size(), 1);

  // The icon: a double click shows the window as it was; a click does nothing.
  ASSERT_NE(tray.icon(), nullptr);
  emit tray.icon()->activated(QSystemTrayIcon::Trigger);
  emit tray.icon()->activated(QSystemTrayIcon::MiddleClick);
  // Still the one emission from the menu's Show item; neither click added another.
  EXPECT_EQ(show.size(), 1);
  emit tray.icon()->activated(QSystemTrayIcon::DoubleClick);
  ASSERT_EQ(show.size(), 2);
  EXPECT_FALSE(show.at(1).at(0).toBool());
  EXPECT_EQ(about.size() + exit.size(), 2);
}

TEST_F(SystemTrayTest, ThePictureIsHandedOverOnlyWhenTheStateChanges) {
  SystemTray tray(true, nullptr);
  EXPECT_FALSE(tray.installed());
  tray.setTrayState(1);  // nothing to show it on yet
  EXPECT_EQ(tray.pictureChanges(), 0);

  tray.install();
  ASSERT_TRUE(tray.installed());
  EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Nephelon!"));
  EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());
  // The 1 set before install() was not kept: the icon starts at state 0, and that first picture is
  // counted.
  EXPECT_EQ(tray.trayState(), 0);
  EXPECT_EQ(tray.pictureChanges(), 1);
  struct Step {
    int state;
    int shown;
    int changes;
  };
  // The count carries on from install()'s 1. Repeating 1 leaves it at 2, and 7 and -1 are ignored,
  // keeping state 2 and count 3; the return to 0 makes it 4.
  const Step steps[] = {{0, 0, 1}, {1, 1, 2}, {1, 1, 2}, {2, 2, 3}, {2, 2, 3}, {7, 2, 3}, {-1, 2, 3}, {0, 0, 4}};
  for (const Step& s : steps) {
    tray.setTrayState(s.state);
    EXPECT_EQ(tray.trayState(), s.shown) << s.state;
    EXPECT_EQ(tray.pictureChanges(), s.changes) << s.state;
  }
  tray.remove();
  EXPECT_FALSE(tray.installed());
  tray.setTrayState(2);
  EXPECT_EQ(tray.pictureChanges(), 4);
}

TEST_F(SystemTrayTest, TheThreeStatesHaveThreeDifferentPictures) {
  QImage pictures[3];
  for (int state = 0; state < 3; ++state) {
    const QIcon icon = SystemTray::statePicture(state);
    ASSERT_FALSE(icon.isNull()) << state;
    // QIcon has no equality operator, so the icons are rendered to images, which compare by
    // content.
    pictures[state] = icon.pixmap(32, 32).toImage();
    ASSERT_FALSE(pictures[state].isNull()) << state;
  }
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[1], pictures[2]);
  EXPECT_NE(pictures[0], pictures[2]);
  EXPECT_TRUE(SystemTray::statePicture(3).isNull());
}

TEST_F(SystemTrayTest, WithoutASystemTrayNothingIsInstalledAndTheMenuStillWorks) {
  SystemTray tray(false, nullptr);
  EXPECT_FALSE(tray.available());
  tray.install();
  tray.setTrayState(2);
  EXPECT_FALSE(tray.installed());
  EXPECT_EQ(tray.icon(), nullptr);
  EXPECT_EQ(tray.pictureChanges(), 0);
  QSignalSpy about(&tray, &SystemTray::aboutRequested);
  item(tray, 3)->trigger();
  EXPECT_EQ(about.size(), 1);
  // Removing what was never installed must be harmless; reaching the end is the check.
  tray.remove();
}

}  // namespace
}  // namespace nephelon

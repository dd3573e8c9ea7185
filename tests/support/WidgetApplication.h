#pragma once
// For the widget tests: the one QApplication of a test binary, made at the
// first use and never destroyed, since at exit it would go after widgets and
// statics that still refer to it; and the look-up of a control by name.
// Tests run on the offscreen platform (the test registration sets
// QT_QPA_PLATFORM).

#include <QApplication>
#include <gtest/gtest.h>

namespace nephelon::testing {

inline QApplication& widgetApplication() {
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  static int argc = 1;
  static char name[] = "nephelon-widget-test";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

// The descendant of root with that type and object name; the test fails
// (and null comes back) when there is none.
template <typename W>
W* namedChild(const QObject& root, const QString& name) {
  W* found = root.findChild<W*>(name);
  EXPECT_NE(found, nullptr) << name.toStdString();
  return found;
}

}  // namespace nephelon::testing

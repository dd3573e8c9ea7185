#pragma once
// The one QApplication of a widget test binary: made at the first use and
// never destroyed, since at exit it would go after widgets and statics that
// still refer to it. Tests run on the offscreen platform (the test
// registration sets QT_QPA_PLATFORM).

#include <QApplication>

namespace nephelon::testing {

inline QApplication& widgetApplication() {
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  static int argc = 1;
  static char name[] = "nephelon-widget-test";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

}  // namespace nephelon::testing

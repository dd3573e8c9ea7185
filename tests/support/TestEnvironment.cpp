/*
 * Sets the variables child processes inherit, and has tzset and setlocale apply them to this
 * process too.
 */
#include "support/TestMain.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace nephelon::testing {

void setTestProcessEnvironment() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  ::setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace nephelon::testing

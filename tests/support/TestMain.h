#pragma once
// What every test program sets up before its first test, wherever it is
// started (ctest or by hand): local time is UTC and the locale a UTF-8 C
// locale, so dates and texts come out the same on every machine, and Qt
// draws offscreen unless a platform was chosen. Child processes inherit it.

namespace nephelon::testing {

void setTestProcessEnvironment();

}  // namespace nephelon::testing

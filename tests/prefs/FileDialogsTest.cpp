/*
 * Checks how name and pattern pairs parted by "|" become one Qt filter string.
 */
#include "prefs/FileDialogs.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

TEST(FileDialogsTest, TurnsTheLogicsFilterPairsIntoQtFilters) {
  struct Case {
    const char* logic;
    const char* qt;
  };
  // A last name without patterns is dropped, and "*.*" becomes "*", which also matches names
  // without a dot.
  const Case cases[] = {
      {"Data File|currdat.lst;*.txt;*.xml|All Files|*.*", "Data File (currdat.lst *.txt *.xml);;All Files (*)"},
      {"Weather Database (eg. *.db)|*.db", "Weather Database (eg. *.db) (*.db)"},
      {"Text|*.txt|Dangling", "Text (*.txt)"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileDialogs::qtFilter(QString::fromUtf8(c.logic)), QString::fromUtf8(c.qt)) << c.logic;
  }
}

}  // namespace
}  // namespace nephelon

// The main of the test programs without one of their own.

#include "support/TestMain.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  nephelon::testing::setTestProcessEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

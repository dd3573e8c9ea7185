# nephelon_add_test(<name> <source>...): one GoogleTest executable linked to the
# logic library, registered with CTest test by test.
include(GoogleTest)

function(nephelon_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE nephelon_logic nephelon_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TZ=UTC"
               TIMEOUT 120)
endfunction()

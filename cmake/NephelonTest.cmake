# nephelon_add_test(<name> [BOTH_ENGINES | POSTGRES_ONLY] <source>...): one GoogleTest
# executable linked to the logic library, registered with CTest test by test.
# Its main (tests/support/TestMain.h) sets the time zone and locale: this
# CMake's gtest_discover_tests passes only the first variable of an
# ENVIRONMENT list to a test.
# With BOTH_ENGINES every test is registered twice: as it is, on SQLite, and
# with the suffix .postgresql on a throwaway PostgreSQL cluster (the
# postgres_cluster fixture, tests/CMakeLists.txt); the tests' databases come
# from testDatabaseName (tests/support/TestDatabase.h), which reads the engine
# from the argument --nephelon-test-engine=postgresql (or the variable
# NEPHELON_TEST_ENGINE=postgresql, for a run by hand). POSTGRES_ONLY registers
# the second form alone, for what only a server does.
include(GoogleTest)

function(nephelon_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BOTH_ENGINES;POSTGRES_ONLY" "" "")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE nephelon_logic nephelon_testsupport GTest::gtest GTest::gmock nephelon_testmain)
  if(NOT arg_POSTGRES_ONLY)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
                 TIMEOUT 120)
  endif()
  if(arg_BOTH_ENGINES OR arg_POSTGRES_ONLY)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      TEST_SUFFIX .postgresql
      # An argument, not a variable: this CMake's gtest_discover_tests keeps
      # only the first variable of an ENVIRONMENT list.
      EXTRA_ARGS --nephelon-test-engine=postgresql
      PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
                 FIXTURES_REQUIRED postgres_cluster
                 TIMEOUT 120)
  endif()
endfunction()

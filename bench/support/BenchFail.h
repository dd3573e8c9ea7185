#pragma once
// How a benchmark gives up: a line on standard error named after the
// program, and exit status 1; and the same for an sqlite3 call that failed.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>

namespace nephelon::bench {

[[noreturn]] inline void fail(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
  std::exit(1);
}

// Gives up unless rc is one of sqlite3's successes.
inline void check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  fail(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace nephelon::bench

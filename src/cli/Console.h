#pragma once
// Writing to the terminal from the commands: one line at a time, UTF-8,
// flushed so that lines of standard output and standard error keep their
// order when both go to one place. Exit statuses every command shares.

#include <QString>
#include <cstdio>

namespace nephelon {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

inline void printLine(std::FILE* out, const QString& text) {
  std::fprintf(out, "%s\n", text.toUtf8().constData());
  std::fflush(out);
}

}  // namespace nephelon

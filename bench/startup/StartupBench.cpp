// Times whole processes: each command line given after the reference is
// run in turns with it, --runs times, and its median wall time and its
// highest peak resident memory (the kernel's count of the process, after it
// ended) are printed against the reference's.
//
//   startup_bench --runs N REFERENCE -- COMMAND... [-- COMMAND...]
//
// Each COMMAND is a program and its arguments; standard output and error
// go to /dev/null, and a command that exits other than 0 fails the bench.

#include "support/BenchFail.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Sample {
  double ms = 0;
  long peakKb = 0;
};

using nephelon::bench::fail;

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Sample runOnce(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const double start = nowMs();
  const pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) fail("wait failed");
  const double ms = nowMs() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("\"" + command.front() + " ...\" did not exit 0");
  return {ms, usage.ru_maxrss};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The program by its name alone: the folder says nothing.
    const std::string word = i == 0 ? words[i].substr(words[i].rfind('/') + 1) : words[i];
    out += (i ? " " : "") + (word.size() > 24 ? word.substr(word.rfind('/') + 1) : word);
  }
  return out;
}

}  // namespace

int main(int argc, char* argv[]) {
  int runs = 21;
  std::vector<std::vector<std::string>> commands(1);
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (word == "--") {
      commands.emplace_back();
    } else {
      commands.back().push_back(word);
    }
  }
  if (commands.size() < 2 || commands.front().empty() || runs < 1) {
    fail("usage: startup_bench --runs N REFERENCE -- COMMAND... [-- COMMAND...]");
  }
  const std::vector<std::string>& reference = commands.front();
  for (std::size_t c = 1; c < commands.size(); ++c) {
    std::vector<double> ours;
    std::vector<double> theirs;
    long oursPeak = 0;
    long theirsPeak = 0;
    for (int r = 0; r < runs; ++r) {
      const Sample a = runOnce(commands[c]);
      const Sample b = runOnce(reference);
      ours.push_back(a.ms);
      theirs.push_back(b.ms);
      oursPeak = std::max(oursPeak, a.peakKb);
      theirsPeak = std::max(theirsPeak, b.peakKb);
    }
    const double m = median(ours);
    const double h = median(theirs);
    std::printf("%-40s %6.1f ms %6.1f MiB   %s %5.1f ms %5.1f MiB   ratio %.2f (goals: within 2, under 15 MiB)\n",
                joined(commands[c]).c_str(), m, static_cast<double>(oursPeak) / 1024.0, joined(reference).c_str(), h,
                static_cast<double>(theirsPeak) / 1024.0, m / h);
  }
  return 0;
}

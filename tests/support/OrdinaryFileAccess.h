#pragma once
// Folder permissions do not stop root: for as long as it lives, this makes
// the thread's file access that of an ordinary user (nobody), so a locked
// folder refuses new files in a test run as root too. Outside root it does
// nothing: the run's own user is ordinary already.

#include <sys/fsuid.h>
#include <unistd.h>

namespace nephelon::testing {

class OrdinaryFileAccess {
 public:
  OrdinaryFileAccess() {
    if (::geteuid() == 0) (void)::setfsuid(kNobody);
  }
  ~OrdinaryFileAccess() {
    if (::geteuid() == 0) (void)::setfsuid(0);
  }
  OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
  OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
};

}  // namespace nephelon::testing

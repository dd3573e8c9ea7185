#pragma once
// An error sink in front of another Env's reporter that can hold reports
// back for a while: the refresh cycle's quiet retries of a source whose
// failure has been reported already for that cycle.
//
// Single-threaded; a Hold lives on the stack of the work it quiets.

#include "core/Env.h"

namespace nephelon {

class ReportGate final : public ErrorSink {
 public:
  // Reports pass on to to.reportError, which outlives the gate.
  explicit ReportGate(const Env& to) : to_(to) {}

  void reportError(const QString& message) override {
    if (!quiet_) to_.reportError(message);
  }

  // Holds every report back for as long as it lives, when quiet is true.
  class Hold {
   public:
    Hold(ReportGate& gate, bool quiet) : gate_(gate), was_(gate.quiet_) { gate_.quiet_ = was_ || quiet; }
    ~Hold() { gate_.quiet_ = was_; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    ReportGate& gate_;
    bool was_;
  };

 private:
  const Env& to_;
  bool quiet_ = false;
};

}  // namespace nephelon

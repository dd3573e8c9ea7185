#pragma once
// The seam between the logic and the platform: the clock, the user
// interface and the error reporter. Objects receive an Env& and keep it; the
// three parts it refers to outlive every object that holds it.
//
// The reporter can be replaced after construction because the real one needs
// the settings, which themselves report load errors through this Env.

#include "core/Clock.h"
#include "core/ErrorSink.h"
#include "core/UserInterface.h"

namespace nephelon {

class Env {
 public:
  Env(Clock& clock, UserInterface& ui, ErrorSink& errors) : clock_(&clock), ui_(&ui), errors_(&errors) {}

  [[nodiscard]] Clock& clock() const { return *clock_; }
  [[nodiscard]] UserInterface& ui() const { return *ui_; }
  void reportError(const QString& message) const { errors_->reportError(message); }
  void reportError(const QString& title, const QString& description) const {
    errors_->reportError(errorMessage(title, description));
  }
  void installErrorSink(ErrorSink& errors) { errors_ = &errors; }

 private:
  Clock* clock_;
  UserInterface* ui_;
  ErrorSink* errors_;
};

}  // namespace nephelon

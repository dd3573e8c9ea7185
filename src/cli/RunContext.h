#pragma once
// Everything one run of a command needs: the clock, the console user
// interface, the settings (store and holder), the mailer and the error
// reporter, wired together in the order start-up requires (the reporter
// needs the settings, and loading the settings may already report).

#include "app/ConsoleUserInterface.h"
#include "app/CurlMailer.h"
#include "app/ErrorReporter.h"
#include "core/Clock.h"
#include "core/Env.h"
#include "prefs/SettingsHolder.h"
#include "prefs/SettingsStore.h"

#include <QString>
#include <memory>

namespace nephelon {

class RunContext {
 public:
  // configPath empty: the user's own settings file. timeFactor above 1 runs
  // the clock that much faster (for the memory benchmark only).
  explicit RunContext(const QString& configPath, double timeFactor = 1.0);

  // Loads the settings; their failure has been reported when it returns false.
  [[nodiscard]] bool loadSettings();

  // For a command on the primary database: loads the settings unless that
  // was done, and returns the primary database's path; the empty text, after
  // telling the user how to set one, when none is set.
  [[nodiscard]] QString primaryDatabaseFor(const QString& command);
  // A run without a window is unattended whatever the settings say (in
  // memory only: nothing is saved), and keeps its errors on standard error.
  void goUnattended();
  // An attended run shows its errors on the terminal already (as boxes); an
  // unattended one writes them to the log, and here to standard error too.
  void showErrorsOnTerminal();

  [[nodiscard]] const Env& env() const { return env_; }
  [[nodiscard]] SettingsHolder& settings() { return settings_; }
  [[nodiscard]] SettingsStore& store() { return store_; }
  [[nodiscard]] ErrorReporter& reporter() { return reporter_; }

 private:
  // Reports that arrive before the reporter is installed go to standard error.
  class EarlySink final : public ErrorSink {
   public:
    void reportError(const QString& message) override;
  };

  std::unique_ptr<Clock> clock_;
  ConsoleUserInterface ui_;
  EarlySink early_;
  Env env_;
  SettingsStore store_;
  SettingsHolder settings_;
  CurlMailer mailer_;
  ErrorReporter reporter_;
};

}  // namespace nephelon

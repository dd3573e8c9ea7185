#pragma once
// Everything one run of a command needs: the clock, the console user
// interface, the settings (the file's store, the run's settings, their
// mapper and the preferences presenter), the mailer and the error reporter,
// wired together in the order start-up requires (the reporter needs the
// settings, and loading the settings may already report).

#include "app/ConsoleUserInterface.h"
#include "app/CurlMailer.h"
#include "app/ErrorReporter.h"
#include "cli/Drawing.h"
#include "cli/Network.h"
#include "core/Clock.h"
#include "core/Env.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"

#include <QString>
#include <memory>

namespace nephelon {

class RunContext {
 public:
  // configPath empty: the user's own settings file. timeFactor above 1 runs
  // the clock that much faster (for the memory benchmark only). ui, when
  // given, is asked instead of the console (the window's dialogs); it must
  // outlive the context.
  explicit RunContext(const QString& configPath, double timeFactor = 1.0, UserInterface* ui = nullptr);

  // Loads the settings as creating the preferences would, without the
  // exports list unless fill says so (the window); their failure
  // has been reported when it returns false. There is
  // no window to show what goes wrong meanwhile, so it goes to the error
  // log (the default one until the settings name another) and to standard
  // error. Afterwards errors show on standard error whatever Unattended
  // says: as boxes when attended, and also beside the log when unattended.
  [[nodiscard]] bool loadSettings(PreferencesPresenter::Fill fill = PreferencesPresenter::Fill::SettingsOnly);
  // The favourites whose pictures a cycle writes, read from the primary
  // database at the first call (a failure is reported, and the list is
  // empty).
  [[nodiscard]] const FavouriteExports& exports();

  // For a command on the primary database: loads the settings unless that
  // was done, and returns the primary database's path; the empty text when
  // there is none, after saying why (no settings file, or none set in it).
  [[nodiscard]] QString primaryDatabaseFor(const QString& command);
  // For --headless and --once: loads the settings and goes unattended.
  // False, after saying why on standard error, when there is no settings
  // file or the settings did not load completely: an unattended run with
  // half of them would quietly not log.
  [[nodiscard]] bool settingsForUnattendedRun(const QString& command);
  // A run without a window is unattended whatever the settings say (in
  // memory only: nothing is saved), and keeps its errors on standard error.
  void goUnattended();

  [[nodiscard]] const Env& env() const { return env_; }
  [[nodiscard]] Settings& settings() { return settings_; }
  [[nodiscard]] PreferencesPresenter& preferences() { return preferences_; }
  [[nodiscard]] SettingsStore& store() { return store_; }
  [[nodiscard]] ErrorReporter& reporter() { return reporter_; }
  [[nodiscard]] SettingsMapper& mapper() { return mapper_; }
  [[nodiscard]] Mailer& mailer() { return mailer_; }

  // The drawing parts, in the drawing program; none in the command program,
  // which hands the command lines that draw to the other before they run.
  void setDrawing(Drawing* drawing) { drawing_ = drawing; }
  [[nodiscard]] Drawing* drawing() const { return drawing_; }
  // The network parts (cli/Network.h), likewise.
  void setNetwork(Network* network) { network_ = network; }
  [[nodiscard]] Network* network() const { return network_; }
  // A writer of picture files; without the drawing parts, one that refuses
  // every picture, saying where they are written.
  [[nodiscard]] std::unique_ptr<ChartPictureWriter> pictureWriter() const;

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
  Settings settings_;
  SettingsMapper mapper_;
  PreferencesPresenter preferences_;
  bool exportsLoaded_ = false;
  CurlMailer mailer_;
  ErrorReporter reporter_;
  Drawing* drawing_ = nullptr;
  Network* network_ = nullptr;
};

}  // namespace nephelon

#include "cli/RunContext.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace nephelon {

namespace {

std::unique_ptr<Clock> makeClock(double timeFactor) {
  if (timeFactor > 1.0) return std::make_unique<AcceleratedClock>(timeFactor);
  return std::make_unique<SystemClock>();
}

}  // namespace

void RunContext::EarlySink::reportError(const QString& message) {
  std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

RunContext::RunContext(const QString& configPath, double timeFactor)
    : clock_(makeClock(timeFactor)),
      env_(*clock_, ui_, early_),
      store_(configPath.isEmpty() ? SettingsStore::defaultPath() : configPath),
      settings_(env_, store_),
      reporter_(env_, settings_, mailer_) {
  env_.installErrorSink(reporter_);
}

bool RunContext::loadSettings() {
  const bool loaded = settings_.loadSettings();
  // The default error log lives in the user's data folder, which a new
  // installation may not have yet; an entry into a missing folder is lost.
  const QString log = settings_.text(SettingsHolder::ErrorLog);
  if (!log.isEmpty() && log == SettingsHolder::defaultErrorLog()) QDir().mkpath(QFileInfo(log).absolutePath());
  return loaded;
}

QString RunContext::primaryDatabaseFor(const QString& command) {
  if (!settings_.hasLoaded()) (void)loadSettings();  // a failure has been reported
  const QString path = settings_.PrimaryDB();
  if (path.isEmpty()) {
    std::fprintf(stderr,
                 "nephelon %s: no primary database is set (setting Data/Database in %s).\n"
                 "Make one with \"nephelon create-db FILE\", then set Database=FILE in the [Data] section of "
                 "that settings file, or choose it in Preferences.\n",
                 command.toUtf8().constData(), store_.fileName().toUtf8().constData());
  }
  return path;
}

void RunContext::goUnattended() {
  settings_.setCheck(SettingsHolder::Unattended, true);
  reporter_.alsoToStandardError(stderr);
}

void RunContext::showErrorsOnTerminal() {
  if (settings_.check(SettingsHolder::Unattended)) reporter_.alsoToStandardError(stderr);
}

}  // namespace nephelon

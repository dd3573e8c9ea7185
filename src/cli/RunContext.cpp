#include "cli/RunContext.h"

#include "cli/Console.h"

#include <QDir>
#include <QFileInfo>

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

RunContext::RunContext(const QString& configPath, double timeFactor, UserInterface* ui)
    : clock_(makeClock(timeFactor)),
      env_(*clock_, ui != nullptr ? *ui : ui_, early_),
      // Absolute, so that every message names the file wherever it is read.
      store_(configPath.isEmpty() ? SettingsStore::defaultPath() : QFileInfo(configPath).absoluteFilePath()),
      mapper_(env_, store_),
      preferences_(env_, settings_, mapper_),
      reporter_(env_, settings_, mailer_) {
  env_.installErrorSink(reporter_);
}

bool RunContext::loadSettings(PreferencesPresenter::Fill fill) {
  // The default error log lives in the user's data folder, which a new
  // installation may not have yet; an entry into a missing folder is lost.
  const QString defaultLog = SettingsMapper::defaultErrorLog();
  QDir().mkpath(QFileInfo(defaultLog).absolutePath());
  settings_.misc().errorLog = defaultLog;
  reporter_.treatAsUnattended(true);
  reporter_.alsoToStandardError(stderr);
  const bool loaded = preferences_.loadAtCreation(fill);
  exportsLoaded_ = fill == PreferencesPresenter::Fill::Dialog;
  reporter_.treatAsUnattended(false);
  // Attended, the console's boxes are on standard error already.
  if (!settings_.misc().unattended) reporter_.alsoToStandardError(nullptr);
  return loaded;
}

const FavouriteExports& RunContext::exports() {
  if (!exportsLoaded_) {
    exportsLoaded_ = true;
    (void)preferences_.loadExports();  // a failure is reported; the list stays empty
  }
  return preferences_.exports();
}

QString RunContext::primaryDatabaseFor(const QString& command) {
  if (!preferences_.hasLoaded()) (void)loadSettings();  // a failure has been reported
  const QString path = settings_.data().database;
  if (!path.isEmpty()) return path;
  switch (store_.fileState()) {
    case SettingsStore::FileState::Unreadable:
      break;  // the load said so
    case SettingsStore::FileState::Missing:
      printLine(stderr, QStringLiteral("nephelon %1: %2.\n"
                                       "Make a database with \"nephelon create-db FILE\", then write a [Data] "
                                       "section with the line Database=FILE into that settings file, or choose "
                                       "the database in Preferences.")
                            .arg(command, store_.readProblem()));
      break;
    case SettingsStore::FileState::Read:
      printLine(stderr, QStringLiteral("nephelon %1: no primary database is set (setting Data/Database in %2).\n"
                                       "Make one with \"nephelon create-db FILE\", then set Database=FILE in the "
                                       "[Data] section of that settings file, or choose it in Preferences.")
                            .arg(command, store_.fileName()));
      break;
  }
  return path;
}

bool RunContext::settingsForUnattendedRun(const QString& command) {
  const bool loaded = loadSettings();
  if (store_.fileState() == SettingsStore::FileState::Missing) {
    printLine(stderr, QStringLiteral("nephelon %1: %2").arg(command, store_.readProblem()));
    return false;
  }
  if (!loaded) {
    printLine(stderr, QStringLiteral("nephelon %1: the settings in %2 did not load completely (the error above "
                                     "says where); not running with half of them")
                          .arg(command, store_.fileName()));
    return false;
  }
  goUnattended();
  return true;
}

void RunContext::goUnattended() {
  settings_.misc().unattended = true;
  reporter_.alsoToStandardError(stderr);
}

namespace {

// The command program's writer: it is never asked for a picture, since the
// command lines that write one run in the drawing program.
class NoPictures final : public ChartPictureWriter {
 public:
  Status writePicture(const ChartModel& /*chart*/, const QString& path) override {
    return Error(ErrorKind::Other, QStringLiteral("%1: pictures are written by nephelon-draw").arg(path));
  }
};

}  // namespace

std::unique_ptr<ChartPictureWriter> RunContext::pictureWriter() const {
  if (drawing_ != nullptr) return drawing_->pictureWriter();
  return std::make_unique<NoPictures>();
}

}  // namespace nephelon

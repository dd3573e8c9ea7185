/*
 * Holds one settings file in memory and answers reads from that copy, while each write changes the
 * copy and also joins a queue. Nothing reaches the disk until sync, which replays the queue over a
 * fresh read of the file and then adopts the result as the new copy.
 */
#include "prefs/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace nephelon {

namespace {

struct FileRead {
  SettingsStore::FileState state;
  QByteArray bytes;
  QString why;
};

FileRead readFile(const QString& path) {
  using State = SettingsStore::FileState;
  const QFileInfo info(path);
  if (!info.exists()) return {State::Missing, {}, QStringLiteral("there is no such file")};
  if (info.isDir()) return {State::Unreadable, {}, QStringLiteral("it is a folder")};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {State::Unreadable, {}, file.errorString()};
  QByteArray bytes = file.readAll();
  // readAll gives no sign of failure itself, so a read cut short would otherwise pass for the
  // whole file.
  if (file.error() != QFileDevice::NoError) return {State::Unreadable, {}, file.errorString()};
  return {State::Read, std::move(bytes), QString()};
}

}  // namespace

QString SettingsStore::defaultPath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Nephelon/Nephelon.conf");
}

SettingsStore::SettingsStore() : SettingsStore(defaultPath()) {}

SettingsStore::SettingsStore(const QString& path) : path_(path) {
  FileRead found = readFile(path_);
  state_ = found.state;
  why_ = std::move(found.why);
  file_ = SettingsFile(found.bytes);
}

QString SettingsStore::readProblem() const {
  // A missing file gets a text too, not just an unreadable one.
  if (state_ == FileState::Read) return QString();
  return QStringLiteral("cannot read the settings file %1: %2").arg(path_, why_);
}

QString SettingsStore::read(const QString& section, const QString& key, const QString& fallback) const {
  return file_.value(section, key).value_or(fallback);
}

void SettingsStore::write(const QString& section, const QString& key, const QString& value) {
  file_.setValue(section, key, value);
  // Kept in call order, so of two writes to one key the later wins in the replay.
  pending_.push_back({section, key, value});
}

bool SettingsStore::sync() {
  if (pending_.empty()) return true;
  // The file as it is now, so that an edit made by hand while the program
  // ran is kept; one that cannot be read is never replaced.
  FileRead now = readFile(path_);
  if (now.state == FileState::Unreadable) return false;
  SettingsFile updated(now.bytes);
  for (const Write& w : pending_) updated.setValue(w.section, w.key, w.value);

  (void)QDir().mkpath(QFileInfo(path_).absolutePath());  // a failure shows when the file is opened
  // QSaveFile writes to a temporary file and replaces the target at commit; a return before that
  // leaves the old file whole.
  QSaveFile out(path_);
  if (!out.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = updated.bytes();
  if (out.write(bytes) != bytes.size() || !out.commit()) return false;

  // Reached only after the commit: a failed sync keeps the queue, and the next call tries it
  // again.
  file_ = std::move(updated);
  pending_.clear();
  state_ = FileState::Read;
  why_.clear();
  return true;
}

}  // namespace nephelon

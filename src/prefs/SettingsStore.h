#pragma once
// The per-user settings store: string values addressed by section and key,
// kept in one INI file that people edit by hand (SettingsFile says how its
// lines are read: the text after the first "=", blanks trimmed, nothing else
// removed; names match without regard to case; comments are kept). Every
// value goes in and comes out as a string; numbers are the callers' business.
//
// The file is read once, when the store is made. Writes are held in memory
// until sync(), which reads the file again, puts the writes into it (so what
// someone changed by hand in the meantime stays) and reports whether that
// reached the disk. A store is not shared between threads.
//
// Qt's own INI format is not used: it takes ";" as a comment anywhere,
// "\" as an escape and strips quotes. Nor a QSettings custom format: on
// Linux Qt matches its keys with case only and hands the writer a sorted
// map, which loses the file's comments and order.

#include "prefs/SettingsFile.h"

#include <QString>
#include <utility>
#include <vector>

namespace nephelon {

class SettingsStore {
 public:
  // How the file was found when the store was made.
  enum class FileState { Read, Missing, Unreadable };

  // The user's own file: Nephelon/Nephelon.conf in the XDG config folder
  // ($XDG_CONFIG_HOME, else ~/.config).
  [[nodiscard]] static QString defaultPath();

  // The store of the user's own file.
  SettingsStore();
  // The store of another file (the --config option, tests). The file need not
  // exist; it is created, with its folder, at the first sync with writes.
  explicit SettingsStore(const QString& path);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Path of the file behind the store.
  [[nodiscard]] QString fileName() const { return path_; }

  [[nodiscard]] FileState fileState() const { return state_; }
  // "cannot read the settings file FILE: why" when it is missing or cannot
  // be read (a folder, no permission); empty when it was read.
  [[nodiscard]] QString readProblem() const;

  // The value of section/key, or fallback when the key is absent.
  [[nodiscard]] QString read(const QString& section, const QString& key, const QString& fallback) const;
  // The keys of section, in the file's order (those written since
  // included).
  [[nodiscard]] QStringList keys(const QString& section) const { return file_.keys(section); }
  // Creates or replaces section/key (in memory until sync()).
  void write(const QString& section, const QString& key, const QString& value);

  // Writes what is pending to the file; false when it could not be written
  // (the values stay in memory, are read back as written and go to the file
  // at the next sync that works).
  [[nodiscard]] bool sync();

 private:
  struct Write {
    QString section;
    QString key;
    QString value;
  };

  QString path_;
  FileState state_ = FileState::Missing;
  QString why_;  // what the system said when the file could not be read
  SettingsFile file_;
  std::vector<Write> pending_;
};

}  // namespace nephelon

#pragma once
// The per-user settings store: string values addressed by section and key,
// kept in one INI file. Every value goes in and comes out as a string; numbers
// are the callers' business.
//
// Writes are held in memory until sync(), which reports whether they reached
// the disk. A store is not shared between threads.

#include <QString>
#include <memory>

class QSettings;

namespace nephelon {

class SettingsStore {
 public:
  // The user's own file: Nephelon/Nephelon.conf in the XDG config folder
  // ($XDG_CONFIG_HOME, else ~/.config).
  [[nodiscard]] static QString defaultPath();

  // The store of the user's own file.
  SettingsStore();
  // The store of another file (the --config option, tests). The file need not
  // exist; it is created, with its folder, at the first sync with writes.
  explicit SettingsStore(const QString& path);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Path of the file behind the store.
  [[nodiscard]] QString fileName() const;

  // The value of section/key, or fallback when the key is absent.
  [[nodiscard]] QString read(const QString& section, const QString& key,
                             const QString& fallback) const;
  // Creates or replaces section/key (in memory until sync()).
  void write(const QString& section, const QString& key, const QString& value);

  // Writes what is pending to the file; false when it could not be written
  // (the values stay in memory and are read back as written).
  [[nodiscard]] bool sync();

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace nephelon

#include "prefs/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

namespace nephelon {

namespace {

QString keyPath(const QString& section, const QString& key) {
  return section + QLatin1Char('/') + key;
}

}  // namespace

QString SettingsStore::defaultPath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Nephelon/Nephelon.conf");
}

SettingsStore::SettingsStore() : SettingsStore(defaultPath()) {}

SettingsStore::SettingsStore(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::fileName() const { return settings_->fileName(); }

QString SettingsStore::read(const QString& section, const QString& key,
                            const QString& fallback) const {
  const QVariant value = settings_->value(keyPath(section, key), fallback);
  // An unquoted value with commas, typed by hand into the file, comes back as
  // a list; the store only knows strings, so it is put back together.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  return value.toString();
}

void SettingsStore::write(const QString& section, const QString& key, const QString& value) {
  settings_->setValue(keyPath(section, key), value);
}

bool SettingsStore::sync() {
  // QSettings keeps the first error it ever met, so after one failed write
  // (or one unreadable line in the file) its status says nothing about the
  // next write. The pending values live in the file's shared in-memory copy,
  // so a fresh QSettings on the same file writes them and reports on this
  // write alone. If that fresh object re-read the file and found a damaged
  // line, the write may still have worked: a second try then re-reads the
  // file only if the first one did not replace it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    QSettings writer(settings_->fileName(), QSettings::IniFormat);
    writer.sync();
    switch (writer.status()) {
      case QSettings::NoError:
        return true;
      case QSettings::AccessError:
        return false;
      case QSettings::FormatError:
        break;
    }
  }
  return false;
}

}  // namespace nephelon

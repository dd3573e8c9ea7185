/*
 * Works out paths from the environment and the folders present at the call, and creates none of
 * them.
 */
#include "core/StateFolder.h"

#include <QDir>
#include <QFileInfo>

namespace nephelon {

QString stateFolder() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/state");
  return base + QStringLiteral("/Nephelon");
}

QString canonicalSettingsPath(const QString& path) {
  const QFileInfo file(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  // canonicalFilePath() gives an empty text for a missing file, hence the check first.
  if (file.exists()) return file.canonicalFilePath();
  // Resolve the nearest folder that exists, and keep the rest as written.
  QString rest = file.fileName();
  QFileInfo folder(file.absolutePath());
  // With /a/link leading to /b, /a/link/new/x.ini stops at /a/link with rest "new/x.ini" and gives
  // /b/new/x.ini.
  while (!folder.exists() && !folder.isRoot()) {
    rest = folder.fileName() + QLatin1Char('/') + rest;
    folder = QFileInfo(folder.absolutePath());
  }
  const QString base = folder.exists() ? folder.canonicalFilePath() : folder.absoluteFilePath();
  return QDir::cleanPath(base + QLatin1Char('/') + rest);
}

}  // namespace nephelon

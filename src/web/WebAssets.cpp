/*
 * Loads the embedded web files into a hash once, at construction, each with a content type chosen
 * by its suffix. Later lookups only read that hash.
 */
#include "web/WebAssets.h"

#include <QDirIterator>
#include <QFile>

namespace nephelon {

namespace {

// Where web/CMakeLists.txt puts them among the program's resources.
const QString kRoot = QStringLiteral(":/nephelon/web/assets/");

QByteArray contentTypeOf(const QString& name) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The comparison heeds case, so a name ending in .PNG gets the general type below.
  for (const auto& [suffix, type] : kTypes) {
    if (name.endsWith(QLatin1String(suffix))) return type;
  }
  return "application/octet-stream";
}

}  // namespace

WebAssets::WebAssets() {
  QDirIterator files(kRoot, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;  // a resource always opens
    // The root ends in a slash, so :/nephelon/web/assets/images/sun.svg is stored as
    // images/sun.svg, the form find() expects.
    const QString name = path.mid(kRoot.size());
    assets_.insert(name, Asset{file.readAll(), contentTypeOf(name)});
  }
}

// The pointer leads into the hash, which stays unchanged after construction, so it is good as long
// as this object lives.
const WebAssets::Asset* WebAssets::find(const QString& name) const {
  const auto found = assets_.constFind(name);
  return found != assets_.constEnd() ? &found.value() : nullptr;
}

}  // namespace nephelon

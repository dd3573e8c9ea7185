#pragma once
// The web page's static files, embedded in the program at build time (the
// page's script and style, dygraphs, the weather pictures) and served at
// /assets/NAME. Nothing is read from disk at request time: a name is found
// among the embedded files by exact match or not at all.
//
// Built once from the resources and read-only after, so safe from any thread.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace nephelon {

class WebAssets {
 public:
  struct Asset {
    QByteArray bytes;
    QByteArray contentType;
  };

  WebAssets();

  // The asset named as after "/assets/" ("dygraph.min.js",
  // "images/sun.svg"); null when there is none.
  [[nodiscard]] const Asset* find(const QString& name) const;

 private:
  QHash<QString, Asset> assets_;
};

}  // namespace nephelon

#pragma once
// The history graph of a benchmark over its database: a settings file of its
// own that names the database (written anew), the settings read from it, the
// graph with the program's picture writer, and a host without a window that
// holds the given sources of the database, attached.

#include "graph/DetachedGraphHost.h"
#include "graph/HistoryGraph.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "render/ChartPictureFile.h"
#include "sources/SourceTable.h"

#include <QFile>
#include <vector>

namespace nephelon::bench {

class BenchGraph {
 public:
  BenchGraph(const Env& env, const QString& settingsPath, const QString& database, const std::vector<qint32>& sources)
      : store_(written(settingsPath, database)), settings_(read(env, store_)), graph(env, settings_, pictures_) {
    for (const qint32 id : sources) {
      auto source = loadSource(env, database, id);
      if (!source) {
        loaded_ = false;
        continue;
      }
      host.loadedSources().add(QString::number(id), std::move(*source));
    }
    graph.attach(host);
  }

  // False when a source could not be read.
  [[nodiscard]] bool loaded() const { return loaded_; }

 private:
  static const QString& written(const QString& path, const QString& database) {
    QFile::remove(path);
    SettingsStore store(path);
    store.write(QStringLiteral("Data"), QStringLiteral("Database"), database);
    store.write(QStringLiteral("Misc"), QStringLiteral("FirstRun"), QStringLiteral("False"));
    (void)store.sync();
    return path;
  }
  static Settings read(const Env& env, SettingsStore& store) {
    Settings settings;
    SettingsMapper mapper(env, store);
    (void)mapper.load(settings);
    return settings;
  }

  SettingsStore store_;
  Settings settings_;
  ChartPictureFile pictures_;
  bool loaded_ = true;

 public:
  HistoryGraph graph;
  DetachedGraphHost host;
};

}  // namespace nephelon::bench

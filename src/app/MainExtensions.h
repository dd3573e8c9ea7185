#pragma once
// What start-up and the refresh cycle ask of the parts that draw: the
// history graph (graph/GraphOperations.h) and the tray icon. A run without
// a window, which has no graph and no tray, uses the quiet implementations
// below, whose redraw always succeeds so the cycle moves on. And whom the
// cycle tells of each reading (ReadingObserver), by default no one.

#include "core/DateTime.h"
#include "core/Reading.h"
#include "sources/Source.h"
#include "graph/GraphOperations.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace nephelon {

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void install() = 0;
  // 0 idle, 1 reading the shown source, 2 logging or drawing.
  virtual void setTrayState(int state) = 0;
  // The tip shown over the icon (the cycle's state in a line).
  virtual void setTip(const QString& tip) = 0;
  virtual void remove() = 0;
};

// Told on the cycle's thread, which it must not hold up: currentRead each
// time a source's current-data file yielded a reading, staleChecked when
// the cycle (or --once) has judged whether that file is stale before
// logging it, readingLogged once that reading is stored in the History.
class ReadingObserver {
 public:
  virtual ~ReadingObserver() = default;
  virtual void currentRead(const Source&, const Reading&) {}
  virtual void staleChecked(const Source&, bool /*stale*/) {}
  virtual void readingLogged(const Source&, const Reading&) {}
};

class NoGraph final : public GraphOperations {
 public:
  void loadFavouritesMenu() override {}
  void applyScreenColours(qint32, qint32) override {}
  void prepareGraph() override {}
  [[nodiscard]] std::optional<qint32> firstFavourite() const override { return std::nullopt; }
  [[nodiscard]] bool loadFav(qint32) override { return true; }
  [[nodiscard]] bool refreshGraph() override { return true; }
  [[nodiscard]] bool exportGraphPicture(int) override { return true; }
};

class NoTray final : public TrayIcon {
 public:
  void install() override {}
  void setTrayState(int) override {}
  void setTip(const QString&) override {}
  void remove() override {}
};

}  // namespace nephelon

#pragma once
// What start-up and the refresh cycle ask of the parts that draw: the
// history graph with its favourites and picture export, and the tray icon.
// The window implements them; a run without a window, which has no graph
// and no tray, uses the quiet implementations below, whose redraw always
// succeeds so the cycle moves on.

#include "core/DateTime.h"

#include <QtGlobal>
#include <optional>

namespace nephelon {

class GraphOperations {
 public:
  virtual ~GraphOperations() = default;
  // Builds the favourites menu from the Favorites table if it is not built yet.
  virtual void loadFavouritesMenu() = 0;
  // The screen colour scheme for the on-screen charts.
  virtual void applyScreenColours(qint32 fontColour, qint32 backColour) = 0;
  virtual void prepareGraph() = 0;
  // The first favourite of the menu, if the menu holds one.
  [[nodiscard]] virtual std::optional<qint32> firstFavourite() const = 0;
  [[nodiscard]] virtual bool loadFav(qint32 favID) = 0;
  [[nodiscard]] virtual bool refreshGraph() = 0;
  [[nodiscard]] virtual bool exportGraphPicture(int pictureNumber) = 0;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void install() = 0;
  // 0 idle, 1 reading the shown source, 2 logging or drawing.
  virtual void setTrayState(int state) = 0;
  virtual void remove() = 0;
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
  void remove() override {}
};

}  // namespace nephelon

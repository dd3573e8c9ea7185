#pragma once
// What start-up and the refresh cycle ask of the history graph: its
// favourites, its drawing and its picture export. The history graph
// implements it; a run without a graph uses a quiet implementation whose
// redraw always succeeds, so the cycle moves on.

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

}  // namespace nephelon

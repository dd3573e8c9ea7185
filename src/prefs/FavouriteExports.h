#pragma once
// The favourites and whether the cycle writes the picture of each: the
// exports list of the preferences. It is read from the Favorites table of
// the primary database when the preferences are made at start-up and again
// each time the preferences dialog opens, in FavID order, so a favourite
// added, renamed or deleted during the run is listed as it now is; the cycle
// writes the pictures this list ticks. A tick changed in the preferences is
// written back to its row by writeExported.
//
// The Env must outlive the list.

#include "core/Env.h"

#include <QString>
#include <cstddef>
#include <vector>

namespace nephelon {

class FavouriteExports {
 public:
  struct Entry {
    QString name;            // FavName
    qint32 favouriteId = 0;  // FavID
    bool exported = false;   // Export
  };

  explicit FavouriteExports(const Env& env) : env_(env) {}

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

  // Reads the list anew: one entry per favourite of primaryDb. False, the
  // list unchanged, when primaryDb is empty; "Load Favs Error: " on a
  // failure, the entries read so far kept. Nothing is written to the database.
  [[nodiscard]] bool load(const QString& primaryDb);
  // The tick of entry i, in the list only; false when there is no such
  // entry or it had that tick already.
  bool setExported(std::size_t i, bool exported);
  // Writes the tick of entry i into its row of primaryDb ("Update Favs
  // Error: " on a failure); the list keeps the tick either way.
  void writeExported(std::size_t i, const QString& primaryDb) const;

 private:
  const Env& env_;
  std::vector<Entry> entries_;
};

}  // namespace nephelon

/*
 * Holds the favourites' ticks in memory and moves them to and from the Favorites table. Storing a
 * changed tick takes two calls: setExported alters the entry, then writeExported writes what the
 * entry holds, both by index into the list as last loaded.
 */
#include "prefs/FavouriteExports.h"

#include "db/Database.h"
#include "db/SqlText.h"

namespace nephelon {

bool FavouriteExports::load(const QString& primaryDb) {
  if (primaryDb.isEmpty()) return false;
  entries_.clear();
  const Status s =
      withDatabase(env_, primaryDb, QStringLiteral("Load Favs Error: "), [&](const Database& db) -> Status {
        auto rs = db.query(QStringLiteral("SELECT * FROM Favorites order by FavID"));
        if (!rs) return rs.failure();
        const RecordSet& r = rs.value();
        while (!r.atEnd()) {
          auto name = r.text("FavName");
          if (!name) return name.failure();
          auto id = r.integer("FavID");
          if (!id) return id.failure();
          auto exported = r.yesNo("Export");
          if (!exported) return exported.failure();
          // Added only once all three columns are read, so a row that fails leaves no partial
          // entry.
          entries_.push_back({name.value(), id.value(), exported.value()});
          if (auto next = r.moveNext(); !next) return next;
        }
        return success();
      });
  return s.ok();
}

bool FavouriteExports::setExported(std::size_t i, bool exported) {
  if (i >= entries_.size() || entries_[i].exported == exported) return false;
  entries_[i].exported = exported;
  return true;
}

void FavouriteExports::writeExported(std::size_t i, const QString& primaryDb) const {
  if (i >= entries_.size() || primaryDb.isEmpty()) return;
  const Entry& entry = entries_[i];
  // Only a yes/no value and an integer enter the statement, so nothing needs quoting. The row is
  // found by FavID, not by its place in the list.
  const QString update = QStringLiteral("UPDATE Favorites SET Export = ") + sqlYesNo(entry.exported) +
                         QStringLiteral(" WHERE FavID = ") + QString::number(entry.favouriteId);
  (void)withDatabase(env_, primaryDb, QStringLiteral("Update Favs Error: "), [&](const Database& db) -> Status {
    auto n = db.execute(update);
    if (!n) return n.failure();
    return success();
  });
}

}  // namespace nephelon

/*
 * Reads the traces first, grouped in a map by favourite ID, then walks the favourites and hands
 * each its group. The first failure in either pass ends the read and is returned instead of a
 * partial list.
 */
#include "graph/FavouriteRows.h"

#include "db/Database.h"

#include <map>

namespace nephelon {

Result<std::vector<FavouriteRow>> readFavouriteRows(const Database& db) {
  std::map<qint32, std::vector<FavouriteTraceRow>> tracesOf;
  // The left join keeps a trace whose source row is gone, with a null SourceName. Rows are
  // appended as they come, so this order is also the order within each favourite.
  auto traces = db.query(QStringLiteral(
      "SELECT T.FavID, T.TraceID, T.SourceID, T.DataType, T.Offset, T.TraceColor, S.SourceName FROM Traces T"
      " LEFT JOIN Sources S ON T.SourceID = S.SourceID ORDER BY T.FavID, T.TraceID"));
  if (!traces) return traces.failure();
  const RecordSet& t = traces.value();
  while (!t.atEnd()) {
    auto fav = t.integer("FavID");
    auto id = t.integer("TraceID");
    auto source = t.integer("SourceID");
    auto type = t.integer("DataType");
    auto offset = t.integer("Offset");
    auto colour = t.integer("TraceColor");
    auto gone = t.isNull("SourceName");
    auto name = t.text("SourceName");
    // All fields are checked together before any value() below is taken.
    if (Status fields = firstFailure(fav, id, source, type, offset, colour, gone, name); !fields)
      return fields.failure();
    tracesOf[fav.value()].push_back({id.value(), source.value(), type.value(), offset.value(), colour.value(),
                                     gone.value() ? std::nullopt : std::optional<QString>(name.value())});
    if (auto next = t.moveNext(); !next) return next.failure();
  }
  std::vector<FavouriteRow> favourites;
  auto favs = db.query(QStringLiteral("SELECT * FROM Favorites order by FavID"));
  if (!favs) return favs.failure();
  const RecordSet& r = favs.value();
  while (!r.atEnd()) {
    auto id = r.integer("FavID");
    auto name = r.text("FavName");
    auto dayOnly = r.yesNo("DayOnly");
    auto range = r.text("DateRange");
    auto exported = r.yesNo("Export");
    if (Status fields = firstFailure(id, name, dayOnly, range, exported); !fields) return fields.failure();
    // A favourite without traces gets an empty list, as operator[] creates the entry. Moving the
    // list out relies on each FavID coming once.
    favourites.push_back(
        {id.value(), name.value(), dayOnly.value(), range.value(), exported.value(), std::move(tracesOf[id.value()])});
    if (auto next = r.moveNext(); !next) return next.failure();
  }
  return favourites;
}

}  // namespace nephelon

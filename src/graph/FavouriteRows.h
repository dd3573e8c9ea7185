#pragma once
// The favourites of a weather database as stored: each Favorites row with
// the Traces rows under it, and each trace's source name from Sources. What
// `nephelon favourite list` prints and the web page lists, read on a
// connection the caller holds. Plain data; nothing is reported here.

#include "core/Result.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace nephelon {

class Database;

struct FavouriteTraceRow {
  qint32 traceID = 0;
  qint32 sourceID = 0;
  qint32 dataType = 0;
  qint32 offset = 0;
  qint32 colour = 0;  // red + 256 green + 65536 blue
  // Missing where the trace's source is no longer in Sources.
  std::optional<QString> sourceName;
};

struct FavouriteRow {
  qint32 favID = 0;
  QString name;
  bool dayOnly = false;
  QString dateRange;
  bool exported = false;
  std::vector<FavouriteTraceRow> traces;  // in TraceID order
};

// The favourites in FavID order. Traces of no favourite are left out.
[[nodiscard]] Result<std::vector<FavouriteRow>> readFavouriteRows(const Database& db);

}  // namespace nephelon

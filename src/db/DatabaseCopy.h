#pragma once
// Copies every table of one weather database into another, SQLite to
// PostgreSQL or back (or between two of a kind): Sources, Favorites,
// Traces, DayDiary and History, keys kept (SourceID, FavID, TraceID).
//
// The target is a weather database made by create-db (its tables and
// indexes there already). The copy streams: the source's rows are read one
// at a time and written in batches, each its own transaction, so memory
// stays flat however large the database. It is idempotent: a row the
// target holds already is left alone (History by source and minute, through
// its unique index; Sources and Favorites by their keys; Traces by favourite
// and trace number; DayDiary by day), so copying again adds nothing, and a
// copy that was stopped half way completes when run again. The daily
// summary of the target is brought up to date at the end.
//
// Reading an SQLite file holds its read lock until the last row: a writer
// of that file (the cycle) waits meanwhile, up to its 5 s, then fails, so
// copy from a database nothing writes to at the time.

#include "core/Result.h"

#include <QString>
#include <functional>
#include <vector>

namespace nephelon {

struct TableRows {
  QString table;
  qint64 from = 0;  // rows in the source
  qint64 to = 0;    // rows in the target, after the copy
};

struct CopyProgress {
  QString table;
  qint64 done = 0;   // rows of this table read so far
  qint64 total = 0;  // rows of this table in the source
};

// The tables in the order they are copied.
[[nodiscard]] const std::vector<QString>& copiedTables();

// Counts of both ends, table by table, once every row is copied. A failure
// names the database and, while writing, the table.
[[nodiscard]] Result<std::vector<TableRows>> copyDatabase(const QString& from, const QString& to,
                                                          const std::function<void(const CopyProgress&)>& progress);

}  // namespace nephelon

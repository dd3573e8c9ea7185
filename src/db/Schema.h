#pragma once
// The weather database: its five tables and how a new one is made.
//
// Tables (columns matched without regard to case):
//   History    one row per reading; the columns in the order 1..19 that the
//              whole-row queries read by position (Pressure ... SourceID).
//              Data columns accept NULL. Indexed on (SourceID, DateRead) and
//              (SourceID, DateText, TimeText), the two duplicate tests; the
//              first index is unique, so a source never holds a minute twice
//              (the writers' inserts leave such a row out: ON CONFLICT DO
//              NOTHING). Databases made before it have a plain index there
//              and rely on the writers' transactions alone.
//   Sources    SourceID is the key the program assigns; Enabled defaults to
//              true, since the program never writes it.
//   Favorites  FavID is assigned by the database (never reused); the yes/no
//              columns default to false, Export included, which the insert
//              of a new favourite leaves out.
//   Traces     the lines of a favourite.
//   DayDiary   one row per day, indexed on DiaryDate.
//   HistoryDays, HistoryDaysStale and History's triggers: the daily summary
//              of History that the max and min summary reads (HistoryDays.h).
// Numbers are REAL, integers and yes/no INTEGER (yes/no 1 or 0, any
// non-zero reads as true), texts TEXT compared without regard to ASCII case
// as the original engine did. Date-time columns (DateRead, DiaryDate) are
// TEXT 'yyyy-mm-dd hh:mm:ss', so BETWEEN and ORDER BY work on the text; a
// CHECK refuses any other form, so an untranslated date can never be stored.
//
// Journal: the rollback journal (journal_mode DELETE) with synchronous=FULL,
// so a committed row survives a power loss. Readers in other processes
// (sqlite3, a second Nephelon) read while the cycle writes; only for the
// few milliseconds of a commit does a reader wait (Database waits up to 5 s).
// A write-ahead log would spare that wait, but every operation here opens
// its own connection, and SQLite folds the log back and removes it each
// time the last connection closes: measured, that made every logged
// reading slower than the rollback journal does. Database sets synchronous
// on every connection, as SQLite does not store it.

#include "core/DateTime.h"
#include "core/Result.h"

#include <QString>
#include <QStringView>

namespace nephelon {

// On PostgreSQL (a connection URI, DatabaseName.h) the same tables, indexes
// and summary, typed alike (double precision, integer, text; see Schema.cpp),
// are made in an existing, empty database in one transaction; a database
// that already holds any of them is refused and left alone.
//
// Makes a new, empty weather database at path. Refuses a path that exists
// (the file is left alone). The database is built in a temporary file in the
// same folder and moved into place without replacing anything, so a failure
// leaves nothing behind and a reader never sees a half-made database.
[[nodiscard]] Status createDatabase(const QString& path);

// The name of History's column at position (0 to 18, the whole-row order);
// empty outside that range.
[[nodiscard]] QString historyColumnName(int position);

// A column name as the tables spell it, for one the server folded to lower
// case ("sourceid" -> "SourceID"); any other name unchanged.
[[nodiscard]] QString spelledColumnName(const QString& folded);

// The stored form of a date-time column: 'yyyy-mm-dd hh:mm:ss' (no quotes).
[[nodiscard]] QString storedDateTime(DateTime value);
// The stored form read back; also 'yyyy-mm-dd' and 'yyyy-mm-dd hh:mm'.
// Anything else is "Type mismatch".
[[nodiscard]] Result<DateTime> parseStoredDateTime(QStringView text);

}  // namespace nephelon

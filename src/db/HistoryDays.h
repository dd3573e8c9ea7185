#pragma once
// The daily summary of History: per source, day and DateText, the smallest
// and the largest value of each number column, when each was first reached,
// and the sum and count of its numbers, so that the max and min summary and
// the records read a year as 365 rows instead of 100,000.
//
//   HistoryDays       SourceID, Day ('yyyy-mm-dd' of DateRead), DateText,
//                     for each number column Min<Column> and Max<Column>
//                     (the values exactly as MIN and MAX of History give
//                     them: the columns have no type, so nothing converts),
//                     Min<Column>Time and Max<Column>Time (the earliest
//                     DateRead of that value), Sum<Column> and
//                     Count<Column> (its integer and real values only;
//                     the sum NULL when there are none);
//                     RainDayStart and RainDayStartTime: RainTotal and
//                     DateRead of the first reading from 09:00 on that has
//                     a number there. The rain of the rain day that ends at
//                     09:00 on a day is its RainDayStart less the day
//                     before's (none below 0, a counter reset), as the
//                     rainfall summary counts it; kept as the counter so a
//                     day's row depends on that day's readings alone.
//                     WindFrom<Point> for the 16 compass points (N, NNE
//                     ... NNW): the sum of WindSpeed over the readings whose
//                     WindDir is exactly that point and whose speed is a
//                     number above 0, as the wind rose counts them; NULL
//                     when there are none.
//   HistoryDaysStale  the (SourceID, Day) pairs whose rows in HistoryDays
//                     no longer match History.
//
// Row triggers on History mark the day of every inserted, deleted or
// updated row as stale, so any program that writes History (the logger,
// the importers, fetch, sqlite3) keeps the summary true; a trigger only
// marks, which keeps a long import fast. This program's writers rebuild the
// stale days just before their commit (refreshStaleDays, from Transaction),
// and a reader takes a stale day from History itself. A row without a
// SourceID or a DateRead is in no day and no summary range, so marks none.
//
// A database made before the summary, or before its latest columns, lacks
// it; buildHistoryDays makes it (again).

#include "core/DateTime.h"
#include "core/Result.h"
#include "db/DatabaseName.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace nephelon {

class Connection;
class Database;

// The statements that make the summary's tables, index and triggers in an
// empty database (createDatabase) or beside History's rows (buildHistoryDays,
// which then marks every day stale).
// In the engine's own dialect (run untranslated: Database::executeNative).
[[nodiscard]] QStringList historyDaysSchema(Engine engine = Engine::SQLite);

// Whether the database has the summary: both tables with every column, the
// three triggers and the (SourceID, DateRead) index it finds days by.
[[nodiscard]] Result<bool> hasHistoryDays(const Database& db);

// Makes the summary in a database that lacks it (one of fewer columns is
// dropped first): the tables and triggers at
// once, every day marked stale, then the days built a few hundred at a time,
// each batch its own transaction with waiting writers let in between, so the
// logger never waits long. progress(done, total) follows each batch. A
// database that has the summary is left alone. Readers are right throughout:
// a day not yet built is stale.
[[nodiscard]] Status buildHistoryDays(const Database& db, const std::function<void(int, int)>& progress);

// Rebuilds the stale days a few hundred a transaction, waiting writers let
// in between, until none is left; left(n) hears the days still stale before
// each batch. Fails when a batch leaves no fewer than the one before.
[[nodiscard]] Status rebuildEveryStaleDay(const Database& db, const std::function<void(int)>& left = {});

// What a reader of the summary alone does first: makes it where it is
// missing (buildHistoryDays, with progress), then rebuilds every stale day.
[[nodiscard]] Status bringHistoryDaysUpToDate(const Database& db, const std::function<void(int, int)>& progress = {});

// Rebuilds the first few hundred stale days inside the connection's open
// transaction (a backlog left by another program goes over several
// commits, so no one commit is held up long). Unless all, a handful of
// stale days is left for readers to take from History: the logger's
// reading would otherwise rebuild its whole day at every commit. Its own failure undoes only its own work (a
// savepoint), so the writer's transaction commits as it would have without it. Nothing to do, or no summary in the
// file: nothing happens.
void refreshStaleDays(Connection& connection, bool all);

// Whether the summary holds a column (the number columns of History).
[[nodiscard]] bool historyDaysHolds(const QString& column);

// The max and min summary's rows, in the statement dialect, with the very
// results of its GROUP BY DateText statement over History: DateTxt,
// DateText, MinData and MaxData of column for the source's readings from
// 00:00 on from's day to 23:59 on to's day (to's day after from's). Days
// before to's are read from HistoryDays unless stale; stale days and to's
// day, cut at 23:59:00 as the statement cuts it, from History.
[[nodiscard]] QString historyDaysMaxMinStatement(const QString& column, qint32 dataID, DateTime from, DateTime to);

}  // namespace nephelon

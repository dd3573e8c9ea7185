#pragma once
// Writes a source's reading as one History row of the primary
// database, unless that source already has a row for the same minute.
//
// Rows always go to the primary database, under the source's own sourceID,
// whatever database the source's summaries read from. The duplicate test and
// the stored DateRead both work to the minute (seconds are dropped), so a
// second call within the same minute inserts nothing and still succeeds.
//
// One connection per call, released before returning; or, for a
// long-running cycle, the server connection it keeps (KeptConnections.h),
// with which a reading survives a server restart between two calls. The
// duplicate test and the insert run in one write transaction taken before
// the test, so two writers at once never both insert the same minute; on a
// database with the unique index of Schema.h, a row the index refuses counts
// as already there.
// The commit is durable (rollback journal, synchronous=FULL): once the call
// has returned true, the row survives a crash of the process.

#include "core/Env.h"
#include "core/Reading.h"

#include <QString>

namespace nephelon {

class KeptConnections;

// True when a row was inserted or one was already there; false for an empty
// primaryDb (nothing reported) or after a failure, reported once as
// "Database Write Error: ".
[[nodiscard]] bool logReading(const Env& env, const QString& primaryDb, qint32 sourceID, const Reading& reading);

// The same, saying which of the two successes it was.
enum class LogOutcome { Inserted, AlreadyThere, Failed };
[[nodiscard]] LogOutcome logReadingOutcome(const Env& env, const QString& primaryDb, qint32 sourceID,
                                           const Reading& reading);
// On the connection kept for primaryDb, when it is a server's.
[[nodiscard]] LogOutcome logReadingOutcome(const Env& env, KeptConnections& kept, const QString& primaryDb,
                                           qint32 sourceID, const Reading& reading);

}  // namespace nephelon

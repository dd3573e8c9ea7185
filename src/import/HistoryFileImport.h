#pragma once
// Fills the History table of the primary database from a station history
// file ("History.txt") or a copied observations table (HistoryLine.h for the
// two layouts).
//
// Every line is read once, streamed; for each record line one duplicate
// test (SourceID, DateText, TimeText) and at most one insert. Lines that are
// no record (those with a number that is not finite among them) and
// readings the source already has are skipped silently. At the end of the
// file "N records imported" is shown in an information box titled
// "Data Import", and the result is true.
//
// Any other failure (the import file or the database missing or locked, a
// statement refused) ends the import: it is reported once as
// "Update Database Error: " CR LF and the description, after the rows read
// before it have been committed (unless the
// failure itself lost them, as a full disk does), with "; N records imported
// and stored before it" added, N being what the database now holds of this
// import. The result is false; the count box is not shown. While the import
// runs, other writers get the lock between its batches (ImportWriter.h).
// An empty importFile or primaryDb
// does nothing and returns false without a word.
//
// The busy pointer shows while the import runs. The year of 13-field lines
// is the year of env's clock at the start of the import.

#include "core/Env.h"
#include "import/ImportProgress.h"

#include <QString>

namespace nephelon {

[[nodiscard]] bool importHistoryFile(const Env& env, const QString& primaryDb, const QString& importFile,
                                     qint32 sourceId, bool tabSeparated);

// The same, telling progress to the callback, which may stop it
// (ImportProgress.h); the result says how it ended and how many rows it
// stored.
[[nodiscard]] ImportResult importHistoryFile(const Env& env, const QString& primaryDb, const QString& importFile,
                                             qint32 sourceId, bool tabSeparated,
                                             const ImportProgressCallback& progress);

}  // namespace nephelon

#pragma once
// Fills the History table of the primary database from the saved source of
// a METAR observations page (MetarPageScanner.h for how the page is read),
// for a source that has no station history export.
//
// Each row of the page gets the duplicate test (SourceID, DateText,
// TimeText) and, when new, the insert. At the end of the file the
// "N records imported" box titled "Data Import" is shown and the result is
// true.
//
// A date heading that matches none of today and the 100 days before shows
// the critical box "Date unable to be read" titled "Nephelon" and ends the
// import without the count; rows stored before it stay, and the result is
// false. Any other failure (the file or the database, a time that is no
// time, the file ending inside a row, a row needing a value never read) is
// reported once as "Update Database Error: " CR LF and the description, with
// the rows before it committed and "; N records imported and stored before
// it" added (as for a history file, HistoryFileImport.h), and the result is
// false. An empty
// importFile or primaryDb does nothing and returns false without a word.
//
// Today is the date of env's clock at the start of the import.

#include "core/Env.h"
#include "import/ImportProgress.h"

#include <QString>

namespace nephelon {

[[nodiscard]] bool importMetarPage(const Env& env, const QString& primaryDb, const QString& importFile,
                                   qint32 sourceId);

// The same, telling progress to the callback, which may stop it
// (ImportProgress.h). An unreadable date heading ends as Failed.
[[nodiscard]] ImportResult importMetarPage(const Env& env, const QString& primaryDb, const QString& importFile,
                                           qint32 sourceId, const ImportProgressCallback& progress);

}  // namespace nephelon

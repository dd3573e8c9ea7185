#pragma once
// The "Import Data" action of the source editor, without the dialog: the
// source type picks the importer. Type 1 ("RSS (xml)") reads a saved METAR
// page; any other type reads a station history file, TAB-separated when the
// type is 0 ("Heavy Weather"), which the station's export always is.
//
// The result is the importer's: true when the whole file was read. The
// importers report and show their own messages through env.

#include "core/Env.h"
#include "import/ImportProgress.h"

#include <QString>

namespace nephelon {

// How a source of a type has its history file read.
struct ImportKind {
  bool metarPage = false;
  bool tabSeparated = false;
};

[[nodiscard]] ImportKind importKindFor(int sourceType);

[[nodiscard]] bool importForSource(const Env& env, const QString& primaryDb, const QString& importFile, qint32 sourceId,
                                   int sourceType);

// The same with progress and a way to stop (ImportProgress.h).
[[nodiscard]] ImportResult importForSource(const Env& env, const QString& primaryDb, const QString& importFile,
                                           qint32 sourceId, int sourceType, const ImportProgressCallback& progress);

}  // namespace nephelon

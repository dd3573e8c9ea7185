#pragma once
// The operations on the Sources table of a weather database.
//
// They follow the shape every operation shares (see db/Database.h
// withDatabase): an empty path does nothing and returns the failure value;
// failures are reported once with the operation's title.
//
// Single-threaded.

#include "core/Env.h"
#include "core/Result.h"
#include "sources/Source.h"
#include "sources/SourceCollection.h"

#include <QString>
#include <optional>
#include <vector>

namespace nephelon {

class Database;
class ListControl;

// Whether name can be a source's name: fetch asks a server for its sources
// by name, and the remote protocol cannot carry a TAB, a CR, an LF or the
// message end "[END]" (matched as the framing does, letter case included)
// inside one. InvalidInput, saying so, when it holds one of them.
[[nodiscard]] Status checkSourceName(const QString& name);

// The keys of the Sources rows in SourceID order, on db as it is.
[[nodiscard]] Result<std::vector<qint32>> sourceKeys(const Database& db);

// The row of key; nothing when there is none or it cannot be read (a NULL
// in a number column). Title "Database Read Error: ".
[[nodiscard]] std::optional<Source> loadSource(const Env& env, const QString& path, qint32 key);
// The same row read on an open connection, reporting nothing: nothing when
// there is no such row, the failure when it cannot be read.
[[nodiscard]] Result<std::optional<Source>> readSource(const Database& db, qint32 key);
// The text a failure of readSource on db's file is reported with, under
// the title loadSource reports with.
[[nodiscard]] const QString& sourceReadErrorTitle();
// Every row read on the open connection db (its file at path), added to
// sources under its key (the enabled ones alone when enabledOnly). A row
// that cannot be read is left out and its failure's text added to unread,
// for the caller to report under sourceReadErrorTitle once the connection
// is released. Fails only when the rows cannot be listed.
[[nodiscard]] Status readSources(const Database& db, const QString& path, bool enabledOnly, SourceCollection& sources,
                                 std::vector<QString>& unread);

// Writes source as the row of key, or, when there is no such row, adds it
// as a new row (addSource) and hands the new key back in key. Title
// "Database Write Error: ".
[[nodiscard]] bool saveSource(const Env& env, const QString& path, Source& source, qint32& key);

// Inserts source as a new row with the next free key (one more than the
// largest, 0 for the first), says so in a "New Source Added" box, and
// returns the key, which it also stores as source.sourceID; -1 on failure,
// source unchanged. Title "Database write Error: ".
[[nodiscard]] qint32 addSource(const Env& env, const QString& path, Source& source);

// Fills list with the sources' names, each carrying its sourceID as item
// data, when kind is "sources"; condition is program text placed after
// "SELECT * FROM Sources " (callers pass the empty text). Leaves the list
// untouched and returns false when path or kind is empty. Title "Database
// Write Error: ".
[[nodiscard]] bool fillSourceCombo(const Env& env, const QString& path, ListControl& list, const QString& kind,
                                   const QString& condition);

}  // namespace nephelon

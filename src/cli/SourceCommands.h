#pragma once
// The sources of the primary database from the command line, for a station
// run without a window:
//
//   nephelon source list
//       prints a header line, then one line per Sources row in key order:
//       key, name, type, file, database, data ID, log multiple, import
//       file, export file, separated by tabs (a tab, line break or
//       backslash inside a value is written as \t, \n, \r or \\).
//   nephelon source add --name N --file F [--type 0|1] [--database D]
//                       [--data-id K] [--log-multiple M] [--import F]
//                       [--export F]
//       adds the source as a new row (the next free key), then prints the
//       key on a line of its own. --type defaults to 0 (Heavy Weather),
//       --log-multiple to 1 (every cycle), --data-id to the new key. A name
//       that another source has, matched as fetch matches names (without
//       regard to letter case), is refused with the key of that source; so
//       is one that the remote protocol cannot carry (checkSourceName).
//
// Both load the context's settings if that has not been done, and work on
// the primary database (Data/Database) of those settings. Exit status 0 on
// success, 1 when the work failed (no primary database set, a database
// error: reported once; a name that is taken or cannot be carried), 2 for a
// bad or missing value.
//
// Value options of source add: --name --file --type --database --data-id
// --log-multiple --import --export (and --config). No positional arguments
// beyond the command words.

#include "core/Env.h"

#include <QString>
#include <optional>

namespace nephelon {

class Arguments;
class RunContext;
class Source;

int sourceListCommand(RunContext& context, const Arguments& args);
int sourceAddCommand(RunContext& context, const Arguments& args);

// For the commands that work on one source of the primary database at path.
// Both say why on standard error ("nephelon COMMAND: there is no source
// ...") when there is no such source; a database failure is reported.
//
// The key that text names: text itself when it is a whole number from 0,
// else the key of the source of that name, matched as fetch matches names.
[[nodiscard]] std::optional<qint32> sourceKeyFor(const QString& command, const Env& env, const QString& path,
                                                 const QString& text);
// Loads the source of key into source; false when there is none or the
// read failed.
[[nodiscard]] bool loadSourceFor(const QString& command, const Env& env, const QString& path, qint32 key,
                                 Source& source);

}  // namespace nephelon

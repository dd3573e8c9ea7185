#pragma once
// History imports from the command line, the same importers the source
// editor's "Import Data" button runs:
//
//   nephelon import --source N FILE [--tab]    a station history file
//   nephelon import --source N FILE --metar    a saved METAR page
//
// into the primary database (Data/Database) of the settings, for the
// source whose key is N (it must exist in that database). Without --tab the
// history file's fields are separated by blanks. Prints "N records
// imported" on standard output when the whole file was read and exits 0;
// otherwise the error is reported (on standard error, and wherever the
// settings send errors) and the exit status is 1. 2 for a bad command line.
//
// Value options: --source (and --config). Flags: --metar, --tab. One
// positional argument: FILE.

namespace nephelon {

class Arguments;
class RunContext;

int importCommand(RunContext& context, const Arguments& args);

}  // namespace nephelon

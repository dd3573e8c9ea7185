#pragma once
// History imports from the command line, the same import the source
// editor's "Import Data" button runs:
//
//   nephelon import --source N [FILE]
//
// into the primary database (Data/Database) of the settings, for the
// source whose key is N (it must exist in that database). The source's type
// picks the importer, as in the editor: a "Heavy Weather" source (type 0)
// reads a TAB-separated station history file, an "RSS (xml)" source (type
// 1) a saved METAR page. FILE defaults to the source's stored import file.
//
// --metar and --tab, which older scripts pass, are taken when they say what
// the type says, and refused (naming the type) when they contradict it.
//
// Prints "N records imported" on standard output when the whole file was
// read and exits 0; otherwise the error is reported (on standard error, and
// wherever the settings send errors) and the exit status is 1. 2 for a bad
// command line: a contradicting flag, or no FILE for a source without an
// import file.
//
// Value options: --source (and --config). Flags: --metar, --tab. At most
// one positional argument: FILE.

namespace nephelon {

class Arguments;
class RunContext;

int importCommand(RunContext& context, const Arguments& args);

}  // namespace nephelon

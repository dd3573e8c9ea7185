#pragma once
// Publishing from the command line, for a station run without a window:
//
//   nephelon export-rss --source S
//       reads the source's current-data file and writes its RSS file from
//       the template (Misc/RSSFile), as the Test tab's "Export RSS Data"
//       button does. S is the source's key (a whole number) or its name.
//       Prints "source K NAME: RSS file written to FILE" and exits 0.
//
// Works on the primary database (Data/Database) of the settings. Exit status
// 1 when nothing was written: no primary database or template set, no such
// source, a source without an export file, no reading from its current-data
// file, or an export that failed (reported once as "RSS Data Export Error: ").
// 2 for a bad command line.
//
// Value options: --source (and --config). No positional arguments.

namespace nephelon {

class Arguments;
class RunContext;

int exportRssCommand(RunContext& context, const Arguments& args);

}  // namespace nephelon

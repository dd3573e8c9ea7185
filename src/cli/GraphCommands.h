#pragma once
// The history graph and the favourites on the command line:
//
//   nephelon graph [--favourite NAME | --trace SOURCE:TYPE[:OFFSET[:#RRGGBB]] ...]
//                  [--to dd/mm/yyyy] [--from dd/mm/yyyy | --single-day]
//                  [--stability] [--points] [--out FILE]
//   nephelon favourite list
//   nephelon favourite add NAME --trace ... [--trace ...] [--single-day | --range DAYS]
//   nephelon favourite export NAME on|off
//   nephelon favourite rename NAME NEW-NAME
//   nephelon favourite delete NAME
//   nephelon export-graph --favourite NAME --out FILE
//
// The graph is drawn as the window draws it, and what is printed is its
// chart model: per trace "trace N: " and the series title, with --points one
// "X<TAB>value<TAB>label" line per point, then "note: " and the max/min
// note; then the two axes. Pictures are written as the cycle's export writes
// them (613 x 467, legend below, export colours), in the format the file's
// extension names (.gif, .png, .pdf).

namespace nephelon {

class Arguments;
class RunContext;

int graphCommand(RunContext& context, const Arguments& args);
int favouriteListCommand(RunContext& context, const Arguments& args);
int favouriteAddCommand(RunContext& context, const Arguments& args);
int favouriteExportCommand(RunContext& context, const Arguments& args);
int favouriteRenameCommand(RunContext& context, const Arguments& args);
int favouriteDeleteCommand(RunContext& context, const Arguments& args);
int exportGraphCommand(RunContext& context, const Arguments& args);

}  // namespace nephelon

#pragma once
// The three summaries on the command line, printing the numbers their
// charts show:
//
//   nephelon summary wind --source S [--date dd/mm/yyyy] [--out FILE]
//       16 lines NAME<TAB>total in the rose's order (N, NNW ... NNE), then
//       the three lines of the day's maximum
//   nephelon summary maxmin --source S --type T [--from dd/mm/yyyy] [--to dd/mm/yyyy] [--out FILE]
//       one line dd.mm.yyyy<TAB>min<TAB>max per day, then
//       "left axis: MIN to MAX, TITLE"
//   nephelon summary rain --source S [--month mm/yyyy] [--out FILE]
//       the chart title, then one line DD<TAB>value per bar
//
// S is a source's name or key, T a data type's name or index (0..11). The
// dates default to those of start-up: today, and for maxmin From one month
// before To. Numbers are in the general number form. --out writes the
// chart's picture at 613 x 467 (.gif, .png or .pdf by extension).
// Exit 0 when the summary was drawn, 1 when it was not (the failure is
// reported as the window reports it), 2 for a usage error.

namespace nephelon {

class Arguments;
class RunContext;

int summaryWindCommand(RunContext& context, const Arguments& args);
int summaryMaxMinCommand(RunContext& context, const Arguments& args);
int summaryRainCommand(RunContext& context, const Arguments& args);
// nephelon records --source S [--year YYYY | --month MM/YYYY]: one line
// NAME<TAB>VALUE<TAB>WHEN per record of the period (every reading by
// default), in stored units; exit 0 when read, 1 when not, 2 for usage.
int recordsCommand(RunContext& context, const Arguments& args);

}  // namespace nephelon

#pragma once
// The climate reports on the command line:
//
//   nephelon report month --source S --month MM/YYYY [--out FILE]
//   nephelon report year --source S --year YYYY [--out FILE]
//
// print the month's or the year's report (graph/ClimateReport.h) of source
// S (a name or key), or write it to FILE, with the degree days' bases of
// [Reports]; none when the settings did not load. The daily summary is made
// first where the database lacks it, and its stale days are rebuilt. Exit 0
// when the report was printed or written, 1 when it was not (settings that
// did not load, no such source, a database or file failure), 2 for a usage
// error.

namespace nephelon {

class Arguments;
class RunContext;

int reportMonthCommand(RunContext& context, const Arguments& args);
int reportYearCommand(RunContext& context, const Arguments& args);

}  // namespace nephelon

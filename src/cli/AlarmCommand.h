#pragma once
// The alarms from the command line (formats are a contract):
//
//   nephelon alarm list
//       one line per rule of [Alarms]: N, a tab, the rule as written.
//   nephelon alarm add "RULE" [--for SOURCE]
//       adds the rule (with "for SOURCE" when --for is given) as the number
//       after the highest one and prints that number; a rule that does not
//       parse is a usage error saying why, and a source that the primary
//       database (when one is set) has no row of is refused.
//   nephelon alarm remove N
//       takes rule N out (its key is left empty, so no other rule is
//       renumbered).
//   nephelon alarm check
//       each rule for each enabled source against its latest stored
//       reading: N, SOURCE, on or off, the value in the rule's units ("-"
//       when none is stored), separated by tabs. Nobody is told and the
//       alarm state is not changed.
//
// Exit status 0 done, 1 the work failed (the settings did not load or
// could not be written, no such rule or source, a database error), 2 a
// usage error.

namespace nephelon {

class Arguments;
class RunContext;

[[nodiscard]] int alarmListCommand(RunContext& context, const Arguments& args);
[[nodiscard]] int alarmAddCommand(RunContext& context, const Arguments& args);
[[nodiscard]] int alarmRemoveCommand(RunContext& context, const Arguments& args);
[[nodiscard]] int alarmCheckCommand(RunContext& context, const Arguments& args);

}  // namespace nephelon

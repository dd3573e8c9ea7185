/*
 * Forwards each network command to a free function and returns its exit status.
 */
#include "cli/HeadlessRun.h"
#include "cli/Network.h"
#include "cli/RemoteCommands.h"

namespace nephelon {

int NetworkCommands::serve(RunContext& context, const Arguments& args) { return serveCommand(context, args); }

int NetworkCommands::fetch(RunContext& context, const Arguments& args) { return fetchCommand(context, args); }

int NetworkCommands::runHeadless(RunContext& context, const HeadlessOptions& options) {
  // Unqualified, the name would find this member and recurse without end.
  return nephelon::runHeadless(context, options);
}

}  // namespace nephelon

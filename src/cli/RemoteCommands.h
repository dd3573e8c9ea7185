#pragma once
// The remote data protocol from the command line: one installation serves
// its readings, another fetches them.
//
//   nephelon serve [--listen ADDR] [--port PORT]
//       answers LS, RQ[id], RQ[id]dd/mm/yyyy and QT from the primary
//       database (read only) on ADDR (default 127.0.0.1) and PORT (default
//       5850; 0 takes a free port). Prints "listening on ADDR:PORT", then
//       one time-stamped line per connection, request, close, drop and
//       refusal, until SIGINT or SIGTERM. The server's limits (256 clients,
//       60 s without a request, 64 KiB without a complete one, a pause when
//       out of descriptors) are RemoteServer's defaults. Exit 0 after a stop, 1 when it cannot listen or
//       no primary database is set, 2 for a bad option.
//
//   nephelon fetch HOST[:PORT] [--source NAME ...] [--date dd/mm/yyyy]
//                  [--timeout SECONDS]
//       fetches the readings of the named sources (every source of the
//       server when none is named) for that day (today without --date: the
//       server is asked for its today, and only readings of this machine's
//       today are kept) into the primary database, each under the local
//       source of the same name, and prints per source how many readings
//       were stored and how many were already present, then how many of
//       other days and how many malformed were skipped, if any. PORT
//       defaults to 5850; an IPv6 address is written [ADDR]:PORT. The whole
//       fetch may take SECONDS (default 300). Exit 0 when every requested
//       source was fetched, 1 otherwise (not on the server, no local source
//       of that name, a store failure, the connection lost or the time up
//       before the transfer was complete), 2 for a bad argument.
//
// Both load the context's settings if that has not been done. The fetch
// binds the LocalPort setting (0: any port) and leaves RemoteIP and
// RemotePort alone: those belong to the window.
//
// Value options: serve --listen --port; fetch --source (repeatable) --date
// --timeout.
// Positional arguments: serve none, fetch exactly one.

namespace nephelon {

class Arguments;
class RunContext;

int serveCommand(RunContext& context, const Arguments& args);
int fetchCommand(RunContext& context, const Arguments& args);

}  // namespace nephelon

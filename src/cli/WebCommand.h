#pragma once
// nephelon web [--listen ADDR] [--port 8750]: serves the live web page of
// the primary database's sources (web/WebService.h) until SIGINT or
// SIGTERM, on 127.0.0.1 unless --listen names another address.

#include <memory>

namespace nephelon {

class Arguments;
class RunContext;
class WebService;

[[nodiscard]] int webCommand(RunContext& context, const Arguments& args);

// For a long run (--headless, the window): the page [Web] asks for, started
// on its address and port and said on standard output; none when it is off,
// or when it cannot start, which is reported ("Web Page Error: ", naming the
// address and port) while the run goes on.
[[nodiscard]] std::unique_ptr<WebService> startWebPageOfSettings(RunContext& context);

}  // namespace nephelon

#pragma once
// The parts of a run that need Qt's network library: the peer protocol's
// server and client (serve, fetch) and the long-running cycle, which keeps
// one run per settings file through a local socket. The network program,
// nephelon-net, has them, and so has nephelon-draw. The nephelon command
// hands every command line that needs them to nephelon-net before anything
// runs (commandLineNeedsNetwork), so that the others start without the
// network library and the Kerberos, proxy and compression libraries behind it.

namespace nephelon {

class Arguments;
class RunContext;
struct HeadlessOptions;

class Network {
 public:
  virtual ~Network() = default;
  [[nodiscard]] virtual int serve(RunContext& context, const Arguments& args) = 0;
  [[nodiscard]] virtual int fetch(RunContext& context, const Arguments& args) = 0;
  [[nodiscard]] virtual int runHeadless(RunContext& context, const HeadlessOptions& options) = 0;
};

// The implementation both programs that have the network use: the
// commands of cli/RemoteCommands.h and runHeadless of cli/HeadlessRun.h.
class NetworkCommands final : public Network {
 public:
  [[nodiscard]] int serve(RunContext& context, const Arguments& args) override;
  [[nodiscard]] int fetch(RunContext& context, const Arguments& args) override;
  [[nodiscard]] int runHeadless(RunContext& context, const HeadlessOptions& options) override;
};

}  // namespace nephelon

#include "cli/RunContext.h"

#include <cstdio>

namespace nephelon {

void RunContext::EarlySink::reportError(const QString& message) {
  std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

RunContext::RunContext(const QString& configPath)
    : env_(clock_, ui_, early_),
      store_(configPath.isEmpty() ? SettingsStore::defaultPath() : configPath),
      settings_(env_, store_),
      reporter_(env_, settings_, mailer_) {
  env_.installErrorSink(reporter_);
}

}  // namespace nephelon

#pragma once
// The platform seam for a benchmark: the machine's clock, a user interface
// that asks nobody (it keeps the last message), and an error sink that
// prints every report and counts them, so a benchmark can tell a run that
// failed from a fast one.

#include "core/Env.h"

#include <cstdio>

namespace nephelon::bench {

class QuietUserInterface final : public UserInterface {
 public:
  MessageAnswer messageBox(const QString& text, const QString&, MessageIcon, MessageButtons) override {
    lastMessage = text;
    return MessageAnswer::Ok;
  }
  QString inputBox(const QString&, const QString&, const QString& d) override { return d; }
  QString pickFile(const QString&) override { return {}; }
  qint32 pickColour(qint32 c) override { return c; }
  void pushBusyPointer() override {}
  void popBusyPointer() override {}
  QString lastMessage;
};

class CountingSink final : public ErrorSink {
 public:
  void reportError(const QString& message) override {
    std::fprintf(stderr, "error: %s\n", message.toUtf8().constData());
    ++count;
  }
  int count = 0;
};

struct BenchEnv {
  SystemClock clock;
  QuietUserInterface ui;
  CountingSink errors;
  Env env{clock, ui, errors};
};

}  // namespace nephelon::bench

#pragma once
// The user interface of a run without a window: messages are written to a
// stream (standard error for errors, standard output otherwise) and every
// question takes its default answer. There is no pointer to change.

#include "core/UserInterface.h"

#include <cstdio>

namespace nephelon {

class ConsoleUserInterface final : public UserInterface {
 public:
  // Critical messages go to errors, all others to messages.
  ConsoleUserInterface(std::FILE* messages = stdout, std::FILE* errors = stderr)
      : messages_(messages), errors_(errors) {}

  MessageAnswer messageBox(const QString& text, const QString& title, MessageIcon icon,
                           MessageButtons buttons) override;
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  QString pickFile(const QString&) override { return {}; }
  qint32 pickColour(qint32 current) override { return current; }
  void pushBusyPointer() override {}
  void popBusyPointer() override {}

 private:
  std::FILE* messages_;
  std::FILE* errors_;
};

}  // namespace nephelon

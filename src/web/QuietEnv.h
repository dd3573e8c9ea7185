#pragma once
// An Env for the web page's reads: the run's clock, a user interface that
// shows nothing and answers every question with its first button, and an
// error sink that keeps what is reported instead of showing or mailing it.
// The page's readers run on the server's threads, never through the
// window's boxes or the run's error log; the caller turns what was kept
// into its answer.
//
// One per request and thread; the clock outlives it.

#include "core/Env.h"

#include <QString>
#include <QStringList>

namespace nephelon {

class QuietEnv {
 public:
  explicit QuietEnv(Clock& clock) : env_(clock, ui_, errors_) {}
  QuietEnv(const QuietEnv&) = delete;
  QuietEnv& operator=(const QuietEnv&) = delete;

  [[nodiscard]] const Env& env() const { return env_; }
  // The description of the last report (its text after the title), empty
  // when nothing was reported.
  [[nodiscard]] QString lastError() const { return errors_.last; }

 private:
  class Silent final : public UserInterface {
   public:
    MessageAnswer messageBox(const QString&, const QString&, MessageIcon, MessageButtons buttons) override;
    QString inputBox(const QString&, const QString&, const QString& defaultText) override { return defaultText; }
    QString pickFile(const QString&) override { return {}; }
    qint32 pickColour(qint32 current) override { return current; }
    void pushBusyPointer() override {}
    void popBusyPointer() override {}
  };
  class Keeper final : public ErrorSink {
   public:
    void reportError(const QString& message) override;
    QString last;
  };

  Silent ui_;
  Keeper errors_;
  Env env_;
};

}  // namespace nephelon

#pragma once
// Test doubles for the platform seam: a clock that stands still, a user
// interface that records every message and answers with a preset button, an
// error sink that records every report, and a temporary folder.

#include "core/Env.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace nephelon::testing {

struct ShownMessage {
  QString text;
  QString title;
  MessageIcon icon;
  MessageButtons buttons;
};

class RecordingUserInterface final : public UserInterface {
 public:
  MessageAnswer messageBox(const QString& text, const QString& title, MessageIcon icon,
                           MessageButtons buttons) override;
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  QString pickFile(const QString& filter) override;
  qint32 pickColour(qint32 current) override;
  void pushBusyPointer() override;
  void popBusyPointer() override;

  std::vector<ShownMessage> messages;
  MessageAnswer nextAnswer = MessageAnswer::Ok;
  QString nextInput;
  QString nextFile;
  std::optional<qint32> nextColour;
  int busyDepth = 0;
  int maxBusyDepth = 0;
};

class RecordingErrorSink final : public ErrorSink {
 public:
  void reportError(const QString& message) override { reports.push_back(message); }
  std::vector<QString> reports;
};

// One of each, wired into an Env. The clock starts at 18 December 2026 12:00.
struct TestEnv {
  TestEnv();
  ManualClock clock;
  RecordingUserInterface ui;
  RecordingErrorSink errors;
  Env env;
  QTemporaryDir dir;

  // A path inside the temporary folder.
  [[nodiscard]] QString path(const QString& name) const { return dir.filePath(name); }
  // Writes bytes to a file in the temporary folder and returns its path.
  QString writeFile(const QString& name, const QByteArray& bytes) const;
};

DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace nephelon::testing

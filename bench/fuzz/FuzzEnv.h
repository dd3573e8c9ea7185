#pragma once
// The platform seam for the fuzz targets: a clock that stands still, a user
// interface with nobody in front of it, errors counted and dropped, and a
// private folder for the files a target writes per input.

#include "core/Env.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace nephelon::fuzz {

class SilentUserInterface final : public UserInterface {
 public:
  MessageAnswer messageBox(const QString&, const QString&, MessageIcon, MessageButtons buttons) override {
    return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? MessageAnswer::Yes
                                                                                      : MessageAnswer::Ok;
  }
  QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
  QString pickFile(const QString&) override { return {}; }
  qint32 pickColour(qint32 current) override { return current; }
  void pushBusyPointer() override { ++busyDepth; }
  void popBusyPointer() override { --busyDepth; }
  int busyDepth = 0;
};

class CountingErrorSink final : public ErrorSink {
 public:
  void reportError(const QString& message) override {
    // Every report carries a title and a description.
    if (!message.contains(QLatin1String("\r\n"))) __builtin_trap();
    ++reports;
  }
  long reports = 0;
};

struct FuzzEnv {
  FuzzEnv() : clock(*DateTime::fromCivil(2026, 12, 18, 12, 0)), env(clock, ui, errors) {}
  ManualClock clock;
  SilentUserInterface ui;
  CountingErrorSink errors;
  Env env;
  QTemporaryDir dir;

  // Writes the bytes to name in the private folder and returns its path.
  QString writeFile(const QString& name, const uint8_t* data, size_t size) const {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    if (f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size)) {
      __builtin_trap();
    }
    return path;
  }
};

// One per process: libFuzzer calls the target over and over in one process.
inline FuzzEnv& fuzzEnv() {
  static FuzzEnv env;
  return env;
}

}  // namespace nephelon::fuzz

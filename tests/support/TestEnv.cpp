/*
 * Answers the code under test from values the test sets beforehand and keeps what that code did
 * for later checks. The preset answers are not used up: each stays until the test changes it. Of
 * the four questions only messageBox records what it was asked.
 */
#include "support/TestEnv.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace nephelon::testing {

MessageAnswer RecordingUserInterface::messageBox(const QString& text, const QString& title, MessageIcon icon,
                                                 MessageButtons buttons) {
  messages.push_back({text, title, icon, buttons});
  return nextAnswer;
}

QString RecordingUserInterface::inputBox(const QString&, const QString&, const QString&) { return nextInput; }

QString RecordingUserInterface::pickFile(const QString&) { return nextFile; }

qint32 RecordingUserInterface::pickColour(qint32 current) { return nextColour.value_or(current); }

void RecordingUserInterface::pushBusyPointer() {
  ++busyDepth;
  // The peak outlasts the matching pop, so a test can still see afterwards that the busy pointer
  // was shown.
  maxBusyDepth = std::max(maxBusyDepth, busyDepth);
}

void RecordingUserInterface::popBusyPointer() { --busyDepth; }

// env comes after the clock, ui and errors in TestEnv, so these exist when it is built.
TestEnv::TestEnv() : clock(at(2026, 12, 18, 12, 0, 0)), env(clock, ui, errors) {}

QString TestEnv::writeFile(const QString& name, const QByteArray& bytes) const {
  const QString file = path(name);
  QFile out(file);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
  out.write(bytes);
  return file;
}

DateTime at(int year, int month, int day, int hour, int minute, int second) {
  const auto value = DateTime::fromCivil(year, month, day, hour, minute, second);
  EXPECT_TRUE(value.has_value());
  return value.value_or(DateTime());
}

}  // namespace nephelon::testing

#pragma once
// Runs one of the built programs as a process, as a user would, with HOME
// and the XDG folders pointed into a test's temporary folder so that it
// never touches the user's own settings.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace nephelon::testing {

struct ProgramRun {
  int exitCode = -1;  // -1 when it crashed or did not finish
  QString out;
  QString err;
};

ProgramRun runProgram(const QString& program, const QStringList& args, const QString& home);

// The same program started in p with the same folders, for a run that goes
// on while the test talks to it; false when it did not start.
[[nodiscard]] bool startProgram(QProcess& p, const QString& program, const QStringList& args, const QString& home);

}  // namespace nephelon::testing

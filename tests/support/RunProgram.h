#pragma once
// Runs one of the built programs as a process, as a user would, with HOME
// and the XDG folders pointed into a test's temporary folder so that it
// never touches the user's own settings.

#include <QString>
#include <QStringList>

namespace nephelon::testing {

struct ProgramRun {
  int exitCode = -1;  // -1 when it crashed or did not finish
  QString out;
  QString err;
};

ProgramRun runProgram(const QString& program, const QStringList& args, const QString& home);

}  // namespace nephelon::testing

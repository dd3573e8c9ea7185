/*
 * Runs programs in two layers: startProgram lays the redirected folders over a copy of the test's
 * own environment, and runProgram adds the wait for the end and the collecting of the output. A
 * failed start or wait is recorded as a test failure, yet runProgram goes on to its return.
 */
#include "support/RunProgram.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace nephelon::testing {

bool startProgram(QProcess& p, const QString& program, const QStringList& args, const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
  // This has to come before start, as a running process keeps the environment it began with.
  p.setProcessEnvironment(env);
  p.start(program, args);
  return p.waitForStarted(10000);
}

ProgramRun runProgram(const QString& program, const QStringList& args, const QString& home) {
  QProcess p;
  EXPECT_TRUE(startProgram(p, program, args, home)) << program.toStdString();
  EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace nephelon::testing

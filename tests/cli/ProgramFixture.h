#pragma once
// A command run as the built program against a fresh weather database that
// a settings file of the test names as the primary one.

#include "db/DbFixture.h"
#include "support/RunProgram.h"

#include <QStringList>

namespace nephelon::testing {

class ProgramFixture : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    writeSettings(QByteArray());
  }
  // The settings file: the primary database and these further lines.
  void writeSettings(const QByteArray& more) {
    config = t.writeFile(QStringLiteral("Nephelon.conf"), "[Data]\nDatabase=" + dbPath.toUtf8() + "\n" + more);
  }
  // nephelon ARGS --config <the settings file>
  [[nodiscard]] ProgramRun run(QStringList args) const {
    args << QStringLiteral("--config") << config;
    return runProgram(QStringLiteral(NEPHELON_BIN), args, t.path(QStringLiteral("home")));
  }
  [[nodiscard]] qint64 count(const QString& sql) const { return open().query(sql).value().integer(0).value(); }

  QString config;
};

}  // namespace nephelon::testing

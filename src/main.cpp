#include "cli/CommandLine.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Nephelon"));
  return nephelon::runCommandLine(QCoreApplication::arguments());
}

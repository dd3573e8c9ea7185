// nephelon-net: the command line with the network parts and without the
// widgets. The nephelon command runs it for serve, fetch and the
// long-running cycle; it runs any other command line that draws nothing the
// same way.

#include "cli/CommandLine.h"
#include "cli/Network.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Nephelon"));
  nephelon::NetworkCommands network;
  // A core application leaves Qt's options in its arguments.
  return nephelon::runCommandLine(nephelon::withoutQtOptions(QCoreApplication::arguments()), nullptr, &network);
}

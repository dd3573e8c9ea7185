// nephelon: the command line. Command lines that draw nothing and need no
// network run here, on Qt's core library alone. Those that draw (the
// window, pictures, a cycle that writes them) are handed to nephelon-draw,
// and those on the network (serve, fetch, the long-running cycle) to
// nephelon-net, each installed beside it, which starts in this process's
// place with the same arguments.

#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Replaces this process with the named program beside it; returns only on
// failure.
int handOverTo(const char* program, char* argv[]) {
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  const QByteArray path = QFileInfo(self).dir().filePath(QString::fromLatin1(program)).toLocal8Bit();
  execv(path.constData(), argv);
  std::fprintf(stderr, "nephelon: could not start %s: %s\n", path.constData(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList given;
  for (int i = 0; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
  // Qt's own options (-style Fusion) are Qt's: the command is what is left.
  const QStringList words = nephelon::withoutQtOptions(given);
  if (nephelon::commandLineDraws(words)) return handOverTo("nephelon-draw", argv);
  if (nephelon::commandLineNeedsNetwork(words)) return handOverTo("nephelon-net", argv);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Nephelon"));
  return nephelon::runCommandLine(words, nullptr, nullptr);
}

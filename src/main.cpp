// nephelon: the command line. Command lines that draw nothing and need no
// network run here, on Qt's core library alone. Those that draw (the
// window, pictures, a cycle that writes them) are handed to nephelon-draw,
// and those on the network (serve, fetch, the long-running cycle) to
// nephelon-net, installed with it, which starts in this process's place with
// the same arguments.

#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Replaces this process with the named program; returns only on failure.
// Installed, the helpers live in their own folder out of the PATH
// (NEPHELON_HELPERS_FROM_BIN, from this program's folder); in the build tree
// they sit beside this program.
int handOverTo(const char* program, char* argv[]) {
  const QDir bin = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).dir();
  const QString name = QString::fromLatin1(program);
  QString chosen = bin.filePath(QStringLiteral(NEPHELON_HELPERS_FROM_BIN "/") + name);
  if (!QFileInfo(chosen).isExecutable() && QFileInfo(bin.filePath(name)).isExecutable()) chosen = bin.filePath(name);
  const QByteArray path = QDir::cleanPath(chosen).toLocal8Bit();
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

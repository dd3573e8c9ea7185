// nephelon: the command line. Command lines that draw nothing run here, on
// Qt's core library alone; those that draw (the window, pictures, a cycle
// that writes them) are handed to nephelon-draw, installed beside it, which
// starts in this process's place with the same arguments.

#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Replaces this process with the drawing program; returns only on failure.
int handOverToDrawing(char* argv[]) {
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  const QByteArray drawing = QFileInfo(self).dir().filePath(QStringLiteral("nephelon-draw")).toLocal8Bit();
  execv(drawing.constData(), argv);
  std::fprintf(stderr, "nephelon: could not start %s: %s\n", drawing.constData(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList given;
  for (int i = 0; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
  // Qt's own options (-style Fusion) are Qt's: the command is what is left.
  const QStringList words = nephelon::withoutQtOptions(given);
  if (nephelon::commandLineDraws(words)) return handOverToDrawing(argv);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Nephelon"));
  return nephelon::runCommandLine(words, nullptr);
}

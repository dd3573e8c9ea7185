#include "AtomicFile.h"

#include <QSaveFile>

namespace nephelon::sim {

Status AtomicFile::write(const QString& path, const QByteArray& bytes) {
  // QSaveFile discards its temporary file on every path that does not commit.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return Error(ErrorKind::Io, path + QStringLiteral(": ") + file.errorString());
  if (file.write(bytes) != bytes.size()) return Error(ErrorKind::Io, path + QStringLiteral(": ") + file.errorString());
  if (!file.commit()) return Error(ErrorKind::Io, path + QStringLiteral(": ") + file.errorString());
  return success();
}

}  // namespace nephelon::sim

/*
 * Tells by the last suffix alone, in either case, whether a path names a supported picture format.
 */
#include "graph/ChartPictureWriter.h"

#include <QFileInfo>

namespace nephelon {

bool knownPictureFormat(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  return ext == QLatin1String("gif") || ext == QLatin1String("png") || ext == QLatin1String("pdf");
}

}  // namespace nephelon

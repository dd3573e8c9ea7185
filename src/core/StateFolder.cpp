#include "core/StateFolder.h"

#include <QDir>

namespace nephelon {

QString stateFolder() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/state");
  return base + QStringLiteral("/Nephelon");
}

}  // namespace nephelon

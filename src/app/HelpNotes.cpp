#include "app/HelpNotes.h"

#ifndef NEPHELON_DOC_DIR
#define NEPHELON_DOC_DIR "/usr/local/share/doc/nephelon"
#endif

namespace nephelon {

QString notesMessage(const QString& helpAddress) {
  const QString address = helpAddress.trimmed();
  if (address.isEmpty()) {
    return QStringLiteral("For help with Nephelon, please read %1/README.md.").arg(QString::fromUtf8(NEPHELON_DOC_DIR));
  }
  return QStringLiteral("For help with Nephelon, please contact %1.").arg(address);
}

}  // namespace nephelon

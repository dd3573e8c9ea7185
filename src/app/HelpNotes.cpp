/*
 * Builds the help sentence around the caller's address, or around a README path fixed at compile
 * time.
 */
#include "app/HelpNotes.h"

#ifndef NEPHELON_DOC_DIR
#error "NEPHELON_DOC_DIR names the installed documentation folder (src/app/CMakeLists.txt)"
#endif

namespace nephelon {

QString installedReadme() { return QString::fromUtf8(NEPHELON_DOC_DIR) + QStringLiteral("/README.md"); }

QString notesMessage(const QString& helpAddress) {
  // Trimmed before the test, so an address of only spaces counts as none.
  const QString address = helpAddress.trimmed();
  if (address.isEmpty()) return QStringLiteral("For help with Nephelon, please read %1.").arg(installedReadme());
  return QStringLiteral("For help with Nephelon, please contact %1.").arg(address);
}

}  // namespace nephelon

/*
 * Checks that the help text names the given address, trimmed of spaces, or else points to the
 * installed README.
 */
#include "app/HelpNotes.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

TEST(HelpNotesTest, NamesTheHelpAddressOrElseTheInstalledReadme) {
  EXPECT_EQ(notesMessage(QStringLiteral(" help@example.org ")),
            QStringLiteral("For help with Nephelon, please contact help@example.org."));
  // The file the install puts there.
  const QString readme = QStringLiteral(INSTALLED_DOC_DIR "/README.md");
  // A null string and one of blanks both count as no address.
  for (const QString& none : {QString(), QStringLiteral("   ")}) {
    EXPECT_EQ(notesMessage(none), QStringLiteral("For help with Nephelon, please read %1.").arg(readme));
  }
  EXPECT_EQ(installedReadme(), readme);
}

}  // namespace
}  // namespace nephelon

#include "app/HelpNotes.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

TEST(HelpNotesTest, NamesTheHelpAddressOrElseTheInstalledReadme) {
  EXPECT_EQ(notesMessage(QStringLiteral(" help@example.org ")),
            QStringLiteral("For help with Nephelon, please contact help@example.org."));
  for (const QString& none : {QString(), QStringLiteral("   ")}) {
    const QString text = notesMessage(none);
    EXPECT_TRUE(text.startsWith(QStringLiteral("For help with Nephelon, please read /"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("/README.md."))) << text.toStdString();
  }
}

}  // namespace
}  // namespace nephelon

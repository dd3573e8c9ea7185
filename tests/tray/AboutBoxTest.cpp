/*
 * Opens an AboutBox, finds its child widgets by object name, and checks the texts shown, the links
 * offered and what the System Info button does. Links that are opened go to a UrlCatcher
 * registered with QDesktopServices, and messages land in the fixture's RecordingUserInterface. The
 * system information tool is looked for in a temporary folder that PathOverride makes the whole
 * PATH, so the outcome does not depend on what the machine has installed. The override has to be
 * in place before the button is clicked.
 */
#include "tray/AboutBox.h"

#include "support/TestEnv.h"
#include "support/WidgetApplication.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace nephelon::testing {
namespace {

// Stands in for the desktop's browser and mail program.
class UrlCatcher : public QObject {
  Q_OBJECT
 public slots:
  // QDesktopServices calls this slot by the string "open" given to setUrlHandler, so a rename here
  // still compiles but no link would arrive.
  void open(const QUrl& url) { opened.push_back(url); }

 public:
  std::vector<QUrl> opened;
};

// PATH pointed at a folder of the test for the box's lifetime.
class PathOverride {
 public:
  // The old value is saved in the initialiser, before the body overwrites it. The environment
  // belongs to the whole process, so programs started meanwhile inherit the new PATH too.
  explicit PathOverride(const QString& path) : saved_(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(path)); }
  // Runs as well when a failed ASSERT leaves the test early, so later tests get the old PATH back.
  ~PathOverride() { qputenv("PATH", saved_); }

 private:
  QByteArray saved_;
};

class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { nephelon::testing::widgetApplication(); }

  template <typename W>
  static W* child(const AboutBox& box, const char* name) {
    return namedChild<W>(box, QString::fromLatin1(name));
  }

  // Each test has a fresh fixture, so the counts of recorded messages start from zero.
  RecordingUserInterface ui;
};

TEST_F(AboutBoxTest, ShowsTitleVersionNoticesAndIcon) {
  AboutBox box(ui, QString(), QString());
  EXPECT_EQ(box.objectName(), QStringLiteral("frmAbout"));
  EXPECT_EQ(box.windowTitle(), QStringLiteral("About Nephelon"));
  EXPECT_EQ(child<QLabel>(box, "lblTitle")->text(), QStringLiteral("Nephelon"));
  // The macro must expand to a quoted string: the compiler joins it to "Version " as adjacent
  // literals.
  EXPECT_EQ(child<QLabel>(box, "lblVersion")->text(), QStringLiteral("Version " NEPHELON_EXPECTED_VERSION));
  EXPECT_FALSE(child<QLabel>(box, "lblDescription")->text().isEmpty());
  EXPECT_EQ(child<QLabel>(box, "lblDisclaimer")->text(), QStringLiteral("Use this software at your own risk."));
  EXPECT_TRUE(child<QLabel>(box, "lblKorrin")->text().contains(QStringLiteral("GPL-3.0-or-later")));
  EXPECT_FALSE(child<QLabel>(box, "picIcon")->pixmap().isNull());
  EXPECT_EQ(child<QPushButton>(box, "cmdOK")->text(), QStringLiteral("OK"));
  // text() gives the caption with its mnemonic mark, so the ampersand is part of what is compared.
  EXPECT_EQ(child<QPushButton>(box, "cmdSysInfo")->text(), QStringLiteral("&System Info..."));
  EXPECT_TRUE(box.isModal());
}

TEST_F(AboutBoxTest, ShowsOnlyTheLinksThatCanBeOpened) {
  struct Case {
    const char* mail;
    const char* web;
    const char* mailTarget;  // empty: not shown
    const char* webTarget;
  };
  const Case cases[] = {
      {"me@example.org", "https://example.org/wx", "mailto:me@example.org", "https://example.org/wx"},
      {"", "", "", ""},
      {"  ", "file:///etc/passwd", "", ""},
      {"mailto:me@example.org", "example.org", "mailto:me@example.org", "http://example.org"},
  };
  for (const Case& c : cases) {
    AboutBox box(ui, QString::fromUtf8(c.mail), QString::fromUtf8(c.web));
    const char* targets[] = {c.mailTarget, c.webTarget};
    const char* names[] = {"lblLink_0", "lblLink_1"};
    for (int i = 0; i < 2; ++i) {
      const QString target = QString::fromUtf8(targets[i]);
      EXPECT_EQ(box.linkTarget(i).toString(), target) << c.mail << " " << c.web;
      // The box is never shown here, so isVisible() would be false for both labels. isVisibleTo
      // tells whether the label would appear if the box did.
      EXPECT_EQ(child<QLabel>(box, names[i])->isVisibleTo(&box), !target.isEmpty()) << c.mail << " " << c.web;
    }
  }
}

TEST_F(AboutBoxTest, ALinkOpensThroughTheDesktopAndItsCaptionIsPlainText) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  AboutBox box(ui, QStringLiteral("me@example.org"), QStringLiteral("https://example.org/<b>wx</b>"));
  QLabel* web = child<QLabel>(box, "lblLink_1");
  EXPECT_TRUE(web->text().contains(QStringLiteral("&lt;b&gt;wx&lt;/b&gt;"))) << web->text().toStdString();
  // The signal carries a text that is no address, so the expected URLs can only come from the
  // box's own targets.
  emit child<QLabel>(box, "lblLink_0")->linkActivated(QStringLiteral("ignored"));
  emit web->linkActivated(QStringLiteral("ignored"));
  // Unregistered before the ASSERT below, which may leave the function, so the handlers end with
  // this test whichever check fails.
  QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  ASSERT_EQ(catcher.opened.size(), 2u);
  EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("mailto:me@example.org")));
  // Only the host is compared, as QUrl may percent-encode the angle brackets in the path.
  EXPECT_EQ(catcher.opened[1].host(), QStringLiteral("example.org"));
}

TEST_F(AboutBoxTest, SystemInfoSaysItIsUnavailableWhenNoToolIsInstalled) {
  QTemporaryDir empty;
  PathOverride path(empty.path());
  AboutBox box(ui, QString(), QString());
  QTest::mouseClick(child<QPushButton>(box, "cmdSysInfo"), Qt::LeftButton);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::None);
  EXPECT_EQ(ui.messages[0].buttons, MessageButtons::Ok);
}

TEST_F(AboutBoxTest, SystemInfoStartsAnInstalledTool) {
  QTemporaryDir bin;
  const QString marker = bin.filePath(QStringLiteral("started"));
  QFile tool(bin.filePath(QStringLiteral("kinfocenter")));
  ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
  // The redirection of the shell's built-in ":" creates the marker without any other program,
  // which matters because PATH will hold nothing but this folder.
  tool.write("#!/bin/sh\n: > '" + QFile::encodeName(marker) + "'\n");
  // Closed before it is run: the script must be written out, and Linux refuses to execute a file
  // still open for writing.
  tool.close();
  ASSERT_TRUE(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  PathOverride path(bin.path());
  EXPECT_EQ(AboutBox::findSystemInfoProgram(), tool.fileName());

  AboutBox box(ui, QString(), QString());
  QTest::mouseClick(child<QPushButton>(box, "cmdSysInfo"), Qt::LeftButton);
  EXPECT_TRUE(ui.messages.empty());
  // The tool is a process of its own, so its marker may appear some time after the click; the wait
  // ends as soon as it does.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
}

}  // namespace
}  // namespace nephelon::testing

#include "AboutBoxTest.moc"

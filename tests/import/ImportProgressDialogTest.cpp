// The progress dialog around a real import: Cancel pressed while the import
// runs stops it with what it read stored, says how many records are in, and
// the next import of the file adds exactly the rest.

#include "ImportHistoryFixture.h"
#include "db/Schema.h"
#include "import/ImportProgressDialog.h"
#include "support/TestEnv.h"
#include "support/WidgetApplication.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::historyOfMinutes;
using testing::historyRows;
using testing::repeatedMinutes;

// A database made by createDatabase; not DbFixture, which fails a test on
// any Qt warning and the offscreen platform warns about window hints.
class ImportProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(createDatabase(dbPath).ok());
    window.resize(400, 300);
    window.show();
  }
  Database open() const { return Database::open(dbPath).value(); }

  QApplication& app = nephelon::testing::widgetApplication();
  testing::TestEnv t;
  QString dbPath = t.path(QStringLiteral("weather.db"));
  QWidget window;
};

TEST_F(ImportProgressDialogTest, CancelStopsTheImportAndTheNextImportAddsTheRest) {
  constexpr int kLines = 20000;
  const QString file = t.writeFile(QStringLiteral("History.txt"), historyOfMinutes(kLines));
  // Pressed from the event loop the dialog keeps running, while the import
  // is in progress: the first time the dialog lets events through.
  bool pressed = false;
  int shownMidway = -1;
  QTimer press;
  press.setInterval(0);
  QObject::connect(&press, &QTimer::timeout, [&] {
    auto* dialog = window.findChild<ImportProgressDialog*>();
    if (!dialog || !dialog->isVisible() || pressed) return;
    shownMidway = dialog->value();
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    pressed = true;
  });
  press.start();
  EXPECT_FALSE(runImportWithProgress(&window, t.env, dbPath, file, 1, 0));
  press.stop();
  ASSERT_TRUE(pressed);
  EXPECT_GE(shownMidway, 0);
  EXPECT_LT(shownMidway, ImportProgressDialog::kSteps);

  const qint64 stored = historyRows(open());
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, kLines);
  ASSERT_EQ(t.ui.messages.size(), 1U);
  EXPECT_EQ(t.ui.messages[0].text, QStringLiteral("Import cancelled, %1 records imported").arg(stored));
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Data Import"));
  EXPECT_TRUE(t.errors.reports.empty());
  EXPECT_EQ(window.findChild<ImportProgressDialog*>(), nullptr);  // gone with the import

  EXPECT_TRUE(runImportWithProgress(&window, t.env, dbPath, file, 1, 0));
  ASSERT_EQ(t.ui.messages.size(), 2U);
  EXPECT_EQ(t.ui.messages[1].text, QStringLiteral("%1 records imported").arg(kLines - stored));
  EXPECT_EQ(historyRows(open()), kLines);
  EXPECT_EQ(repeatedMinutes(open()), 0);
}

TEST_F(ImportProgressDialogTest, AFailingImportReportsAsBeforeWithoutACancelMessage) {
  EXPECT_FALSE(runImportWithProgress(&window, t.env, dbPath, t.path(QStringLiteral("missing.txt")), 1, 0));
  ASSERT_EQ(t.errors.reports.size(), 1U);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Update Database Error: \r\n")));
  EXPECT_TRUE(t.ui.messages.empty());
  // Nothing to import: no dialog, no word.
  EXPECT_FALSE(runImportWithProgress(&window, t.env, dbPath, QString(), 1, 0));
  EXPECT_EQ(t.errors.reports.size(), 1U);
}

}  // namespace
}  // namespace nephelon

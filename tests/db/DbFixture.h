#pragma once
// A fresh weather database made by createDatabase in a temporary folder,
// with the recording Env, and a watch on Qt's warnings: a connection removed
// while a query still uses it, or any other SQL warning, fails the test.

#include "db/Database.h"
#include "db/Schema.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace nephelon::testing {

class DbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.dir.isValid());
    warnings().clear();
    previous_ = qInstallMessageHandler(&DbFixture::record);
    dbPath = testDatabaseName(t, QStringLiteral("weather.db"));
    const Status made = createDatabase(dbPath);
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
  }

  void TearDown() override {
    qInstallMessageHandler(previous_);
    for (const QString& w : warnings()) ADD_FAILURE() << "Qt warning: " << w.toStdString();
  }

  [[nodiscard]] Database open() const {
    auto db = Database::open(dbPath);
    // gtest reports the exception as the test's failure.
    if (!db) throw std::runtime_error("open failed: " + db.error().toStdString());
    return db.value();
  }

  void exec(const QString& sql) const {
    auto r = open().execute(sql);
    ASSERT_TRUE(r.ok()) << sql.toStdString() << ": " << r.error().toStdString();
  }

  [[nodiscard]] QByteArray fileBytes(const QString& path) const {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }

  static QStringList& warnings() {
    static QStringList list;
    return list;
  }

  TestEnv t;
  QString dbPath;

 private:
  static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) warnings().push_back(message);
  }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace nephelon::testing

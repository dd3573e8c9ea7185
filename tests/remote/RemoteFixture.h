#pragma once
// What the remote tests share: an application object for the event loop,
// weather databases made by createDatabase with sources and rows, a wait on
// the event loop with a deadline, and a scripted peer that plays the server
// byte by byte on loopback.

#include "core/DateFormat.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlText.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace nephelon::testing {

inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "nephelon-remote-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

// Runs the event loop until done() holds or the deadline passes; whether it
// holds. The deadline only bounds a failing test; no result depends on it.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000) {
  QDeadlineTimer deadline(milliseconds);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

inline Database openDb(const QString& path) {
  auto db = Database::open(path);
  if (!db) throw std::runtime_error("open failed: " + db.error().toStdString());
  return db.value();
}

inline void execSql(const QString& path, const QString& sql) {
  auto n = openDb(path).execute(sql);
  ASSERT_TRUE(n.ok()) << sql.toStdString() << ": " << n.error().toStdString();
}

inline QString makeDatabase(const TestEnv& t, const QString& name) {
  const QString path = testDatabaseName(t, name);
  const Status made = createDatabase(path);
  EXPECT_TRUE(made.ok()) << made.error().toStdString();
  return path;
}

inline void addSource(const QString& path, qint32 id, const QString& name) {
  execSql(path, QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, DataID, LogMultiple) "
                               "VALUES (%1, %2, 0, %1, 1)")
                    .arg(id)
                    .arg(sqlText(name)));
}

// One History row with values that differ from row to row (seed), so rows
// fetched can be compared field by field; every value is one a station can
// measure, so a fetch stores it.
inline QString rowInsert(qint32 sourceId, DateTime when, int seed, const QString& windDir = QStringLiteral("'NNE'")) {
  const double s = seed;
  return QStringLiteral(
             "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity, "
             "Dewpoint, Windchill, WindSpeed, WindDir, Rain24Hr, RainTotal, TimeText, DateText, DateRead, "
             "Rain1Hr, BarTrend, Stability, Storm, SourceID) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, "
             "%10, %11, %12, %13, %14, %15, %16, %17, %18, %19)")
      .arg(sqlNumber(1000 + (seed % 1000) / 10.0), sqlNumber(20.5), sqlNumber(40 + seed % 50),
           sqlNumber(-3.25 + s / 100), sqlNumber(60 + seed % 40), sqlNumber(1.5), sqlNumber(-5.5), sqlNumber(seed % 30),
           windDir)
      .arg(sqlNumber(s / 7), sqlNumber(100 + s), sqlTimeText(when), sqlDateText(when), sqlDateTimeLiteral(when),
           sqlNumber(0.2), QString::number(seed % 3), QString::number(seed % 5), QString::number(seed % 2))
      .arg(sourceId);
}

inline void addRow(const QString& path, qint32 sourceId, DateTime when, int seed,
                   const QString& windDir = QStringLiteral("'NNE'")) {
  execSql(path, rowInsert(sourceId, when, seed, windDir));
}

// minutes rows from midnight of day, every step minutes, in one transaction.
inline void addDay(const QString& path, qint32 sourceId, DateTime day, int step = 1) {
  const Database db = openDb(path);
  Transaction tx = db.transaction();
  ASSERT_TRUE(tx.ok()) << tx.error().toStdString();
  for (int m = 0; m < 1440; m += step) {
    auto n = db.execute(rowInsert(sourceId, day.addMinutes(m), m));
    ASSERT_TRUE(n.ok()) << n.error().toStdString();
  }
  ASSERT_TRUE(tx.commit().ok());
}

// Every History row as one text line (all 19 columns but SourceID and
// DateRead's form kept), ordered, for comparing two databases.
inline QStringList historyLines(const QString& path, const QString& where = QString()) {
  QStringList out;
  auto rs = openDb(path).query(QStringLiteral("SELECT * FROM History ") + where +
                               QStringLiteral(" ORDER BY SourceID, DateRead"));
  EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
  if (!rs) return out;
  const RecordSet& r = rs.value();
  while (!r.atEnd()) {
    QStringList cols;
    for (int i = 0; i < r.fieldCount(); ++i) {
      const QString name = r.fieldName(i);
      if (name.compare(QLatin1String("SourceID"), Qt::CaseInsensitive) == 0) continue;
      auto null = r.isNull(i);
      cols << (null.value() ? QStringLiteral("NULL") : r.text(i).value());
    }
    out << cols.join(u'|');
    if (!r.moveNext().ok()) break;
  }
  return out;
}

inline int countRows(const QString& path, const QString& sql) {
  auto rs = openDb(path).query(sql);
  EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
  int n = 0;
  while (rs.ok() && !rs.value().atEnd()) {
    ++n;
    if (!rs.value().moveNext().ok()) break;
  }
  return n;
}

// A server played by the test: accepts one client on a free loopback port,
// records what the client sends, and writes whatever the test says.
class ScriptedPeer {
 public:
  ScriptedPeer() {
    ensureApplication();
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      socket_.reset(server_.nextPendingConnection());
      socket_->setParent(nullptr);
      QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { received += socket_->readAll(); });
      QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this] { clientClosed = true; });
    });
  }
  [[nodiscard]] quint16 port() const { return server_.serverPort(); }
  [[nodiscard]] bool accepted() const { return socket_ != nullptr; }
  [[nodiscard]] QTcpSocket& socket() { return *socket_; }
  void send(const QByteArray& bytes) {
    socket_->write(bytes);
    socket_->flush();
  }
  void close() { socket_->disconnectFromHost(); }

  QByteArray received;
  bool clientClosed = false;

 private:
  QTcpServer server_;
  std::unique_ptr<QTcpSocket> socket_;
};

}  // namespace nephelon::testing

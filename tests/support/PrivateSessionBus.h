#pragma once
// A session bus of the test's own (a dbus-daemon), with one object served
// on it under a well-known name from a thread of its own, so the code under
// test can call it and wait for the answer on its own thread.
//
//   static inline PrivateSessionBus bus;
//   SetUpTestSuite:    ASSERT_TRUE(bus.serve(new FakePortal, "/org/...", "org.freedesktop..."));
//   TearDownTestSuite: bus.stop();
//
// serve sets DBUS_SESSION_BUS_ADDRESS: call it before the process first
// uses the session bus, which keeps what it found. Needs a Qt application.

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QThread>
#include <memory>

namespace nephelon::testing {

class PrivateSessionBus {
 public:
  // Starts the bus and serves object (taken over) at path under service.
  [[nodiscard]] bool serve(QObject* object, const QString& path, const QString& service) {
    served_.reset(object);
    bus_ = std::make_unique<QProcess>();
    bus_->start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!bus_->waitForStarted()) return false;
    while (!bus_->canReadLine()) {
      if (!bus_->waitForReadyRead(10000)) return false;
    }
    const QByteArray address = bus_->readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    thread_ = std::make_unique<QThread>();
    thread_->start();
    object->moveToThread(thread_.get());
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromUtf8(address), kConnection);
    return connection.isConnected() && connection.registerObject(path, object, QDBusConnection::ExportAllSlots) &&
           connection.registerService(service);
  }

  void stop() {
    QDBusConnection::disconnectFromBus(kConnection);
    if (thread_) {
      thread_->quit();
      thread_->wait();
    }
    served_.reset();
    thread_.reset();
    if (bus_) {
      bus_->kill();
      bus_->waitForFinished();
    }
    bus_.reset();
  }

 private:
  static inline const QString kConnection = QStringLiteral("served by the test");
  std::unique_ptr<QProcess> bus_;
  std::unique_ptr<QThread> thread_;
  std::unique_ptr<QObject> served_;
};

}  // namespace nephelon::testing

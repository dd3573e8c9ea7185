/*
 * Runs mosquitto as a child process for tests. The constructor picks the port once, start() writes
 * the config and tries to connect until the broker answers, and stop() kills it and keeps its
 * output. The log grows over restarts.
 */
#include "mqtt/MqttBroker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace nephelon::testing {

int freeLoopbackPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  // The system chose this port for the probe, which lets go of it on return; 0 means that none was
  // found.
  return probe.serverPort();
}

MqttBroker::MqttBroker(const QString& folder, const QByteArray& extra)
    : folder_(folder), extra_(extra), port_(freeLoopbackPort()) {}

MqttBroker::~MqttBroker() { stop(); }

bool MqttBroker::start() {
  const QString config = folder_ + QStringLiteral("/mosquitto.conf");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.write("persistence false\nlog_dest stderr\nlistener " + QByteArray::number(port_) + " 127.0.0.1\n" + extra_);
  file.close();
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->start(QStringLiteral("/usr/sbin/mosquitto"), {QStringLiteral("-c"), config});
  if (!process_->waitForStarted(10000)) return false;
  QElapsedTimer clock;
  clock.start();
  // A started process may not be listening yet, and one that rejects its config exits, which ends
  // the wait early.
  while (clock.elapsed() < 10000 && process_->state() == QProcess::Running) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
    if (probe.waitForConnected(200)) return true;
    QThread::msleep(50);
  }
  log_ += QString::fromUtf8(process_->readAll());
  return false;
}

void MqttBroker::stop() {
  if (!process_) return;
  process_->kill();
  process_->waitForFinished(5000);
  log_ += QString::fromUtf8(process_->readAll());
  process_.reset();
}

}  // namespace nephelon::testing

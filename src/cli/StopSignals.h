#pragma once
// Turns SIGINT and SIGTERM into a Qt signal delivered by the event loop, so
// a run stops between two timer ticks and never inside one. The handler
// only writes a byte to a pipe (all it may safely do); the loop reads it.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace nephelon {

class StopSignals : public QObject {
  Q_OBJECT

 public:
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

 signals:
  void stopRequested(int signalNumber);

 private:
  static void handle(int signalNumber);
  static int writeEnd_;
  int readEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace nephelon

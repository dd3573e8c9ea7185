/*
 * Joins a pipe to a QSocketNotifier. The constructor installs the handler once both are ready, and
 * the destructor takes them down in reverse order.
 */
#include "cli/StopSignals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace nephelon {

int StopSignals::writeEnd_ = -1;

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  int fds[2];
  // O_NONBLOCK lets the read loop below end when the pipe is empty, and keeps a full pipe from
  // blocking the handler. Without a pipe, both signals keep the handling they had.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readEnd_ = fds[0];
  writeEnd_ = fds[1];
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    unsigned char number = 0;
    while (::read(readEnd_, &number, 1) == 1) emit stopRequested(number);
  });
  struct sigaction action {};
  action.sa_handler = &StopSignals::handle;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals() {
  // Default handling returns first, so that handle is out of use before its descriptor closes.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  notifier_.reset();
  if (readEnd_ >= 0) ::close(readEnd_);
  if (writeEnd_ >= 0) ::close(writeEnd_);
  writeEnd_ = -1;
}

void StopSignals::handle(int signalNumber) {
  if (writeEnd_ < 0) return;
  const auto byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t written = ::write(writeEnd_, &byte, 1);
}

}  // namespace nephelon

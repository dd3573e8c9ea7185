/*
 * Passes bytes from pushing threads to one reading connection through a bounded queue under a
 * single mutex. A read that finds nothing parks; the next push, drop or close takes the wake under
 * the lock but calls it after release, so the woken reader can lock at once.
 */
#include "web/EventClient.h"

#include <cstring>
#include <utility>

namespace nephelon {

EventClient::EventClient(qsizetype capacity, Hooks hooks) : capacity_(capacity), hooks_(std::move(hooks)) {}

// The caller must hold mutex_. Clearing parked_ here gives one wake for each park.
std::function<void()> EventClient::unpark() {
  if (!parked_ || detached_) return {};
  parked_ = false;
  return hooks_.wake;
}

bool EventClient::push(const QByteArray& bytes) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (dropped_ || closed_) return false;
    if (queued_ + bytes.size() > capacity_) {
      dropped_ = true;
      chunks_.clear();
      head_ = queued_ = 0;
      wake = unpark();
      // cut runs under the lock, so it must not call back into this client: the mutex is not
      // recursive.
      if (!wake && !detached_ && hooks_.cut) hooks_.cut();
    } else {
      chunks_.push_back(bytes);
      queued_ += bytes.size();
      wake = unpark();
    }
  }
  if (wake) wake();
  return !dropped();
}

qint64 EventClient::read(char* buffer, qint64 max, const std::function<void()>& park) {
  std::lock_guard lock(mutex_);
  if (dropped_ || closed_) return -1;
  if (queued_ == 0) {
    parked_ = true;
    park();
    return 0;
  }
  qint64 copied = 0;
  while (copied < max && !chunks_.empty()) {
    const QByteArray& front = chunks_.front();
    const qint64 n = std::min<qint64>(max - copied, front.size() - head_);
    std::memcpy(buffer + copied, front.constData() + head_, static_cast<size_t>(n));
    copied += n;
    // A chunk may span reads: 10 bytes read 4 at a time move head_ to 4, then 8, then the chunk is
    // popped.
    head_ += n;
    if (head_ == front.size()) {
      chunks_.pop_front();
      head_ = 0;
    }
  }
  queued_ -= copied;
  return copied;
}

void EventClient::close() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    wake = unpark();
    if (!wake && !detached_ && hooks_.cut) hooks_.cut();
  }
  if (wake) wake();
}

void EventClient::detach() {
  std::lock_guard lock(mutex_);
  detached_ = true;
  parked_ = false;
}

bool EventClient::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace nephelon

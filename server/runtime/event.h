#pragma once
// One-shot signal: set() wakes every waiter; clear() re-arms it.
#include <memory>
#include <vector>

#include "server/runtime/clock.h"
#include "server/runtime/loop.h"

namespace ploverly::runtime {

class Event {
 public:
  Event() = default;
  // A copy starts with nobody waiting on it.
  Event(const Event& other) : set_(other.set_) {}
  Event& operator=(const Event& other) {
    set_ = other.set_;
    return *this;
  }

  void set();
  void clear() { set_ = false; }
  bool is_set() const { return set_; }
  /// Wait until set or `timeout` seconds pass (negative: no limit). Returns
  /// whether the event is set. Throws the cancellation error when the task is
  /// cancelled meanwhile.
  awaitable<bool> wait(double timeout = -1.0);
  /// Waits in progress (a wait that timed out or was cancelled is not one).
  std::size_t waiting() const { return waiters_ ? waiters_->size() : 0; }

 private:
  using Waiters = std::vector<std::weak_ptr<GameTimer>>;
  bool set_ = false;
  // Shared so that a wait ending after its Event has gone (a coroutine frame
  // destroyed with its loop) can tell, and leaves the list alone.
  std::shared_ptr<Waiters> waiters_ = std::make_shared<Waiters>();
};

}  // namespace ploverly::runtime

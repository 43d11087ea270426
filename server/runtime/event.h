#pragma once
// One-shot signal: set() wakes every waiter; clear() re-arms it.
#include <memory>
#include <vector>

#include "server/runtime/clock.h"
#include "server/runtime/loop.h"

namespace ploverly::runtime {

class Event {
 public:
  void set();
  void clear() { set_ = false; }
  bool is_set() const { return set_; }
  /// Wait until set or `timeout` seconds pass (negative: no limit). Returns
  /// whether the event is set. Throws the cancellation error when the task is
  /// cancelled meanwhile.
  awaitable<bool> wait(double timeout = -1.0);

 private:
  bool set_ = false;
  std::vector<std::weak_ptr<GameTimer>> waiters_;
};

}  // namespace ploverly::runtime

#pragma once
// Tasks: coroutines on the running loop that can be cancelled and asked
// whether they have finished.
#include <memory>
#include <string>

#include <boost/asio/cancellation_signal.hpp>

#include "server/runtime/loop.h"

namespace ploverly::runtime {

namespace detail {
struct TaskState {
  asio::cancellation_signal signal;
  std::uint64_t loop_id = 0;
  bool finished = false;
  bool cancel_requested = false;
  std::string name;
};
}  // namespace detail

/// Handle to a spawned coroutine. A default-constructed Task is "none".
class Task {
 public:
  Task() = default;

  /// True when this handle names a task at all.
  explicit operator bool() const { return static_cast<bool>(state_); }
  /// Ask the task to stop at its next suspension point. Harmless when it has
  /// finished, when the handle is empty, and when the task belongs to a loop
  /// other than the one running on this thread (that loop may be gone; the
  /// request is only recorded). Call only on the loop's thread.
  void cancel();
  /// True once the task's coroutine has returned, thrown or been cancelled.
  /// An empty handle counts as done.
  bool done() const;
  /// Whether cancel() was asked of this task.
  bool cancelled() const { return state_ && state_->cancel_requested; }
  /// Id of the loop the task was spawned on (0 for none).
  std::uint64_t loop_id() const { return state_ ? state_->loop_id : 0; }
  bool operator==(const Task& other) const { return state_ == other.state_; }

 private:
  friend Task spawn(awaitable<void> work, std::string name);
  std::shared_ptr<detail::TaskState> state_;
};

/// Start `work` as a task on the loop running on this thread. With no loop
/// running, nothing is started and an empty Task comes back.
Task spawn(awaitable<void> work, std::string name = "task");

/// True only if the task exists, has not finished, a loop is running on this
/// thread now, and the task belongs to that loop. Every "is it already
/// running?" guard uses this, so a task stranded on a stopped loop never
/// switches a feature off for good.
bool _pending_here(const Task& task);

/// Cancel if set and reset to none.
void cancel_and_clear(Task& task);

/// True when an exception is the one a cancelled wait throws.
bool is_cancellation(const std::exception_ptr& e);

}  // namespace ploverly::runtime

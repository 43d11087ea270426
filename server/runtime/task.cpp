#include "server/runtime/task.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/system/system_error.hpp>

namespace ploverly::runtime {

void Task::cancel() {
  if (!state_ || state_->finished) return;
  state_->cancel_requested = true;
  // Only the loop running here may be signalled: the signal calls into the
  // services of the task's own loop, and a loop that has stopped (a server
  // stopped and started again) may be gone, its timers with it. Such a task
  // never runs again anyway.
  Loop* loop = current_loop();
  if (!loop || loop->id() != state_->loop_id) return;
  state_->signal.emit(asio::cancellation_type::all);
}

bool Task::done() const { return !state_ || state_->finished; }

bool is_cancellation(const std::exception_ptr& e) {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& se) {
    return se.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

Task spawn(awaitable<void> work, std::string name) {
  Loop* loop = current_loop();
  Task task;
  if (!loop) return task;
  auto state = std::make_shared<detail::TaskState>();
  state->loop_id = loop->id();
  state->name = std::move(name);
  task.state_ = state;
  asio::co_spawn(loop->context(), std::move(work),
                 asio::bind_cancellation_slot(
                     state->signal.slot(), [state](std::exception_ptr e) {
                       state->finished = true;
                       if (e && !is_cancellation(e)) {
                         try {
                           std::rethrow_exception(e);
                         } catch (const std::exception& ex) {
                           report_task_error(state->name + ": " + ex.what());
                         } catch (...) {
                           report_task_error(state->name + ": unknown error");
                         }
                       }
                     }));
  return task;
}

bool _pending_here(const Task& task) {
  if (!task || task.done()) return false;
  Loop* loop = current_loop();
  if (!loop || loop->stopped()) return false;
  return task.loop_id() == loop->id();
}

void cancel_and_clear(Task& task) {
  try {
    task.cancel();
  } catch (...) {
  }
  task = Task();
}

}  // namespace ploverly::runtime

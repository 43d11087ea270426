#pragma once
// Simulated time for tests: the loop is polled until idle, then the virtual
// clock jumps to the next recorded deadline, so minutes of timers run in
// milliseconds and always in the same order.
#include <boost/asio/executor_work_guard.hpp>

#include "server/runtime/clock.h"
#include "server/runtime/loop.h"

namespace ploverly::runtime {

class SimLoop {
 public:
  SimLoop();
  ~SimLoop();

  Loop& loop() { return loop_; }
  asio::io_context& context() { return loop_.context(); }

  /// Run every ready handler until none is left (time does not move).
  void settle();
  /// Let `secs` of virtual time pass, firing every timer due on the way in
  /// deadline order.
  void advance(double secs);
  /// Current virtual monotonic seconds.
  double now() const;

  /// While a SimLoop exists its loop is the thread's running loop, so tests
  /// can call spawn() and game code directly.
 private:
  /// After a jump of the virtual clock: makes the reactor look at its timer
  /// queues at once. Its reactor has no timer descriptor (see sim.cpp), so it
  /// looks on every poll anyway; a reactor that had one would have it set to
  /// fire straight away, the waker being due before every other timer.
  void wake_timers();

  Loop loop_;
  RunningScope scope_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  GameTimer waker_;
};

}  // namespace ploverly::runtime

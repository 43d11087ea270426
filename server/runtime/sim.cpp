#include "server/runtime/sim.h"

namespace ploverly::runtime {

SimLoop::SimLoop()
    : scope_((GameClock::use_virtual(true), &loop_)),
      guard_(asio::make_work_guard(loop_.context())),
      waker_(loop_.context()) {}

SimLoop::~SimLoop() {
  guard_.reset();
  waker_.cancel();
  // Let cancelled coroutines unwind before the loop goes away.
  try {
    settle();
  } catch (...) {
  }
}

void SimLoop::settle() {
  for (int i = 0; i < 1000000; ++i)
    if (loop_.poll() == 0) return;
}

void SimLoop::advance(double secs) {
  const auto target = GameClock::now() + seconds(secs);
  settle();
  GameClock::time_point next;
  while (detail::next_deadline(GameClock::now(), next)) {
    if (next > target) {
      // Popped one beyond the target: keep it for a later advance.
      detail::note_deadline(next);
      break;
    }
    GameClock::advance_to(next);
    wake_timers();
    settle();
  }
  GameClock::advance_to(target);
  wake_timers();
  settle();
}

void SimLoop::wake_timers() {
  // Earlier than any real deadline, so it goes to the front of the queue and
  // the reactor re-arms its timer descriptor to fire at once.
  waker_.expires_at(GameClock::time_point{});
  waker_.async_wait([](const boost::system::error_code&) {});
}

double SimLoop::now() const { return mono(); }

}  // namespace ploverly::runtime

#include "server/runtime/sim.h"

namespace ploverly::runtime {

SimLoop::SimLoop()
    : scope_((GameClock::use_virtual(true), &loop_)), guard_(asio::make_work_guard(loop_.context())) {}

SimLoop::~SimLoop() {
  guard_.reset();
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
    settle();
  }
  GameClock::advance_to(target);
  settle();
}

double SimLoop::now() const { return mono(); }

}  // namespace ploverly::runtime

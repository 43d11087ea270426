#include "server/runtime/sim.h"

#include <cerrno>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
// True while a SimLoop builds its loop's reactor.
thread_local bool t_refuse_timer_fd = false;
}  // namespace

// A simulated loop's reactor is refused a timer descriptor. Asio then looks
// at its timer queues on every poll instead of waiting for the kernel to
// signal one, which is all simulated time needs: after a jump of the virtual
// clock the timers due fire at the next poll. With a descriptor, every jump
// armed a kernel timer to fire at once (about 20 us a time on a virtual
// machine, most of what a simulated game cost). Every other caller, and every
// real loop, gets the real call.
extern "C" int timerfd_create(int clockid, int flags) noexcept {
  if (t_refuse_timer_fd) {
    errno = ENOSYS;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_timerfd_create, clockid, flags));
}

namespace ploverly::runtime {
namespace {

// The loop's first timer builds its reactor.
GameTimer first_timer(asio::io_context& ctx) {
  struct Refusal {
    Refusal() { t_refuse_timer_fd = true; }
    ~Refusal() { t_refuse_timer_fd = false; }
  } refusal;
  return GameTimer(ctx);
}

}  // namespace

SimLoop::SimLoop()
    : scope_((GameClock::use_virtual(true), &loop_)),
      guard_(asio::make_work_guard(loop_.context())),
      waker_(first_timer(loop_.context())) {}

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
  // the reactor looks at its timers at once (with a timer descriptor, should
  // a reactor have one after all, it re-arms it to fire straight away).
  waker_.expires_at(GameClock::time_point{});
  waker_.async_wait([](const boost::system::error_code&) {});
}

double SimLoop::now() const { return mono(); }

}  // namespace ploverly::runtime

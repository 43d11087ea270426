#include "server/runtime/clock.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

namespace ploverly::runtime {
namespace {

std::atomic<bool> g_virtual{false};
std::atomic<GameClock::rep> g_virtual_now{0};
std::atomic<double> g_wall_base{0.0};  // wall() at virtual time 0 offset

std::mutex g_heap_mutex;
std::priority_queue<GameClock::time_point, std::vector<GameClock::time_point>,
                    std::greater<>> g_deadlines;

GameClock::rep real_now() {
  return std::chrono::duration_cast<GameClock::duration>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double real_wall() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

GameClock::time_point GameClock::now() noexcept {
  if (g_virtual.load(std::memory_order_relaxed))
    return time_point(duration(g_virtual_now.load(std::memory_order_relaxed)));
  return time_point(duration(real_now()));
}

void GameClock::use_virtual(bool on) {
  if (on && !g_virtual.load()) {
    auto start = real_now();
    g_virtual_now.store(start);
    g_wall_base.store(real_wall() - std::chrono::duration<double>(duration(start)).count());
    std::lock_guard lock(g_heap_mutex);
    g_deadlines = {};
  }
  g_virtual.store(on);
}

bool GameClock::is_virtual() noexcept { return g_virtual.load(std::memory_order_relaxed); }

void GameClock::advance_to(time_point t) {
  auto want = t.time_since_epoch().count();
  auto cur = g_virtual_now.load();
  while (want > cur && !g_virtual_now.compare_exchange_weak(cur, want)) {
  }
}

// In simulated time a timer that is not due yet only becomes due when the
// virtual clock jumps, and the SimLoop then wakes the reactor itself
// (SimLoop::wake_timers), so the reactor may wait as it would for real. (A
// zero wait for every timer kept the timer descriptor firing on every poll:
// a system call each time, most of a simulated test's cost.)
GameClock::duration GameWaitTraits::to_wait_duration(const GameClock::duration& d) {
  return d > GameClock::duration::zero() ? d : GameClock::duration::zero();
}

GameClock::duration GameWaitTraits::to_wait_duration(const GameClock::time_point& t) {
  auto now = GameClock::now();
  if (t <= now) return GameClock::duration::zero();
  return t - now;
}

double mono() {
  return std::chrono::duration<double>(GameClock::now().time_since_epoch()).count();
}

double wall() {
  if (GameClock::is_virtual()) return g_wall_base.load() + mono();
  return real_wall();
}

double clamp_delay(double secs) {
  if (!(secs > 0.0)) return 0.0;  // also NaN
  return secs < MAX_DELAY_SECS ? secs : MAX_DELAY_SECS;
}

GameClock::duration seconds(double s) {
  s = clamp_delay(s);
  return std::chrono::duration_cast<GameClock::duration>(std::chrono::duration<double>(s));
}

void arm(GameTimer& timer, double secs) {
  timer.expires_after(seconds(secs));
  if (GameClock::is_virtual()) detail::note_deadline(timer.expiry());
}

namespace detail {

void note_deadline(GameClock::time_point t) {
  std::lock_guard lock(g_heap_mutex);
  g_deadlines.push(t);
}

bool next_deadline(GameClock::time_point after, GameClock::time_point& out) {
  std::lock_guard lock(g_heap_mutex);
  while (!g_deadlines.empty() && g_deadlines.top() <= after) g_deadlines.pop();
  if (g_deadlines.empty()) return false;
  out = g_deadlines.top();
  g_deadlines.pop();
  return true;
}

}  // namespace detail
}  // namespace ploverly::runtime

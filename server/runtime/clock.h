#pragma once
// Time for the whole game server. Every game timer runs on GameClock, which
// is the real steady clock in production and a virtual clock in tests, so a
// test can play minutes of timers in milliseconds, deterministically.
#include <chrono>
#include <boost/asio/basic_waitable_timer.hpp>

namespace ploverly::runtime {

struct GameClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<GameClock, duration>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept;

  /// Switch the process to virtual time (tests only). Virtual time starts at
  /// the current real reading and moves only through advance_to().
  static void use_virtual(bool on);
  static bool is_virtual() noexcept;
  /// Move virtual time forward (never backward).
  static void advance_to(time_point t);
};

struct GameWaitTraits {
  // Asio asks how long the reactor may block until the earliest timer.
  static GameClock::duration to_wait_duration(const GameClock::duration& d);
  static GameClock::duration to_wait_duration(const GameClock::time_point& t);
};

using GameTimer = boost::asio::basic_waitable_timer<GameClock, GameWaitTraits>;

/// Monotonic seconds (for durations and answer times).
double mono();
/// Wall-clock seconds since the epoch (for moments shown or logged). In
/// virtual time it moves together with the virtual monotonic clock.
double wall();

/// Longest delay the clock is ever given, seconds (one day). Longer or
/// non-finite lengths would overflow the conversion to the clock's ticks.
inline constexpr double MAX_DELAY_SECS = 86400.0;
/// `secs` limited to 0..MAX_DELAY_SECS; NaN counts as 0.
double clamp_delay(double secs);

/// Convert seconds to a GameClock duration (limited by clamp_delay).
GameClock::duration seconds(double s);

/// Set a timer's expiry `secs` from now and record the deadline so the
/// simulated-time runner knows where the next thing happens.
void arm(GameTimer& timer, double secs);

namespace detail {
/// Deadlines recorded in virtual time (min first); stale entries are harmless.
void note_deadline(GameClock::time_point t);
/// Pops and returns the earliest recorded deadline after `after`, or false.
bool next_deadline(GameClock::time_point after, GameClock::time_point& out);
}  // namespace detail

}  // namespace ploverly::runtime

#pragma once
// Every delay whose length comes from a setting passes through here before
// it reaches the clock. Settings such as question_time and reveal_time have
// no upper bound, and a huge or non-finite value would overflow the
// conversion to the clock's ticks.
#include <string>

#include "server/core/room.h"

namespace ploverly {

/// Longest delay any game timer is given, seconds (one day).
inline constexpr double MAX_DELAY_SECS = 86400.0;

/// `secs` limited to 0..MAX_DELAY_SECS; NaN counts as 0.
double clamp_delay(double secs);

/// A setting read as seconds: its number (the default when absent or not a
/// number), limited by clamp_delay.
double setting_secs(const Room& room, const std::string& key, double dflt);

}  // namespace ploverly

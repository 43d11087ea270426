#pragma once
// Every delay whose length comes from a setting passes through here before
// it reaches the clock. Settings such as question_time and reveal_time have
// no upper bound, and a huge or non-finite value would overflow the
// conversion to the clock's ticks (the clock's own conversion applies the
// same limit, so nothing slips past).
#include <string>

#include "server/core/room.h"
#include "server/runtime/clock.h"

namespace ploverly {

using runtime::clamp_delay;
using runtime::MAX_DELAY_SECS;

/// A setting read as seconds: its number (the default when absent or not a
/// number), limited by clamp_delay.
double setting_secs(const Room& room, const std::string& key, double dflt);

}  // namespace ploverly

#pragma once
// The settings a new room starts with, and the per-round timer table.
#include <string>
#include <vector>

#include "server/runtime/json.h"

namespace ploverly {

struct RoundSecs {
  const char* key;
  double def;
  double min;
  double max;
  bool fractional;  ///< the default is written as a fraction (12.0), not a whole number
};

/// Per-round timer settings: key, default, minimum, maximum (seconds).
extern const std::vector<RoundSecs> ROUND_SECS;

/// A new room's settings: the fixed keys in order, then every round-timer key
/// not already present.
Json default_settings();

}  // namespace ploverly

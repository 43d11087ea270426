#pragma once
// Counts the rounds use for their progress messages.
#include "server/core/room.h"

namespace ploverly {

/// How many players are connected now.
inline int connected_count(const Room& room) { return static_cast<int>(count_connected(room)); }

}  // namespace ploverly

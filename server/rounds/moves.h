#pragma once
// When a round's move phase may close early.
#include "server/core/room.h"
#include "server/runtime/json.h"

namespace ploverly {

/// How many players are connected now.
inline int connected_count(const Room& room) { return static_cast<int>(count_connected(room)); }

/// True once every player expected to answer now has an entry in `moves`
/// (a map keyed by player id). A bare count would also count the moves of
/// phones that have since gone, and close on somebody still deciding.
inline bool everyone_moved(const Room& room, const Json& moves) {
  for (const auto& p : answering_players(room))
    if (!moves.contains(p->pid)) return false;
  return true;
}

}  // namespace ploverly

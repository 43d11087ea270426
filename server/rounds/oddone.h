#pragma once
// Odd One Out: four things of which three belong together; one tap on the
// one that does not, 350 points when it is right, and the result says why.
// The first oddone step of a plan plays the whole queue back to back, each
// item with its own rules card and result screen.
#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

inline constexpr double ODDONE_TIME = 15.0;  ///< default of the oddone_secs setting
inline constexpr int ODDONE_POINTS = 350;    ///< a right tap; no speed bonus, no penalty
inline constexpr double ODDONE_RESULT_SECS = 6.0;

/// Play the next queued item (rules card, then the four options and their
/// timer); an empty queue hands back to the step walker. Returns whether an
/// item started.
runtime::awaitable<bool> start_oddone(RoomPtr room);

/// A phone's tap: the first choice 0..3 while an item is open counts,
/// anything else is dropped without a reply.
runtime::awaitable<void> record_oddone(const RoomPtr& room, const PlayerPtr& player, int choice);

/// Close and score the item on screen; nothing unless the room is in "oddone".
runtime::awaitable<void> oddone_result(RoomPtr room);

}  // namespace ploverly

#pragma once
// Hot Potato: a bomb handed from phone to phone. The holder taps to pass it
// on (or it moves by itself after a few seconds); a hidden fuse decides when
// it goes off, and whoever holds it then loses points. The potato is never
// left with, or thrown to, a phone that has gone quiet, and a bang on a phone
// that is away fizzles.
#include <string>
#include <vector>

#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

inline constexpr double POTATO_MIN_FUSE = 16.0;
inline constexpr double POTATO_MAX_FUSE = 34.0;
inline constexpr double POTATO_MIN_HOLD = 2.5;
inline constexpr double POTATO_MAX_HOLD = 5.0;
inline constexpr double POTATO_WATCH_SECS = 0.5;
inline constexpr int POTATO_MIN_ELIGIBLE = 2;
inline constexpr double POTATO_RESULT_MIN_SECS = 5.0;

/// Connected players whose presence is not "away".
std::vector<PlayerPtr> potato_eligible(const Room& room);
/// Connected players whose presence is "here".
std::vector<PlayerPtr> potato_receivers(const Room& room);

/// Rules card, then the first holder, the fuse and the holder watch; false
/// (after the card) when fewer than two players can take part.
runtime::awaitable<bool> start_potato(RoomPtr room);

/// The holder's tap; anything else is dropped.
runtime::awaitable<void> pass_potato(const RoomPtr& room, const PlayerPtr& player);

/// The fuse has run out.
runtime::awaitable<void> potato_boom(RoomPtr room);

/// Settle the round, blaming the player `pid` (nobody when empty or unknown);
/// `fizzled` names an away holder. Nothing unless the room is in "potato_boom".
runtime::awaitable<void> potato_blame(RoomPtr room, std::string pid, std::string fizzled = "");

/// A returning big screen while the host is to name who was caught: the
/// choice again (nothing else runs in that phase, so without it the round
/// would wait for good).
void potato_resync_host(Room& room);


}  // namespace ploverly

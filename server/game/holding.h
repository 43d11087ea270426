#pragma once
// Holding for dropped players. A round closes early once everybody present
// has answered; if a connected player whose phone went quiet recently has not
// answered, the room waits once, visibly, for a few seconds before closing.
// Holds come out of a budget for the room's whole life.
#include <functional>
#include <map>
#include <set>
#include <string>

#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

inline constexpr double HOLD_DEFAULT = 6.0;
/// Seconds of holding a room may spend in its whole life.
inline constexpr double HOLD_BUDGET = 20.0;
/// The `hold_for_drops` setting's values, in seconds.
extern const std::map<std::string, double> HOLD_SETTINGS;
/// A phone silent for longer than this (AWAY_AFTER plus the longest hold)
/// went quiet before the round and is never waited for.
inline constexpr double HOLD_QUIET_MAX = 22.0;

/// A round's closing operation, with its arguments already bound.
using Closer = std::function<runtime::awaitable<void>(const RoomPtr&)>;

/// Seconds of one hold (0 when holding is off).
double hold_seconds(const Room& room);

/// The player to wait for before closing, or none. `submitted` holds the ids
/// of the players who have answered: a map keyed by id or a list of ids.
PlayerPtr hold_candidate(const Room& room, const Json& submitted);
PlayerPtr hold_candidate(const Room& room, const std::set<std::string>& submitted);

/// Every round calls this when its submissions reach the number of
/// answering players: either closes now (takes any hold notice down, cancels
/// the round's clock, awaits `closer`) or starts one hold and returns at once.
/// Everything is taken by value, so the call may also be spawned.
runtime::awaitable<void> close_early(RoomPtr room, Json submitted, Closer closer);
runtime::awaitable<void> close_early(RoomPtr room, std::set<std::string> submitted, Closer closer);

/// Take the hold notice off every screen and drop a pending hold.
void clear_hold(Room& room);

/// The hold itself: sleep `secs`, then close the round if the room is still
/// in `state` (and, when `gen` is given, still in that game).
runtime::awaitable<void> _hold_then(RoomPtr room, double secs, Closer closer, std::string state, int gen = -1);

}  // namespace ploverly

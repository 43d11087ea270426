#pragma once
// Guess Who: clues about a person or thing come out one at a time, hardest
// first, beside four possible answers. Each player has one guess, final at
// once; a right guess is worth more the fewer clues were showing, and how
// many were showing is read from the server's clock, never from the phone.
// One step of the plan plays one item.
#include <string>

#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

inline constexpr int GUESSWHO_MAX = 1200;          ///< a right guess on the first clue
inline constexpr int GUESSWHO_MIN = 250;           ///< a right guess on the last clue
inline constexpr double GUESSWHO_CLUE_SECS = 6.0;  ///< default of guesswho_clue_secs

/// Points for a right guess with `shown` of `total` clues visible.
int _guesswho_award(int shown, int total);

/// Clues showing now by the server's clock: 1 plus the whole clue intervals
/// since the first clue went out, within 1..the item's clues.
int _guesswho_clue_count(const Room& room);

/// Play the item the step took off the queue: the rules card, then the first
/// clue with the options, and the clue runner. False when there is no item.
runtime::awaitable<bool> start_guesswho(RoomPtr room);

/// Release clues 2.. on the clock of `game`, each one interval after the last.
runtime::awaitable<void> guesswho_runner(RoomPtr room, GamePtr game);

/// A phone's guess: the first one that names an option counts and is final;
/// anything else is dropped without a reply.
runtime::awaitable<void> record_guesswho(const RoomPtr& room, const PlayerPtr& player, int choice);

/// Close and report the item; nothing unless the room is in "guesswho".
runtime::awaitable<void> guesswho_result(RoomPtr room);

}  // namespace ploverly

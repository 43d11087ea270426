#pragma once
// Wager: every player stakes 100, 300 or 500 points blind, then answers one
// ordinary question; right wins the stake, wrong loses it. The betting phase
// lives here; the question itself is the trivia cycle with `wager_active`
// set, whose reveal scores by stake.
#include <array>

#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// The only stakes accepted; the first is also the stake of anyone who
/// answers without having staked.
inline constexpr std::array<long long, 3> WAGER_STAKES = {100, 300, 500};
/// Default of the `wager_bet_secs` setting.
inline constexpr double WAGER_BET_TIME = 20.0;

/// Open the betting phase (rules card, "wager_bet" to every screen, the bet
/// timer). The round's starter: true once betting is open, false when there
/// is no question to wager on.
runtime::awaitable<bool> start_wager(RoomPtr room);

/// A phone's "wager_stake". Only during betting and only one of
/// WAGER_STAKES; a later stake replaces an earlier one. Betting closes early
/// once every answering player has staked.
runtime::awaitable<void> record_wager_stake(RoomPtr room, PlayerPtr player, long long amount);

/// Close betting and serve the wager question with its clock. Does nothing
/// unless the room is still betting.
runtime::awaitable<void> begin_wager_question(RoomPtr room);

/// The wager question as a phone is sent it: outside the numbered questions
/// (`index` and `total` 0), `wager` set, no 50/50, and the player's stake.
/// A phone coming back during the question is sent the same.
Json wager_question_for_player(const Room& room, const Player& player, double time, double lock);
/// The same for the big screen.
Json wager_question_for_host(const Room& room, double time, int answered, int players);

}  // namespace ploverly

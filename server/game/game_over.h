#pragma once
// The end of a game: the roll-off for a tie, room totals and season, the
// podium for the big screen and a personal review for every phone; and the
// way back to the lobby.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/core/room.h"
#include "server/game/history.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// Seconds the screens get to play out a roll-off.
inline constexpr double TIEBREAK_SECS = 6.5;
/// Title of the rivalry card in the highlight reel.
inline constexpr const char* RIVALRY_TITLE = "⚔️ Rivalry Watch";

/// End the game: state "over", the final board (after any roll-off), season
/// and room totals, the host's "game_over" (kept as `last_over`) and each
/// connected phone's own "game_over" with its review. Called by the step
/// sequence when no step is left.
runtime::awaitable<void> game_over(const RoomPtr& room);

/// The board with a tie for first settled by a roll-off (sent to every
/// screen, then TIEBREAK_SECS for them to show it). No roll-off in team
/// mode, with fewer than 2 rows, or when the top score is 0 or less.
runtime::awaitable<Json> _maybe_tiebreaker(RoomPtr room, Json board, bool team_mode);
/// Rolls 1..1000 for each tied player until exactly one has the highest:
/// (winner, id → final roll).
std::pair<std::string, std::map<std::string, int>> _roll_tiebreaker(const std::vector<std::string>& tied);

/// The host's "end_game": whatever is on screen stops and the game goes
/// straight to its results, scored as it stands. Nothing between games.
runtime::awaitable<void> end_game_now(const RoomPtr& room);

/// The host's "restart": back to the lobby with scores cleared; the room,
/// its players, the season and the recency memory stay.
runtime::awaitable<void> restart(const RoomPtr& room);

}  // namespace ploverly

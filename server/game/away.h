#pragma once
// The night's record for the live screen and the summary of what a player
// missed while away.
#include <string>

#include "server/core/room.h"
#include "server/runtime/json.h"

namespace ploverly {

/// The live log keeps only this many entries.
inline constexpr std::size_t LIVE_LOG_MAX = 300;

/// Append {at: wall seconds, kind, text} to the room's live log, dropping the
/// oldest entries beyond LIVE_LOG_MAX.
void live_note(Room& room, const std::string& kind, const std::string& text);

/// {missed: rounds missed while away, par_questions: how many were credited
/// at par, indexes: their round numbers, ascending}.
Json away_summary(const Player& player);
/// The same; the room is not needed but callers may hold one.
inline Json away_summary(const Room&, const Player& player) { return away_summary(player); }

}  // namespace ploverly

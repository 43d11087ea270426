#pragma once
// Leaderboard rows for every result screen, and the room's running totals
// across the games played in it tonight. People who leave and join again get
// a new pid, so the totals know them by name and avatar instead.
#include <string>

#include "server/core/room.h"
#include "server/runtime/json.h"

namespace ploverly {

/// Every player of the room, connected or not, as {pid, name, score,
/// connected, avatar (photo turned into the haspic marker), team}, highest
/// score first; equal scores keep join order.
Json leaderboard(const Room& room);

/// The identity a person keeps across leaving and rejoining: the name trimmed
/// and lower-cased, "|", then the avatar as JSON with sorted keys (", " and
/// ": " separators, non-ASCII escaped), or nothing without an avatar.
std::string _ident_key(const std::string& name, const Json& avatar);

/// Add a finished game's final board (rows with pid, name, score) to the
/// room's totals and count the game in `games_played`. Called at game over.
void record_room_totals(Room& room, const Json& board);

/// One row per person in the totals, {pid: identity key, name, avatar (whole),
/// score, games}, highest score first. While a game is running, connected
/// players' current scores are added in (a person with no finished game yet
/// gets a row with 0 games); between games the finished game's scores are
/// already in the totals and are not counted twice.
Json room_standings(const Room& room);

}  // namespace ploverly
